// The rules every reader of a message base relies on, checked on the bytes of
// the message file and its index as they are on disk (no reader state, no
// buffer): what a save, however it ended, must keep.  For `pcbhost check`
// and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace msgbase {

struct BaseCheckOptions {
  // A save died holding the lock: the lock field may be held, the high
  // number may be the dead save's with no index entry (counted in the
  // active count), and that number's header may end the file unindexed.
  bool lock_may_be_held = false;
  bool uncounted_tail = false;  // whole messages past the high number (a base header that fell behind)
};

struct BaseCheck {
  std::string problem;                // "" when sound; otherwise the first thing wrong
  std::vector<std::string> problems;  // everything wrong, in the order found
  std::int32_t high = 0, low = 0, active_count = 0;
  std::string high_text = "0", low_text = "0";  // as the header stores them, also when no message number
  bool locked = false;
  int messages = 0;  // index entries that name a message
  int headers = 0;   // message headers along the file
};

// The base at `msgs_path` (and msgs_path + ".NDX") is sound when its high and
// low numbers are whole numbers from 0 to 2^24 with low at most high + 1;
// every index entry points at a header inside the file that carries its
// number, with its text inside the file and without a NUL; no two messages
// share a record; the file is a chain of messages, header after header, in
// which every active header carries a number from low to high that no other
// active header carries and that the index names at that header; the high
// number is the last number the index holds; the active count is the number
// of live messages; and the lock field is free.
BaseCheck check_message_base(const std::string& msgs_path, BaseCheckOptions options = {});

}  // namespace msgbase
