// The real line kinds against real peers: a pseudo-terminal, a socketpair,
// and standard input/output of a child process (pipes, a pty, signals).
#include "platform/clock.h"
#include "platform/line.h"
#include "platform/pty.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

using platform::Line;
using platform::open_line;

namespace {

// A pseudo-terminal as the caller's line; the test plays the far side.
struct Pty {
  platform::Pty pty;
  int master = -1;
  std::string slave;
  Pty() {
    if (!pty.open({.raw = false, .hold_slave = false})) return;
    master = pty.master();
    slave = pty.slave_path();
  }
  void close_master() {
    pty.close_master();
    master = -1;
  }
};

// Reads from fd until `want` bytes came or `ms` passed.
std::string read_for(int fd, std::size_t want, int ms) {
  std::string got;
  while (got.size() < want && ms > 0) {
    struct pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char buf[256];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      if (n == 0) break;
    }
    ms -= 10;
  }
  return got;
}

// Reads from a line until `want` bytes came or about `ms` passed.
std::string line_read_for(Line& l, std::size_t want, int ms) {
  std::string got;
  for (; got.size() < want && ms > 0; ms -= 5) {
    std::uint8_t buf[256];
    int n = l.read(buf, sizeof buf);
    if (n > 0) got.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
    else usleep(5000);
  }
  return got;
}

// Field by field: glibc leaves the struct's padding as it was.
bool same_termios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

TEST(LinePty, TermiosRawWhileOpenAndRestoredExactlyAfter) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  int watch = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(watch, 0);
  termios t;
  ASSERT_EQ(tcgetattr(watch, &t), 0);
  cfsetispeed(&t, B2400);
  cfsetospeed(&t, B2400);
  t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB;
  t.c_iflag |= ICRNL | IXON;
  t.c_lflag |= ECHO | ICANON;
  t.c_cc[VMIN] = 5;
  ASSERT_EQ(tcsetattr(watch, TCSANOW, &t), 0);
  termios before;
  ASSERT_EQ(tcgetattr(watch, &before), 0);

  std::string err;
  auto line = open_line(pty.slave, &err);
  ASSERT_TRUE(line) << err;
  termios during;
  ASSERT_EQ(tcgetattr(watch, &during), 0);
  EXPECT_FALSE(during.c_lflag & (ECHO | ICANON));
  EXPECT_FALSE(during.c_iflag & (ICRNL | IXON));
  EXPECT_FALSE(during.c_oflag & OPOST);
  EXPECT_EQ(during.c_cflag, before.c_cflag);  // speed and character format untouched
  EXPECT_EQ(cfgetospeed(&during), B2400);

  line->close();
  termios after;
  ASSERT_EQ(tcgetattr(watch, &after), 0);
  EXPECT_TRUE(same_termios(before, after));
  ::close(watch);
}

TEST(LinePty, BytesBothWaysAndCarrierIsTheOtherSideOpen) {
  Pty pty;
  auto line = open_line(pty.slave);
  ASSERT_TRUE(line);
  ASSERT_GE(line->wait_fd(), 0);
  EXPECT_TRUE(line->carrier());
  EXPECT_TRUE(line->cts());  // no modem lines: never holds output
  ASSERT_EQ(::write(pty.master, "hi\r\x13\x11", 5), 5);
  EXPECT_EQ(line_read_for(*line, 5, 1000), "hi\r\x13\x11");  // raw: no CR mapping, no flow control
  const std::uint8_t out[] = {'o', 'k', '\n'};
  EXPECT_EQ(line->write(out, 3), 3);
  EXPECT_EQ(read_for(pty.master, 3, 1000), "ok\n");  // no LF -> CRLF
  std::uint8_t b;
  EXPECT_EQ(line->read(&b, 1), 0);  // nothing waiting is not a hang-up
  EXPECT_TRUE(line->carrier());

  pty.close_master();
  EXPECT_FALSE(line->carrier());
  EXPECT_EQ(line->read(&b, 1), 0);
  EXPECT_TRUE(line->broken());
  EXPECT_EQ(line->write(out, 3), 0);
}

