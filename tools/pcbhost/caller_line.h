// The caller's line as a Linux host hands it to the door: a pseudo-terminal
// the door opens by name (KELCOMM=/dev/pts/N), a pseudo-terminal as the door's
// standard input and output and controlling terminal (KELCOMM=stdio), or one
// end of a socket as an inherited handle (KELCOMM=fd:N).  pcbhost keeps the
// other end and relays it to the person at the terminal.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/pty.h"

namespace pcbhost {

enum class LineKind { Pty, Stdio, Socket };

// "pty", "stdio" or "socket"; false for anything else.
bool parse_line_kind(std::string_view name, LineKind& kind);

// The descriptor number a socket line has in the door (KELCOMM=fd:3).
inline constexpr int kDoorSocketFd = 3;

class CallerLine {
 public:
  CallerLine() = default;
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;
  ~CallerLine();

  // Makes the line; `bps` is the line speed a terminal line is set to.  False
  // with the reason in err.
  bool open(LineKind kind, int bps, std::string& err);
  // Takes over a connected socket as the door's end (a host serving the door
  // to a client that connected to it); nobody relays it.  pcbhost keeps a
  // copy to see what the door has not read, closed by hang_up().
  void adopt_socket(int fd);

  LineKind kind() const { return kind_; }
  // pcbhost's end: the caller's bytes go in, the door's come out; -1 when
  // the line is hung up or nobody relays it.
  int relay() const { return relay_; }
  // KELCOMM for the door.
  const std::string& comm() const { return comm_; }
  // What the line is, for the person: the pseudo-terminal's name or "socket".
  std::string describe() const;

  // In the door's process between fork and exec (after setsid): its end put
  // where the host hands it.  Only async-signal-safe calls.
  void in_child() const;
  // The parent's copy of the door's end, closed once the door has its own.
  void parent_after_fork();

  // The door has its end open (a pseudo-terminal opened by name only counts
  // once the door has opened it).
  bool door_holds_line(pid_t door) const;
  // Bytes the caller sent that the door has not read yet (0 when unknown).
  int unread_by_door() const;

  // A relay process of the host's own took pcbhost's end: pcbhost's copy is
  // closed, so the door's end sees the relay's close.
  void hand_relay_over();

  // The caller goes away: every end pcbhost holds is closed.
  void hang_up();
  bool hung_up() const { return hung_up_; }

 private:
  LineKind kind_ = LineKind::Pty;
  platform::Pty pty_;   // a terminal line
  int relay_ = -1;      // pseudo-terminal master, or pcbhost's socket end
  int door_end_ = -1;   // the slave kept open, or the door's socket end
  int watch_ = -1;      // a copy of an adopted socket's door end
  std::string comm_;
  bool hung_up_ = false;
};

}  // namespace pcbhost
