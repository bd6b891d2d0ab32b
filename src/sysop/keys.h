// The sysop's function keys: extended keys typed at the local keyboard go to
// sysop_key and never reach the caller's input.
#pragma once

#include <cstdint>
#include <string>

namespace sysop {

// Scan codes of the keys the handler knows.
namespace scan {
inline constexpr std::uint8_t F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F7 = 0x41, F8 = 0x42,
                              F9 = 0x43, F10 = 0x44;
inline constexpr std::uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Down = 0x50, PgDn = 0x51;
inline constexpr std::uint8_t AltB = 0x30, AltF = 0x21, AltI = 0x17, AltM = 0x32, AltN = 0x31,
                              AltP = 0x19, AltX = 0x2D;
inline constexpr std::uint8_t ShiftF1 = 0x54, ShiftF10 = 0x5D;
}  // namespace scan

// Acts on one key, then redraws the status area (PgUp the map, PgDn the
// caller details, Home the help, every other key the normal view).
void sysop_key(std::uint8_t scan_code);

// The memory line of Alt-B without its line end:
// "[A" a "/B" b "/R" r "/T" t "/L" l "]" s "/" h.
std::string memory_report();

}  // namespace sysop
