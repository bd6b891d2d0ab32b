// The writing side of the message base: save_message appends the composed
// message under the base lock, numbers it, writes its index entry and logs it.
#pragma once

#include <cstdint>

namespace msgbase {

// Save kinds passed by the editor.
inline constexpr int kSaveComment = 3;  // comment to the sysop: "Comment Left: "

// Appends msg_reader().header with msg_lines()[1..msg_line_count()].  A
// message of one empty line is never saved.  Returns the new number, or 0 when
// nothing was saved.
std::int32_t save_message(int kind);

// The tear line and the via line: "\xFE Via " + program + " " + release + " " + tagline.
inline constexpr const char* kToolkitRelease = "3.4";

}  // namespace msgbase
