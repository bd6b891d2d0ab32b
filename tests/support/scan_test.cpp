// The block searches give what a byte-by-byte search gives, wherever the
// byte stands: every length up to a few blocks, every start, every place.
#include "support/scan.h"

#include <gtest/gtest.h>

#include <string>

namespace support {
namespace {

constexpr unsigned char kSet[] = {'\n', '\r', '@', 0x1A};

std::size_t slow_any(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i)
    for (unsigned char c : kSet)
      if (static_cast<unsigned char>(s[i]) == c) return i;
  return kNotFound;
}

std::size_t slow_at_most(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) <= 0x1B) return i;
  return kNotFound;
}

std::size_t slow_control(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return i;
  }
  return kNotFound;
}

TEST(Scan, EveryPlaceEveryStartEveryLength) {
  // Bytes that are near misses of what is looked for (0x1F/0x20, 0x7E/0x80,
  // 0xFF) around the one that is.
  const unsigned char hits[] = {'\n', '\r', '@', 0x1A, 0x00, 0x1B, 0x1C, 0x1F, 0x7F};
  for (std::size_t len = 0; len <= 50; ++len) {
    std::string s;
    for (std::size_t k = 0; k < len; ++k) s += "x\x20\x7e\x80\xff?A"[k % 7];
    for (std::size_t from = 0; from <= len + 1; ++from) {
      ASSERT_EQ(find_any(s, kSet, from), slow_any(s, from)) << len << " " << from;
      ASSERT_EQ(find_control(s, from), slow_control(s, from)) << len << " " << from;
      ASSERT_EQ(find_at_most(s, 0x1B, from), slow_at_most(s, from)) << len << " " << from;
    }
    for (unsigned char hit : hits) {
      for (std::size_t at = 0; at < len; ++at) {
        std::string t = s;
        t[at] = static_cast<char>(hit);
        if (at + 3 < len) t[at + 3] = static_cast<char>(hit);   // a second one after it
        for (std::size_t from = 0; from <= len; ++from) {
          ASSERT_EQ(find_any(t, kSet, from), slow_any(t, from)) << len << " " << at << " " << from;
          ASSERT_EQ(find_control(t, from), slow_control(t, from)) << len << " " << at << " " << from;
          ASSERT_EQ(find_at_most(t, 0x1B, from), slow_at_most(t, from)) << len << " " << at << " " << from;
        }
      }
    }
  }
}

}  // namespace
}  // namespace support
