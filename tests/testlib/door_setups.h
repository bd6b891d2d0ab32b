// Door set-ups the fuzzers share: a caller on a line held in memory, the
// sysop's console in memory, an empty main message base, and the check of a
// base after a save.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/curses.h"
#include "platform/line.h"
#include "testlib/fake_line.h"

namespace testlib {

// A remote ANSI caller whose keys are `keys`; the hang watch counts idles
// once they are all taken.  The line stays owned by the serial driver.
FakeLine& remote_caller(std::string_view keys);
// The caller's USERS record 1 with the sysop's name, as the session loads it.
void caller_record();
// An empty base C:\MSGS with its index.
void put_empty_base();
// The base C:\MSGS and C:\MSGS.NDX after save_message returned `number`
// (0: nothing saved): the index entry of a saved message points at a header
// of its number inside the file, the header's numbers hold it, its text
// blocks lie inside the file and hold no NUL.  Stops the fuzzer when not.
void check_base_after_save(std::int32_t number);

}  // namespace testlib
