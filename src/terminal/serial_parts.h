// What the serial driver (serial.cpp) and the opening of its line
// (line_open.cpp) share beyond serial.h.
#pragma once

#include <string>
#include <string_view>

namespace terminal {

// What the openings of the line found, kept with the driver's state.
struct LineOpenState {
  // KELCHARSET=auto asks the caller's terminal once per call; a reopen after
  // an external program keeps the answer.  -1: not asked yet, 0: CP437, 1: UTF-8.
  int auto_charset = -1;
  // KELTELNET=auto found telnet on the line.
  bool found_telnet = false;
  std::string last_error;  // why the last opening failed
};
LineOpenState& line_open_state();

// serial.cpp: bytes the caller sent before the driver started on the line,
// taken as the receive interrupt takes them.
void receive_early_bytes(std::string_view bytes);

// line_open.cpp: the line being closed spoke telnet, so a reopen speaks it at
// once (the peer will not open with negotiation a second time).
void line_open_saw_telnet();
// line_open.cpp: forgets what earlier openings found (the telnet peer, the
// character set) and the last opening's error.
void reset_line_open();

}  // namespace terminal
