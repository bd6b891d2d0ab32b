// What the serial driver (serial.cpp) and the opening of its line
// (line_open.cpp) share beyond serial.h.
#pragma once

#include <string_view>

namespace terminal {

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
