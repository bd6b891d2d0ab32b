// Pseudo-terminals for the host stand-in that bridges a caller's line, the
// test drivers and the benchmarks: a master, the slave's name, and a slave
// descriptor held open so the master does not read a hang-up before the
// program on the other side has opened its end.
#pragma once

#include <string>

namespace platform {

struct PtyOptions {
  bool raw = true;          // the slave in raw mode: bytes pass unchanged
  bool hold_slave = true;   // keep a slave descriptor open here
  bool nonblocking = true;  // reads and writes of the master never block
  int rows = 0;             // the window size, when both are set
  int cols = 0;
  int bps = 0;              // the slave's line speed, when set (300 to 57600)
};

class Pty {
 public:
  Pty() = default;
  ~Pty() { close(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // A new pseudo-terminal (the old one closed first); false with errno set.
  // Both descriptors are close-on-exec: a child opens the slave by name.
  bool open(const PtyOptions& options = {});
  void close();
  void close_master();
  void close_slave();
  int master() const { return master_; }
  int slave() const { return slave_; }  // the held descriptor, -1 when none
  const std::string& slave_path() const { return slave_path_; }
  // The window size the program on the slave sees.
  bool set_size(int rows, int cols);

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

// In a child after setsid(): opens the slave `path` as the controlling
// terminal (so the kernel sends SIGHUP when the master closes) and puts it on
// standard input and output, and on standard error when `also_stderr`.
// Async-signal-safe; false when it cannot be opened.
bool attach_terminal_in_child(const char* path, bool also_stderr);

}  // namespace platform
