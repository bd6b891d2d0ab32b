// `pcbhost call --relay wwiv`: the caller's telnet connection relayed to the
// door's pseudo-terminal as WWIV's STDIO door mode relays it, in a process
// of its own as the BBS is one: the telnet client's commands taken out
// (IAC and the two bytes after it), each LF turned into CR LF, CR NUL
// passed as it is, one byte per write; the door's output goes back with
// 0xFF doubled.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace pcbhost {

// The caller-to-door half of the relay, as a filter that keeps its state
// between reads (a command cut by a read).
class WwivInput {
 public:
  std::string take(std::string_view from_caller);

 private:
  int skip_ = 0;  // bytes of a command still to drop
};

// Starts the relay between the caller's socket and the door's pseudo-
// terminal master: it offers WILL ECHO and WILL SUPPRESS-GO-AHEAD and relays
// until either side ends, then closes both.  Every other descriptor of
// pcbhost is closed in it.  Its pid, or -1.
pid_t start_wwiv_relay(int caller_socket, int door_master);

}  // namespace pcbhost
