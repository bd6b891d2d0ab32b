// Heap strings: exact blocks, replacement, appending, release.
#include "support/heapstr.h"

#include <gtest/gtest.h>

#include <string>

namespace support {
namespace {

TEST(HeapStr, HoldsLengthByteAndCharacters) {
  HeapStr p = nullptr;
  savestr(p, "HELLO");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), 5), "HELLO");
  EXPECT_EQ(heap_view(p), "HELLO");
  savestr(p, "");            // the old block goes (the leak checker would see it)
  EXPECT_EQ(p[0], 0);
  savestr(p, std::string(300, 'x'));
  EXPECT_EQ(p[0], 255);      // cut to 255
  free_str(p);
  EXPECT_EQ(p, nullptr);
  free_str(p);               // null is left alone
  EXPECT_EQ(heap_view(nullptr), "");
}

TEST(HeapStr, AppendAndSelfCopy) {
  HeapStr p = nullptr;
  append_str(p, "AB");       // null counts as empty
  append_str(p, "CD");
  EXPECT_EQ(heap_view(p), "ABCD");
  append_str(p, std::string(200, 'y'));          // the text is cut to 128
  EXPECT_EQ(heap_view(p).size(), 4u + 128u);
  savestr(p, heap_view(p).substr(1, 3));         // from its own block
  EXPECT_EQ(heap_view(p), "BCD");
  free_str(p);
}

}  // namespace
}  // namespace support
