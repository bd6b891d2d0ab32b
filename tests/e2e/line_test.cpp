// The real door with its caller's line as a pseudo-terminal, as standard input
// and output on a socket, and as an inherited socket: the pause answered, the
// caller hanging up at the pause, and hostile input that must not hang it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

// The door with its line on one end of a socket pair: as standard input and
// output (KELCOMM=stdio) or as an inherited descriptor (KELCOMM=fd:N).
class SocketDoor {
 public:
  ~SocketDoor() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (sock_ >= 0) ::close(sock_);
  }
  bool start(const std::vector<std::string>& args, const std::string& dir, bool as_stdio) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      ::close(sv[0]);
      setsid();
      int null_fd = open("/dev/null", O_RDWR);
      std::string comm = "KELCOMM=stdio";
      if (as_stdio) {
        dup2(sv[1], 0);
        dup2(sv[1], 1);
        ::close(sv[1]);
      } else {
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        comm = "KELCOMM=fd:" + std::to_string(sv[1]);
      }
      dup2(null_fd, 2);
      if (chdir((dir + "/DOOR").c_str()) != 0) _exit(127);
      setenv("KELDRIVES", ("C=" + dir).c_str(), 1);
      setenv("EXTUSER", "C:\\MAIN\\EXTUSER", 1);
      setenv("CONFINFO", "C:\\MAIN\\CONFINFO", 1);
      setenv("KELCONSOLE", "none", 1);
      putenv(const_cast<char*>(comm.c_str()));
      unsetenv("KELDEBUG");
      unsetenv("PCB");
      std::vector<std::string> argv = {testlib::vardelo_path()};
      argv.insert(argv.end(), args.begin(), args.end());
      std::vector<char*> cargv;
      for (auto& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      execv(cargv[0], cargv.data());
      _exit(127);
    }
    ::close(sv[1]);
    sock_ = sv[0];
    fcntl(sock_, F_SETFL, fcntl(sock_, F_GETFL) | O_NONBLOCK);
    return true;
  }
  bool expect(const std::string& text, int timeout_ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out_.find(text, mark_) == std::string::npos) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now()).count());
      if (left <= 0 || !pump(left)) return out_.find(text, mark_) != std::string::npos;
    }
    mark_ = out_.find(text, mark_) + text.size();
    return true;
  }
  // Reads what arrives within ms; false when the door closed its end.
  bool pump(int ms) {
    pollfd p{sock_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    ssize_t n = read(sock_, buf, sizeof buf);
    if (n <= 0) return n < 0;
    out_.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  // Sends everything, whether or not the door reads it (bounded wait).
  void send(const std::string& bytes, int timeout_ms = 5000) {
    std::size_t at = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (at < bytes.size() && std::chrono::steady_clock::now() < end) {
      ssize_t n = write(sock_, bytes.data() + at, bytes.size() - at);
      if (n > 0) {
        at += static_cast<std::size_t>(n);
      } else {
        pollfd p{sock_, POLLOUT, 0};
        poll(&p, 1, 50);
      }
    }
  }
  void hang_up() {
    ::close(sock_);
    sock_ = -1;
  }
  int wait_exit(int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      int st = 0;
      pid_t r = waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      if (sock_ >= 0) pump(50);
      else usleep(50000);
    }
    return -1;
  }
  const std::string& output() const { return out_; }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int sock_ = -1;
  std::string out_;
  std::size_t mark_ = 0;
};

class LineE2E : public testlib::SampleSystemTest {
 protected:
  LineE2E() : SampleSystemTest("line-e2e", true) {}
  void SetUp() override {
    if (!testlib::door_programs_built())
      GTEST_SKIP() << "the door or pcbhost is not built";
    SampleSystemTest::SetUp();
    if (HasFatalFailure()) return;
    sys_before_ = file("PCBOARD.SYS");
    ASSERT_GE(sys_before_.size(), 128u);
    // Return to the host after the pause (no mail entry).
    put("DOOR/TEST.CFG", "I\r\nC:\\GEN\\WELCOME\r\n\r\n");
  }
  std::string sys_now() { return file("PCBOARD.SYS"); }
  // The record the host gets back after a logoff by the door: no caller.
  void expect_blanked_record() {
    std::string now = sys_now();
    ASSERT_EQ(now.size(), sys_before_.size());
    EXPECT_EQ(now.substr(0, 9), sys_before_.substr(0, 9));
    // Offset 65, the conference byte, is refreshed by every write of the record.
    std::string blanked = now.substr(9, 119);
    blanked[65 - 9] = ' ';
    EXPECT_EQ(blanked, std::string(119, ' '));
  }
  void expect_unblanked_record() {
    std::string now = sys_now();
    ASSERT_EQ(now.size(), sys_before_.size());
    EXPECT_EQ(now.substr(9, 40), sys_before_.substr(9, 40));
  }

