// Searches over runs of text that the output path makes on every byte it
// sends: the first of a few given bytes, the first control byte.  Sixteen
// bytes at a time with the compiler's vector types (GCC and Clang), one at a
// time elsewhere; both give the same answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace support {

inline constexpr std::size_t kNotFound = std::string_view::npos;

namespace scan_detail {

#if defined(__GNUC__)
#define VARDELO_SCAN_VECTORS 1
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

inline Bytes16 load16(const unsigned char* p) {
  Bytes16 v;
  std::memcpy(&v, p, 16);
  return v;
}

// 16 zero bytes, then 16 of 0xFF: the 16 bytes from (kTail + 16 - d) keep
// the hits at offsets d and up.
alignas(16) inline constexpr unsigned char kTail[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The offset of the first byte of `hit` that is not zero (hit bytes are 0 or
// 0xFF), or 16 when all are zero.
inline std::size_t first_hit(Bytes16 hit) {
#if defined(__SSE2__)
  typedef char Chars16 __attribute__((vector_size(16)));
  const unsigned mask = static_cast<unsigned>(__builtin_ia32_pmovmskb128((Chars16)hit));
  return mask ? static_cast<std::size_t>(__builtin_ctz(mask)) : 16;
#endif
  std::uint64_t lo, hi;
  std::memcpy(&lo, &hit, 8);
  std::memcpy(&hi, reinterpret_cast<const char*>(&hit) + 8, 8);
  if (lo) return static_cast<std::size_t>(__builtin_ctzll(lo)) / 8;
  if (hi) return 8 + static_cast<std::size_t>(__builtin_ctzll(hi)) / 8;
  return 16;
}
#endif

template <std::size_t K>
inline bool one_of(unsigned char c, const unsigned char (&set)[K]) {
  for (unsigned char s : set)
    if (c == s) return true;
  return false;
}


#if defined(VARDELO_SCAN_VECTORS)
// The first index at or after `from` where hits(16 bytes) marks a byte, or
// kNotFound: whole blocks, then the last 16 bytes of s once more (bytes
// before `from` masked out) instead of one at a time.
template <class Hits>
inline std::size_t find_by_blocks(const unsigned char* p, std::size_t n, std::size_t i, Hits hits) {
  for (; i + 16 <= n; i += 16) {
    const std::size_t at = first_hit(hits(load16(p + i)));
    if (at < 16) return i + at;
  }
  if (i >= n) return kNotFound;
  const std::size_t b = n - 16;
  const Bytes16 keep = load16(kTail + 16 - (i - b));
  const std::size_t at = first_hit(hits(load16(p + b)) & keep);
  return at < 16 ? b + at : kNotFound;
}
#endif

}  // namespace scan_detail

// The index of the first byte of s at or after `from` that is one of `set`;
// kNotFound when there is none.
template <std::size_t K>
inline std::size_t find_any(std::string_view s, const unsigned char (&set)[K], std::size_t from = 0) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
#if defined(VARDELO_SCAN_VECTORS)
  using scan_detail::Bytes16;
  if (n >= 16 && from < n)
    return [&]<std::size_t... k>(std::index_sequence<k...>) {
      // Each wanted byte in all 16 lanes, made once.
      const Bytes16 wanted[K] = {(Bytes16{} + set[k])...};
      return scan_detail::find_by_blocks(p, n, from, [&wanted](Bytes16 x) {
        return ((Bytes16)(x == wanted[k]) | ...);
      });
    }(std::make_index_sequence<K>{});
#endif
  for (std::size_t i = from; i < n; ++i)
    if (scan_detail::one_of(p[i], set)) return i;
  return kNotFound;
}

// The index of the first byte of s at or after `from` that is `limit` or
// below; kNotFound when there is none.
inline std::size_t find_at_most(std::string_view s, unsigned char limit, std::size_t from = 0) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
#if defined(VARDELO_SCAN_VECTORS)
  using scan_detail::Bytes16;
  if (n >= 16 && from < n)
    return scan_detail::find_by_blocks(p, n, from, [limit](Bytes16 x) { return (Bytes16)(x <= limit); });
#endif
  for (std::size_t i = from; i < n; ++i)
    if (p[i] <= limit) return i;
  return kNotFound;
}

// The index of the first control byte (below 0x20, or DEL) of s at or after
// `from`; kNotFound when the rest is all printable (bytes 0x80 and up are
// printable: code page 437 has glyphs there).
inline std::size_t find_control(std::string_view s, std::size_t from = 0) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
#if defined(VARDELO_SCAN_VECTORS)
  using scan_detail::Bytes16;
  if (n >= 16 && from < n)
    return scan_detail::find_by_blocks(p, n, from,
                                       [](Bytes16 x) { return (Bytes16)(x <= 0x1F) | (Bytes16)(x == 0x7F); });
#endif
  for (std::size_t i = from; i < n; ++i)
    if (p[i] < 0x20 || p[i] == 0x7F) return i;
  return kNotFound;
}

}  // namespace support
