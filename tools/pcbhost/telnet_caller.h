// `pcbhost call --telnet`: the caller as a real telnet client (inetutils
// telnet) on a pseudo-terminal of its own, connected over 127.0.0.1 to the
// socket the door is given as its line.  pcbhost relays that terminal to the
// person's, so the person types into telnet and telnet speaks to the door.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/pty.h"

namespace pcbhost {

class TelnetCaller {
 public:
  TelnetCaller() = default;
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;
  ~TelnetCaller() { end(); }

  // Starts telnet on a new pseudo-terminal of rows x cols and accepts its
  // connection.  The door's end of that connection (close-on-exec), or -1
  // with the reason in err.
  int start(int rows, int cols, std::string& err);
  // telnet's terminal: the person's bytes go in, telnet's screen comes out;
  // -1 once hung up.
  int relay() const { return pty_.master(); }
  // Bytes written to telnet's terminal that telnet has not read yet.
  int unread() const;
  void set_size(int rows, int cols) { pty_.set_size(rows, cols); }
  // The person hangs up: telnet's terminal goes away (SIGHUP), and telnet
  // closes its connection.
  void hang_up() { pty_.close(); }
  // Whether telnet has ended (it does once the door closes the connection).
  bool ended();
  // Ends telnet if it is still running, and reaps it.
  void end();

 private:
  platform::Pty pty_;
  pid_t pid_ = -1;
};

}  // namespace pcbhost
