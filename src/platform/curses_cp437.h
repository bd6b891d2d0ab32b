// Code page 437 and Unicode: the PC's characters as the terminal shows them,
// and typed Unicode characters back to the PC's codes.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The Unicode character for a CP437 code.  0 shows as a space; 1-31 and 127
// are the PC's glyphs (smileys, arrows, the house), not control codes.
char32_t cp437_to_unicode(std::uint8_t c);
// The CP437 code for a Unicode character, or -1 when the PC has none.
int unicode_to_cp437(char32_t u);
// Appends the UTF-8 form of u.
void append_utf8(std::string& out, char32_t u);

}  // namespace platform