// alive_recently() lets the driver skip a kernel call per line of output, so
// it must only ever be a sign the line really gave, and never outlive a hang-up.
TEST(LineAlive, OnlyFreshSignsOfTheOtherSideCount) {
  const std::uint8_t out[] = {'o'};
  std::uint8_t b;
  {
    Pty pty;
    auto line = open_line(pty.slave);
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->alive_recently());  // nothing seen yet
    ASSERT_EQ(line->write(out, 1), 1);     // a terminal that takes a write is there
    EXPECT_TRUE(line->alive_recently());
    usleep(30000);
    EXPECT_FALSE(line->alive_recently());  // too old
    EXPECT_EQ(line->read(&b, 1), 0);       // nothing yet, but not the end
    EXPECT_TRUE(line->alive_recently());
    pty.close_master();
    line->read(&b, 1);
    EXPECT_FALSE(line->alive_recently());  // the end of input ends it at once
    EXPECT_FALSE(line->carrier());
  }
  {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    auto line = open_line("fd:" + std::to_string(sv[0]));
    ASSERT_TRUE(line);
    ASSERT_EQ(line->write(out, 1), 1);
    EXPECT_FALSE(line->alive_recently());  // a socket takes writes after its peer has gone
    EXPECT_EQ(line->read(&b, 1), 0);
    EXPECT_TRUE(line->alive_recently());
    ::close(sv[1]);
    EXPECT_EQ(line->write(out, 1), 0);
    EXPECT_FALSE(line->alive_recently());
    line.reset();
    ::close(sv[0]);
  }
}

// One poll serves a wait and the looks after it: a line its reader found
// empty goes into the wait as it is, so a key or a hang-up that comes after
// the reader looked, even right after a wait that found nothing, wakes the
// next wait at once, and the line shows it then.
TEST(LineWait, WhatComesAfterTheReaderLookedWakesTheNextWait) {
  Pty pty;
  auto line = open_line(pty.slave);
  ASSERT_TRUE(line);
  platform::add_wait_fd(line->wait_fd());
  auto waited_s = [](int ms) {
    auto t0 = std::chrono::steady_clock::now();
    platform::clock().idle(ms);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  std::uint8_t b;
  EXPECT_EQ(line->read(&b, 1), 0);
  ASSERT_EQ(::write(pty.master, "k", 1), 1);
  EXPECT_LT(waited_s(60000), 30.0);  // the key came after the read: it is new
  EXPECT_EQ(line_read_for(*line, 1, 1000), "k");
  EXPECT_LT(waited_s(1), 30.0);      // a wait that finds nothing
  ASSERT_EQ(::write(pty.master, "j", 1), 1);
  EXPECT_LT(waited_s(60000), 30.0);
  EXPECT_EQ(line_read_for(*line, 1, 1000), "j");

  EXPECT_LT(waited_s(1), 30.0);
  pty.close_master();
  EXPECT_LT(waited_s(60000), 30.0);  // the hang-up after a quiet wait
  EXPECT_FALSE(line->carrier());
  EXPECT_EQ(line->read(&b, 1), 0);
  EXPECT_TRUE(line->broken());
  EXPECT_FALSE(line->alive_recently());
  platform::remove_wait_fd(line->wait_fd());
}

TEST(LineSocket, InheritedSocketHangsUpOnDtrAndSeesThePeerClose) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int flags = fcntl(sv[0], F_GETFL);
  auto line = open_line("fd:" + std::to_string(sv[0]));
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->carrier());
  ASSERT_EQ(::write(sv[1], "abc", 3), 3);
  EXPECT_EQ(line_read_for(*line, 3, 1000), "abc");
  const std::uint8_t out[] = {'x', 'y'};
  EXPECT_EQ(line->write(out, 2), 2);
  EXPECT_EQ(read_for(sv[1], 2, 1000), "xy");

  line->set_dtr(false);
  EXPECT_FALSE(line->carrier());
  char c;
  EXPECT_EQ(::read(sv[1], &c, 1), 0);  // the peer sees the hang-up
  line->close();
  EXPECT_EQ(fcntl(sv[0], F_GETFL), flags);  // descriptor given back as found, still open
  ::close(sv[0]);
  ::close(sv[1]);

  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  line = open_line("fd:" + std::to_string(sv[0]));
  ASSERT_TRUE(line);
  ASSERT_EQ(::write(sv[1], "z", 1), 1);
  ::close(sv[1]);
  EXPECT_TRUE(line->carrier());  // a byte still to read keeps it
  EXPECT_EQ(line_read_for(*line, 1, 1000), "z");
  std::uint8_t b;
  line->read(&b, 1);
  EXPECT_FALSE(line->carrier());
  EXPECT_EQ(line->write(out, 2), 0);  // EPIPE, and no SIGPIPE kills us
  line.reset();
  ::close(sv[0]);
}

TEST(LineOpen, BadNamesAreRefusedWithAReason) {
  for (const char* line_name : {"", "fd:", "fd:x1", "fd:1x", "fd:999999", "/nonexistent/ttyS9"}) {
    SCOPED_TRACE(line_name);
    std::string err;
    EXPECT_EQ(open_line(line_name, &err), nullptr);
    EXPECT_FALSE(err.empty());
  }
}

TEST(LineOpen, DeviceForBase) {
  EXPECT_EQ(platform::device_for_base(0x3F8), "/dev/ttyS0");
  EXPECT_EQ(platform::device_for_base(0x2F8), "/dev/ttyS1");
  EXPECT_EQ(platform::device_for_base(0x3E8), "/dev/ttyS2");
  EXPECT_EQ(platform::device_for_base(0x2E8), "/dev/ttyS3");
  EXPECT_EQ(platform::device_for_base(38), "");
}

