// The rules every reader of a message base relies on, checked on the bytes of
// the message file and its index: what a save, however it ended, must keep.
#pragma once

#include <string>

namespace testlib {

struct BaseCheckOptions {
  bool lock_may_be_held = false;  // a writer died holding the lock field
  bool uncounted_tail = false;    // whole messages past the high number (a save died before its last write)
};

// "" when the base at `msgs_path` (and msgs_path + ".NDX") is sound: every
// index entry points at a header inside the file that carries its number,
// no two messages share a record, no text holds a NUL, the high number is the
// last number the index holds, the active count is the number of live
// messages and the lock field is free.  Otherwise what is wrong.
std::string check_message_base(const std::string& msgs_path, BaseCheckOptions options = {});

}  // namespace testlib
