// Small shared operations: command errors, the expert test, dates as text
// and kilobyte counts.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/shortstr.h"

namespace session {

// "($3$) not understood.  Type [(X) for menu, ](?) for help." and the
// command line emptied.
void not_understood();
// "Sorry, ($3$) is not available." shown and logged; the command line emptied.
void not_available();
// A line of 126 characters or more is reported and emptied, so nothing runs.
void check_command_length(support::Str255& line);
bool is_expert();
// YYMMDD -> MM-DD-YY.
support::ShortStr<8> mdy_from_yymmdd(std::string_view yymmdd);
support::ShortStr<6> today_yymmdd();
// An MbfDouble byte count as "<n div 1024>k".
support::ShortStr<8> kbytes_text(const std::uint8_t* mbf_double);

}  // namespace session