// Runs `body` in a child whose standard input and output are `in` and `out`;
// the child's exit code is the body's answer (0 = as expected).
int run_stdio_child(int in, int out, const std::function<int()>& body, const std::function<void()>& parent) {
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    _exit(body());
  }
  if (parent) parent();
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

int wait_carrier_gone(Line& l, int ms) {
  std::uint8_t buf[64];
  for (; ms > 0; ms -= 5) {
    l.read(buf, sizeof buf);
    if (!l.carrier()) return 0;
    usleep(5000);
  }
  return 1;
}

TEST(LineStdio, PipesCarryTheCallAndEndOfInputIsTheHangUp) {
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  int rc = run_stdio_child(
      to_child[0], from_child[1],
      [&] {
        ::close(to_child[1]);
        ::close(from_child[0]);
        auto l = open_line("stdio");
        if (!l) return 9;
        if (line_read_for(*l, 4, 2000) != "ping") return 10;
        const std::uint8_t pong[] = {'p', 'o', 'n', 'g'};
        if (l->write(pong, 4) != 4) return 11;
        if (wait_carrier_gone(*l, 2000) != 0) return 12;
        return 0;
      },
      [&] {
        ::close(to_child[0]);
        ::close(from_child[1]);
        ASSERT_EQ(::write(to_child[1], "ping", 4), 4);
        EXPECT_EQ(read_for(from_child[0], 4, 2000), "pong");
        ::close(to_child[1]);
      });
  EXPECT_EQ(rc, 0);
  ::close(from_child[0]);
}

TEST(LineStdio, SighupAndABrokenPipeAreALostCarrierNotADeath) {
  struct Case {
    const char* name;
    bool close_reader;
  };
  for (Case c : {Case{"SIGHUP", false}, Case{"EPIPE", true}}) {
    SCOPED_TRACE(c.name);
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    int rc = run_stdio_child(
        to_child[0], from_child[1],
        [&] {
          auto l = open_line("stdio");
          if (!l || !l->carrier()) return 9;
          if (c.close_reader) {
            ::close(from_child[0]);
            const std::uint8_t b = 'x';
            if (l->write(&b, 1) != 0) return 10;
          } else {
            raise(SIGHUP);
          }
          return l->carrier() ? 11 : 0;
        },
        // The child then holds the only reader, and drops it once the line is open.
        [&] { if (c.close_reader) ::close(from_child[0]); });
    EXPECT_EQ(rc, 0);
    for (int fd : {to_child[0], to_child[1], from_child[1]}) ::close(fd);
    if (!c.close_reader) ::close(from_child[0]);
  }
}

TEST(LineStdio, TerminalOnStdioIsGivenBackAsFound) {
  Pty pty;
  int slave = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  int rc = run_stdio_child(slave, slave,
                           [&] {
                             termios before, during, after;
                             if (tcgetattr(0, &before) != 0) return 9;
                             int flags = fcntl(0, F_GETFL);
                             auto l = open_line("stdio");
                             if (!l) return 10;
                             if (tcgetattr(0, &during) != 0 || (during.c_lflag & ICANON)) return 11;
                             if (!(fcntl(1, F_GETFL) & O_NONBLOCK)) return 12;
                             l->close();
                             if (tcgetattr(0, &after) != 0 || !same_termios(before, after)) return 13;
                             if (fcntl(0, F_GETFL) != flags) return 14;
                             return 0;
                           },
                           nullptr);
  EXPECT_EQ(rc, 0);
  ::close(slave);
}

}  // namespace

// A host says the caller has hung up with SIGHUP, or SIGTERM: on every kind of
// line that is a lost carrier, never the process's end.  A second SIGTERM
// ends it at once.
TEST(LineSignals, SighupAndSigtermAreALostCarrierOnEveryLineASecondSigtermEnds) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  struct Case {
    std::string line;
    int sig;
  };
  const Case cases[] = {{pty.slave, SIGHUP}, {pty.slave, SIGTERM}, {"fd:" + std::to_string(sv[1]), SIGHUP},
                        {"fd:" + std::to_string(sv[1]), SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " " + strsignal(c.sig));
    int rc = run_stdio_child(
        0, 1,
        [&] {
          auto l = open_line(c.line);
          if (!l || !l->carrier()) return 9;
          raise(c.sig);
          if (l->carrier() || l->alive_recently()) return 10;
          if (c.sig != SIGTERM) return 0;
          raise(SIGTERM);
          return 11;  // still alive
        },
        nullptr);
    EXPECT_EQ(rc, c.sig == SIGTERM ? 100 + SIGTERM : 0);
  }
  ::close(sv[0]);
  ::close(sv[1]);
}
