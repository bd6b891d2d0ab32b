// The sysop's terminal keys as the PC keyboard delivers them: ordinary bytes
// as they are, extended keys as 0 followed by the scan code.  xterm and
// Linux-console sequences are decoded by one pure function over bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

namespace scan {
constexpr std::uint8_t F1 = 0x3B, F10 = 0x44;
constexpr std::uint8_t ShiftF1 = 0x54, ShiftF10 = 0x5D;
constexpr std::uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D;
constexpr std::uint8_t End = 0x4F, Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53;
constexpr std::uint8_t CtrlLeft = 0x73, CtrlRight = 0x74;
constexpr std::uint8_t CtrlAt = 0x03;   // Ctrl-@: the one extended key with no ESC sequence
}  // namespace scan

// The PC scan code of Alt with a letter or digit (case does not matter), or 0.
std::uint8_t alt_scan_code(char c);

struct KeyDecode {
  int consumed = 0;            // bytes taken from the front; 0: a sequence has begun, wait for more
  std::uint8_t out[2] = {};    // the PC key bytes
  int out_len = 0;             // 0: bytes dropped (an unknown sequence)
};

// Decodes the first key of `pending`.  With `timed_out` a begun sequence is
// taken as what it is so far (a lone ESC is the Esc key), so it always
// consumes at least one byte of a non-empty input.
KeyDecode decode_key(std::string_view pending, bool timed_out);

// Decodes a whole buffer (the end taken as timed out): the PC key bytes.
std::string decode_keys(std::string_view bytes);

}  // namespace platform
