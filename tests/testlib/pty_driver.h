// Drives a program on a pseudo-terminal as a person would: send bytes, wait
// for a text with a time-out, collect what it wrote, wait for its exit code.
// A second pseudo-terminal (PtyChannel) stands in for the caller's line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pty.h"

namespace testlib {

// The master side of one pseudo-terminal.
class PtyChannel {
 public:
  PtyChannel();
  ~PtyChannel();
  PtyChannel(const PtyChannel&) = delete;
  PtyChannel& operator=(const PtyChannel&) = delete;

  // Opens a new pseudo-terminal (raw mode on the slave); false on failure.
  bool open();
  void close();
  int master_fd() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }

  void send(std::string_view bytes);
  // Reads until the output since the last successful expect contains `text`;
  // false on time-out or when the other side has closed and it never came.
  bool expect(std::string_view text, int timeout_ms = 5000);
  // Reads until done(output()) holds; false on time-out, or when the peer
  // closed and it never came.  For what a screen must show.
  bool wait_until(const std::function<bool(const std::string&)>& done, int timeout_ms = 10000);
  // Everything read so far / since the last successful expect.
  const std::string& output() const { return out_; }
  std::string unmatched() const { return out_.substr(mark_); }
  // Reads what is there now, waiting at most ms; false when the peer closed.
  bool pump(int ms);

 protected:
  platform::Pty pty_;
  int master_ = -1;
  std::string slave_path_;
  std::string out_;
  std::size_t mark_ = 0;
  bool peer_closed_ = false;
};

// A program running with a pseudo-terminal as its controlling terminal and
// standard input, output and error (the sysop's console).
class PtyProcess : public PtyChannel {
 public:
  ~PtyProcess();
  // argv[0] is the program path.  env entries "NAME=value" are added to (or
  // replace in) the environment; an entry "-NAME" removes it.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
             const std::string& cwd = "", int rows = 25, int cols = 80);
  // Exit code (128 + signal for a signal), or -1 when it did not end in time
  // (it is then killed).  Keeps reading its output while waiting.
  int wait_exit(int timeout_ms = 10000);
  // False once it has ended (looked at without waiting).
  bool running();
  int pid() const { return pid_; }

 private:
  void reaped(int wait_status);  // the child's end seen: status kept, output read
  int pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
};

// A file's whole contents ("" when missing) and writing one, for fixtures.
std::string read_file_bytes(const std::string& path);
void write_file_bytes(const std::string& path, std::string_view bytes);
// A fresh empty directory under the system temporary directory.
std::string make_temp_dir(std::string_view tag);
void remove_tree(const std::string& path);

}  // namespace testlib