  std::string sys_before_;
};

TEST_F(LineE2E, PtyCallerHangsUpAtThePause) {
  testlib::PtyChannel caller;
  ASSERT_TRUE(caller.open());
  testlib::PtyProcess door;
  ASSERT_TRUE(door.start({testlib::vardelo_path(), "TEST.CFG", dir_}, testlib::door_env(dir_, caller.slave_path()),
                         dir_ + "/DOOR"));
  ASSERT_TRUE(caller.expect("Press (Enter) to continue:", 10000)) << caller.output();
  caller.close();
  EXPECT_EQ(door.wait_exit(30000), 0) << door.output();
  expect_blanked_record();
}

TEST_F(LineE2E, StdioSocketPauseAnsweredThenHangUpAtThePause) {
  {
    SocketDoor door;
    ASSERT_TRUE(door.start({"TEST.CFG", dir_}, dir_, true));
    ASSERT_TRUE(door.expect("Vardelo Sample BBS")) << door.output();
    ASSERT_TRUE(door.expect("Press (Enter) to continue:")) << door.output();
    door.send("\r");
    EXPECT_EQ(door.wait_exit(15000), 0) << door.output();
    expect_unblanked_record();
  }
  testlib::write_file_bytes(dir_ + "/PCBOARD.SYS", sys_before_);
  SocketDoor door;
  ASSERT_TRUE(door.start({"TEST.CFG", dir_}, dir_, true));
  ASSERT_TRUE(door.expect("Press (Enter) to continue:")) << door.output();
  door.hang_up();
  EXPECT_EQ(door.wait_exit(30000), 0);
  expect_blanked_record();
}

TEST_F(LineE2E, InheritedSocketSurvivesHostileInput) {
  SocketDoor door;
  ASSERT_TRUE(door.start({"TEST.CFG", dir_}, dir_, false));
  ASSERT_TRUE(door.expect("Press (Enter) to continue:")) << door.output();
  // NUL, the lost-carrier code, 0xFF, an escape sequence, a Ctrl-K storm, a
  // line far longer than any field, a 100 KB burst the caller never reads
  // the echo of; then Enter, which must still be understood.
  std::string junk("\x00\xE3\xFF\x1b[A\x1b[2J", 10);
  junk += std::string(50, '\x0b');
  junk += std::string(10000, 'x');
  junk += std::string(100 * 1024, 'y');
  door.send(junk, 20000);
  // What overran the receive ring is lost, as on a real port; the caller
  // presses Enter again until the door answers.
  int code = -1;
  for (int i = 0; i < 60 && code < 0; ++i) {
    door.send("\r");
    code = door.wait_exit(1000);
  }
  EXPECT_EQ(code, 0) << door.output().size();
  expect_unblanked_record();
}

// The caller's Ctrl-K acts from the first byte the door takes from the line:
// typed before any key wait, it cancels an opening screen longer than the
// page ("^K" and no More prompt), and the door goes on to its pause.
TEST_F(LineE2E, CtrlKBeforeTheFirstKeyWaitCancelsTheOpeningScreen) {
  std::string screen;
  for (int i = 1; i <= 100; ++i) screen += "Opening screen line " + std::to_string(i) + "\r\n";
  put("GEN/LONGSCR", screen);
  put("DOOR/TEST.CFG", "I\r\nC:\\GEN\\LONGSCR\r\n\r\n");
  SocketDoor door;
  ASSERT_TRUE(door.start({"TEST.CFG", dir_}, dir_, true));
  door.send("\x0b");
  ASSERT_TRUE(door.expect("Press (Enter) to continue:")) << door.output();
  EXPECT_NE(door.output().find("^K"), std::string::npos) << door.output();
  EXPECT_EQ(door.output().find("More:"), std::string::npos) << door.output();
  EXPECT_EQ(door.output().find("Opening screen line 100"), std::string::npos);
  door.send("\r");
  EXPECT_EQ(door.wait_exit(15000), 0) << door.output();
  expect_unblanked_record();
}

