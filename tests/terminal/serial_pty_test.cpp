// The serial driver on a real pseudo-terminal named by KELCOMM, the test
// playing the caller at the master side, with the real clock.
#include "terminal/serial.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/pty.h"
#include "testlib/door_state.h"
#include "testlib/settings.h"

using namespace terminal;

namespace {

class SerialPty : public ::testing::Test {
 protected:
  platform::Pty pty;
  int master = -1;
  std::string slave;

  void SetUp() override {
    for (const char* v : {"NOCD", "COMBASE", "COMIRQ", "NO16550"}) testlib::unset_setting(v);
    testlib::fresh_door_state();  // the pseudo-terminal's other side reads in real time
    ASSERT_TRUE(pty.open({.raw = false, .hold_slave = false}));
    master = pty.master();
    slave = pty.slave_path();
    testlib::set_setting("KELCOMM", slave);
  }
  void TearDown() override {
    serial_reset_for_tests();
    testlib::unset_setting("KELCOMM");
    pty.close();
  }
  bool open_ring() {
    SerialConfig c;
    c.comm_port = 1;
    c.bios_driver = false;
    return com_open(c);
  }
  void caller_sends(const std::string& s) { ASSERT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  std::string caller_reads(std::size_t want, int ms) {
    std::string got;
    for (; got.size() < want && ms > 0; ms -= 10) {
      com_service();
      struct pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buf[4096];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      }
    }
    return got;
  }
};

TEST_F(SerialPty, KeysOutputAndXoffOverARealLine) {
  ASSERT_TRUE(open_ring()) << com_last_error();
  EXPECT_EQ(serial_state().com_base, 0x3F8);
  EXPECT_TRUE(com_carrier());
  caller_sends("k");
  EXPECT_EQ(com_read(), 'k');  // the idle wait wakes on the line
  com_send("hello\r\n");
  EXPECT_EQ(caller_reads(7, 2000), "hello\r\n");

  caller_sends("\x13");
  for (int i = 0; i < 200 && !com_xoff_held(); ++i) com_service_wait();
  ASSERT_TRUE(com_xoff_held());
  com_send("held");
  EXPECT_EQ(caller_reads(4, 100), "");
  caller_sends(" ");
  EXPECT_EQ(caller_reads(4, 2000), "held");
  EXPECT_EQ(com_get(), -1);
}

TEST_F(SerialPty, FloodWithoutReadingThenHangUp) {
  ASSERT_TRUE(open_ring());
  std::string chunk(1024, 'f');
  std::size_t sent = 0;
  for (int tries = 0; sent < 100 * 1024 && tries < 100000; ++tries) {
    ssize_t n = ::write(master, chunk.data(), chunk.size());
    if (n > 0) sent += static_cast<std::size_t>(n);
    com_service();
  }
  ASSERT_EQ(sent, 100u * 1024);
  for (int i = 0; i < 50; ++i) com_service_wait();
  EXPECT_EQ(com_rx_count(), kRingSize);
  EXPECT_GT(serial_state().bytes_dropped, 0);

  pty.close_master();
  master = -1;
  // Right after a wait that found the line quiet the carrier test trusts
  // that wait; the next wait wakes at once on the hang-up.
  for (int i = 0; i < 50 && com_carrier(); ++i) com_service_wait();
  EXPECT_FALSE(com_carrier());
  for (int i = 0; i < kRingSize; ++i) ASSERT_EQ(com_read(), 'f');
  EXPECT_EQ(com_read(), kCarrierLostByte);  // no wait: the line is gone
}

TEST_F(SerialPty, CloseGivesTheTerminalBackAsFound) {
  // The test's own descriptor, so the settings can still be read after the driver has closed the
  // port. O_NOCTTY keeps the slave from becoming the controlling terminal.
  int watch = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(watch, 0);
  termios before, during, after;
  ASSERT_EQ(tcgetattr(watch, &before), 0);
  ASSERT_TRUE(open_ring());
  ASSERT_EQ(tcgetattr(watch, &during), 0);
  EXPECT_FALSE(during.c_lflag & ICANON);
  com_send("last words");
  EXPECT_EQ(caller_reads(10, 2000), "last words");
  com_close();
  ASSERT_EQ(tcgetattr(watch, &after), 0);
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
  EXPECT_EQ(before.c_cflag, after.c_cflag);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(0, std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc));

  // Around an external program: the port is given back, then taken again.
  ASSERT_TRUE(com_reopen());
  EXPECT_FALSE(serial_state().use_bios_serial);
  com_send("again");
  EXPECT_EQ(caller_reads(5, 2000), "again");
  ::close(watch);
}

TEST_F(SerialPty, SocketLineHangsUpWhenDtrDrops) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  testlib::set_setting("KELCOMM", ("fd:" + std::to_string(sv[0])));
  ASSERT_TRUE(open_ring());
  EXPECT_TRUE(com_carrier());
  com_drop_dtr();
  char c;
  EXPECT_EQ(::read(sv[1], &c, 1), 0);
  EXPECT_FALSE(com_carrier());
  com_close();
  ::close(sv[0]);
  ::close(sv[1]);
}

// KELTELNET unset (auto) on a socket: a peer opening with negotiation gets
// telnet, 0xFF doubled, and telnet again at once after the line was handed
// to an external program and taken back; a peer that does not stays raw.
TEST_F(SerialPty, AutoTelnetOnASocketAndAfterAReopen) {
  testlib::unset_setting("KELTELNET");
  testlib::unset_setting("KELCHARSET");
  auto read_peer = [](int fd, std::size_t want) {
    std::string got;
    for (int i = 0; i < 200 && got.size() < want; ++i) {
      com_service();
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buf[256];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
      }
    }
    return got;
  };
  const std::string offers("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00\xFF\xFD\x1F", 15);
  for (bool telnet_peer : {true, false}) {
    serial_reset_for_tests();
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    testlib::set_setting("KELCOMM", ("fd:" + std::to_string(sv[0])));
    const std::string first = telnet_peer ? "\xFF\xFD\x03" "a" : "a";
    ASSERT_EQ(::write(sv[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    ASSERT_TRUE(open_ring());
    com_put(0xFF);
    std::string got = read_peer(sv[1], telnet_peer ? offers.size() + 2 : 1);
    EXPECT_EQ(got, telnet_peer ? offers + "\xFF\xFF" : "\xFF") << telnet_peer;
    EXPECT_EQ(com_get(), 'a');
    com_close();
    ASSERT_TRUE(com_reopen());
    com_put(0xFF);
    got = read_peer(sv[1], telnet_peer ? offers.size() + 2 : 1);
    EXPECT_EQ(got, telnet_peer ? offers + "\xFF\xFF" : "\xFF") << telnet_peer;
    com_close();
    ::close(sv[0]);
    ::close(sv[1]);
  }
}

}  // namespace
