// What a call will write, checked before the caller is shown anything: a
// caller must never type a comment into a door that cannot save it or write
// the caller back.  Each check is the write's own test made now (the file
// opened for writing and closed, or its directory asked whether it takes a
// new file), so the list serves the door at start and a sysop's check alike;
// USERS and PCBOARD.SYS, read a moment before through an open for writing
// where they took one, are not opened again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace session {

// One file the call will write that cannot be written now.
struct WriteProblem {
  std::uint16_t code = 0;  // the report's code, the one the write itself would end in
  std::string name;        // the name the door uses for it
  std::string detail;      // its Linux path and why
  bool blocking = true;    // false: the call goes on without it (the node status file)
};

// The files a call writes, each checked now: USERS (the caller's record);
// PCBOARD.SYS unless the run is local; with a comment the main conference's
// message base and its index when the base can be read (one that cannot is
// "not available", which the caller is told) and, while there is no
// CONFINFO, CONFINFO and EXTUSER; on a multi-node system the node status
// file.  What cannot be written, in that order.  (The capture file is made
// before the caller types anything, and reported then.)
std::vector<WriteProblem> call_write_problems(bool comment);

// At start, before the opening screen: the first blocking problem is the
// fatal "[code] Can't write: NAME" with its Linux path and why; the others
// are warnings on the console.
void check_call_writes(bool comment);

}  // namespace session
