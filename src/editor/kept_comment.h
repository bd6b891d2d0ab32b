// A comment the message base did not take while the caller could no longer
// try again (the caller hung up with the base held by another node, or the
// save's end is in doubt): written whole to a file of its own in the door's
// directory, named in the callers log, so the sysop can read or post it.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/format.h"

namespace editor {

// The kept files are KEPT0001.MSG, KEPT0002.MSG, ...: the first name no
// file has, taken so that two nodes never write the same one, so a kept
// comment is never overwritten by the next.
inline constexpr int kMaxKeptFiles = 9999;

// Writes the comment being entered (its header and lines), `why` at its top,
// and shows and logs "Comment kept in <name>".  Returns the file's name, ""
// when none could be written (that is logged too).
std::string keep_comment(const msgbase::Draft& comment, std::string_view why);

}  // namespace editor
