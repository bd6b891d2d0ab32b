// Bits of byte arrays and flag bytes.
#pragma once

#include <cstdint>

namespace support {

// Bit (n mod 8) of byte (n div 8); bit 0 is the least significant.
inline int bit_get(const std::uint8_t* bytes, std::uint16_t n) { return (bytes[n / 8] >> (n % 8)) & 1; }
// True when b and mask share a set bit.
inline bool flag_test(std::uint8_t b, std::uint8_t mask) { return (b & mask) != 0; }
// Sets the mask's bits, or clears them.
inline void flag_put(std::uint8_t& b, std::uint8_t mask, bool on) {
  b = on ? static_cast<std::uint8_t>(b | mask) : static_cast<std::uint8_t>(b & ~mask);
}

}  // namespace support
