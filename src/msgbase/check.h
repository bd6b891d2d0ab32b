// The rules every reader of a message base relies on, checked on the bytes of
// the message file and its index as they are on disk (no reader state, no
// buffer): what a save, however it ended, must keep.  For `pcbhost check`
// and the tests.
#pragma once

#include <cstdint>
#include <string>

namespace msgbase {

struct BaseCheckOptions {
  bool lock_may_be_held = false;  // a writer died holding the lock field
  bool uncounted_tail = false;    // whole messages past the high number (a save died before its last write)
};

struct BaseCheck {
  std::string problem;  // "" when sound; otherwise the first thing wrong
  std::int32_t high = 0, low = 0, active_count = 0;
  bool locked = false;
  int messages = 0;  // index entries that name a message
};

// The base at `msgs_path` (and msgs_path + ".NDX") is sound when every index
// entry points at a header inside the file that carries its number, no two
// messages share a record, no text holds a NUL, the high number is the last
// number the index holds, the active count is the number of live messages
// and the lock field is free.
BaseCheck check_message_base(const std::string& msgs_path, BaseCheckOptions options = {});

}  // namespace msgbase