// A call whose port never opens: KELCOMM naming a device that is not there,
// or port 5 (no address of its own) without KELCOMM or COMBASE.  The first
// carrier check ends it as a hang-up would, with the record given back
// blanked and the reason in the callers log; with NOCD the call goes on, here
// until the sysop answers the pause at the console.
class NoLineE2E : public LineE2E {
 protected:
  void use_port(const std::string& line) { set_pcboard_dat_line(52, line); }
  std::vector<std::string> env(const std::vector<std::string>& more) {
    auto e = testlib::door_env(dir_, "");
    for (const char* v : {"-KELCOMM", "-COMBASE", "-COMIRQ", "-NOCD"}) e.push_back(v);
    e.insert(e.end(), more.begin(), more.end());
    return e;
  }
};

// A line that is not there at the start is the sysop's setting, not a caller
// who hung up: a fatal report naming the line and why, exit 99, the record
// left as the host wrote it, and the report still on the console afterwards.
TEST_F(NoLineE2E, PortThatCannotOpenIsFatal) {
  struct Case { const char* port; std::vector<std::string> env; const char* detail; };
  const Case cases[] = {
      {"COM1", {"KELCOMM=/nonexistent/ttyS9"},
       "/nonexistent/ttyS9: No such file or directory (KELCOMM=/nonexistent/ttyS9)"},
      {"COM5", {}, "no serial port 5 (KELCOMM is not set; PCBOARD.DAT names COM5)"},
  };
  for (const auto& c : cases) {
    testlib::write_file_bytes(dir_ + "/PCBOARD.SYS", sys_before_);
    testlib::write_file_bytes(dir_ + "/DOOR/$door.err", "");
    use_port(c.port);
    testlib::PtyProcess door;  // the console (drawn with curses), so the sysop's key ends the pause
    auto e = env(c.env);
    e.push_back("-PCB");
    ASSERT_TRUE(door.start({testlib::vardelo_path(), "TEST.CFG", dir_}, e, dir_ + "/DOOR"));
    ASSERT_TRUE(door.expect("(15 second delay) Press (Enter): ", 10000)) << c.port << door.output();
    door.send("\r");
    EXPECT_EQ(door.wait_exit(10000), 99) << c.port << door.output();
    EXPECT_EQ(file("PCBOARD.SYS"), sys_before_) << c.port;
    std::string err = file("DOOR/$door.err");
    EXPECT_NE(err.find(" Error: Can't open the caller's line\r\n   " + std::string(c.detail) + "\r\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(file("MAIN/CALLER1").find("Carrier Lost"), std::string::npos) << c.port << file("MAIN/CALLER1");
    // After the door gave the terminal back, its last screen is written out again.
    std::string out = door.output();
    std::size_t restored = out.rfind("Press (Enter): ");
    EXPECT_NE(out.find(c.detail, restored), std::string::npos) << c.port << out;
  }
}

TEST_F(NoLineE2E, NocdKeepsACallWithoutALine) {
  use_port("COM5");
  testlib::PtyProcess door;
  ASSERT_TRUE(door.start({testlib::vardelo_path(), "TEST.CFG", dir_}, env({"NOCD=1"}), dir_ + "/DOOR"));
  int code = -1;
  for (int i = 0; i < 30 && code < 0; ++i) {
    door.send("\r");
    code = door.wait_exit(500);
  }
  EXPECT_EQ(code, 0) << door.output();
  expect_unblanked_record();
  std::string log = file("MAIN/CALLER1");
  EXPECT_NE(log.find("Port not open: no serial port 5"), std::string::npos) << log;
  EXPECT_EQ(log.find("Carrier Lost"), std::string::npos) << log;
}

TEST_F(LineE2E, XoffThenHangUpStillLeaves) {
  SocketDoor door;
  ASSERT_TRUE(door.start({"TEST.CFG", dir_}, dir_, false));
  ASSERT_TRUE(door.expect("Press (Enter) to continue:")) << door.output();
  door.send("\x13");
  door.hang_up();
  EXPECT_EQ(door.wait_exit(30000), 0);
  expect_blanked_record();
}

}  // namespace
