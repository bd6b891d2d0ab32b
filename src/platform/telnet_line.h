// Telnet on the caller's line (libtelnet): option negotiation, commands and
// subnegotiations taken out of the input, 0xFF doubled in the output, and
// the caller's window size.
#pragma once

#include <memory>

#include "platform/line.h"

namespace platform {

enum class TelnetMode { Off, On, Auto };
enum class Charset { Cp437, Utf8, Auto };

// "off", "on", "auto" (any case); `fallback` for anything else or nothing.
TelnetMode parse_telnet_mode(const char* value, TelnetMode fallback);
// "cp437", "utf8" / "utf-8", "auto" (any case).
Charset parse_charset(const char* value, Charset fallback);

// The line with telnet spoken on it.  On: at once, offering WILL ECHO and
// WILL SUPPRESS-GO-AHEAD and asking for BINARY both ways and NAWS.  Auto:
// only on a socket, and only when the first bytes the peer sends are telnet
// negotiation (a host that decoded telnet itself never sends those); until
// then bytes pass as they are.  Off: the line as it is.
std::unique_ptr<Line> with_telnet(std::unique_ptr<Line> line, TelnetMode mode);

// The line with the caller's characters in UTF-8: the door's CP437 bytes go
// out as the UTF-8 of their characters, typed UTF-8 comes in as CP437 ("?"
// for a character CP437 lacks or a byte that is not UTF-8).
std::unique_ptr<Line> with_utf8(std::unique_ptr<Line> line);

}  // namespace platform
