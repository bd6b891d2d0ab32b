// A caller's line held in memory, for tests, benchmarks and fuzzers: the test
// is the caller and moves the control lines by hand.
#pragma once

#include <cstdint>
#include <string>

#include "platform/line.h"

namespace testlib {

// The test puts bytes in `incoming`, reads what the door sent in `sent`, and
// sets the control lines.
class FakeLine : public platform::Line {
 public:
  std::string incoming;        // bytes the caller has sent, not yet read
  std::string sent;            // bytes the door has written
  bool carrier_on = true;
  bool modem_on = true;        // plays a serial port with a modem
  bool cts_on = true;
  bool dtr_on = true;
  bool rts_on = true;
  bool broken_on = false;
  bool socket_on = false;
  int write_room = -1;         // bytes the line will still take; -1 = no limit
  int writes = 0;              // calls of write(), taken or not
  int slack = 2048;            // what the kernel may hold below (a pseudo-terminal: 16384)
  int closed = 0;              // how many times close() ran

  int read(std::uint8_t* buf, int n) override;
  int write(const std::uint8_t* buf, int n) override;
  int kernel_slack() const override { return slack; }
  bool carrier() override { return carrier_on; }
  bool broken() const override { return broken_on; }
  bool cts() override { return cts_on; }
  bool has_modem() const override { return modem_on; }
  void set_dtr(bool high) override { dtr_on = high; }
  void set_rts(bool high) override { rts_on = high; }
  void discard_input() override { incoming.clear(); }
  void close() override { ++closed; }
  std::string name() const override { return "fake"; }
  bool is_socket() const override { return socket_on; }
};

}  // namespace testlib
