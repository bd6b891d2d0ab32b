// The person's own terminal during `pcbhost call`: raw while the call lasts,
// and, when it is a UTF-8 terminal and the door speaks code page 437, the
// door's bytes shown in UTF-8 and typed UTF-8 handed on as code page 437.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

namespace pcbhost {

// Raw mode on a terminal, given back as it was.
struct TermiosGuard {
  int fd = -1;
  termios saved{};
  bool active = false;
  void make_raw(int f);
  void restore();
  ~TermiosGuard() { restore(); }
};

// The locale (LC_ALL, LC_CTYPE, LANG) names UTF-8.
bool utf8_terminal();

std::string cp437_to_utf8(std::string_view in);
// Code page 437 text of the host's files (names, subjects, message lines)
// for the person's UTF-8 terminal, control characters shown as '.' so that
// no text can drive the terminal.
std::string shown_as_utf8(std::string_view in);
// Decodes the complete UTF-8 sequences of pending + in ('?' for a character
// code page 437 has not, or a byte that is not UTF-8); an incomplete one at
// the end stays in pending for the next read.
std::string utf8_to_cp437(std::string& pending, std::string_view in);

}  // namespace pcbhost
