// Byte-record helpers: little-endian words and fixed-width fields at named
// offsets of the host's on-disk records.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace support {

inline std::uint16_t get_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t get_i16(const std::uint8_t* p) { return static_cast<std::int16_t>(get_u16(p)); }
inline std::uint32_t get_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t get_i32(const std::uint8_t* p) { return static_cast<std::int32_t>(get_u32(p)); }

inline void put_u16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_i16(std::uint8_t* p, std::int16_t v) { put_u16(p, static_cast<std::uint16_t>(v)); }
inline void put_u32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put_i32(std::uint8_t* p, std::int32_t v) { put_u32(p, static_cast<std::uint32_t>(v)); }

// A fixed-width text field: the bytes as they stand (no length byte).
inline std::string_view get_field(const std::uint8_t* p, std::size_t width) {
  return std::string_view(reinterpret_cast<const char*>(p), width);
}
// Same, with trailing blanks and NULs removed.
inline std::string_view get_field_trimmed(const std::uint8_t* p, std::size_t width) {
  std::string_view s = get_field(p, width);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}
// Writes text into a field, cut to the width and padded with `pad` (a blank
// unless the layout says otherwise).
inline void put_field(std::uint8_t* p, std::size_t width, std::string_view s, char pad = ' ') {
  std::size_t n = std::min(width, s.size());
  if (n) std::memcpy(p, s.data(), n);
  std::memset(p + n, static_cast<unsigned char>(pad), width - n);
}

// Two-character flags: "-1" on, " 0" off; only the first character is tested.
inline bool get_flag2(const std::uint8_t* p) { return p[0] == '-'; }
inline void put_flag2(std::uint8_t* p, bool on) {
  p[0] = on ? '-' : ' ';
  p[1] = on ? '1' : '0';
}

// A record image of exactly N bytes with offset accessors.
template <std::size_t N>
struct ByteRecord {
  static constexpr std::size_t size = N;
  std::array<std::uint8_t, N> bytes{};

  std::uint8_t* at(std::size_t off) { return bytes.data() + off; }
  const std::uint8_t* at(std::size_t off) const { return bytes.data() + off; }
  std::uint8_t u8(std::size_t off) const { return bytes[off]; }
  void set_u8(std::size_t off, std::uint8_t v) { bytes[off] = v; }
  std::uint16_t u16(std::size_t off) const { return get_u16(at(off)); }
  std::int16_t i16(std::size_t off) const { return get_i16(at(off)); }
  std::uint32_t u32(std::size_t off) const { return get_u32(at(off)); }
  std::int32_t i32(std::size_t off) const { return get_i32(at(off)); }
  void set_u16(std::size_t off, std::uint16_t v) { put_u16(at(off), v); }
  void set_i16(std::size_t off, std::int16_t v) { put_i16(at(off), v); }
  void set_u32(std::size_t off, std::uint32_t v) { put_u32(at(off), v); }
  void set_i32(std::size_t off, std::int32_t v) { put_i32(at(off), v); }
  std::string_view field(std::size_t off, std::size_t w) const { return get_field(at(off), w); }
  std::string_view field_trimmed(std::size_t off, std::size_t w) const { return get_field_trimmed(at(off), w); }
  void set_field(std::size_t off, std::size_t w, std::string_view s, char pad = ' ') { put_field(at(off), w, s, pad); }
  bool flag2(std::size_t off) const { return get_flag2(at(off)); }
  void set_flag2(std::size_t off, bool on) { put_flag2(at(off), on); }
  void fill(std::uint8_t v) { bytes.fill(v); }
};

}  // namespace support
