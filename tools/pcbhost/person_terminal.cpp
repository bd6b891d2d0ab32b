// The person's terminal of `pcbhost call`: raw mode and the translation
// between code page 437 and a UTF-8 terminal.
#include "person_terminal.h"

#include <cctype>
#include <cstdlib>

#include "platform/curses_cp437.h"

namespace pcbhost {

// Switches a terminal to raw mode and back, and converts text between code page 437 and UTF-8.
// make_raw keeps the old settings in saved for restore, which the destructor also runs.
// utf8_to_cp437 works on a stream: its caller must keep pending between reads, so that a character
// split over two reads is still decoded.
void TermiosGuard::make_raw(int f) {
  if (tcgetattr(f, &saved) != 0) return;
  termios raw = saved;
  cfmakeraw(&raw);
  if (tcsetattr(f, TCSAFLUSH, &raw) == 0) {
    fd = f;
    active = true;
  }
}

// Does nothing unless make_raw succeeded, so the destructor may follow an explicit call.
void TermiosGuard::restore() {
  if (active) tcsetattr(fd, TCSAFLUSH, &saved);
  active = false;
}

bool utf8_terminal() {
  for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* e = std::getenv(v);
    // The first variable that is set and not empty decides alone: LC_ALL=C with LANG=en_US.UTF-8
    // gives false.
    if (e && *e) {
      std::string s(e);
      for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
    }
  }
  return false;
}

std::string cp437_to_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (unsigned char c : in) {
    if (c < 0x80) out += static_cast<char>(c);
    else platform::append_utf8(out, platform::cp437_to_unicode(c));
  }
  return out;
}

std::string shown_as_utf8(std::string_view in) {
  std::string out;
  for (unsigned char c : in) {
    if (c < 32 || c == 127) out += '.';
    else if (c < 128) out += static_cast<char>(c);
    else platform::append_utf8(out, platform::cp437_to_unicode(c));
  }
  return out;
}

std::string utf8_to_cp437(std::string& pending, std::string_view in) {
  std::string all = pending + std::string(in);
  pending.clear();
  std::string out;
  for (std::size_t i = 0; i < all.size();) {
    unsigned char c = static_cast<unsigned char>(all[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0) { out += '?'; ++i; continue; }
    if (i + static_cast<std::size_t>(len) > all.size()) { pending = all.substr(i); break; }
    if (len == 1) { out += static_cast<char>(c); ++i; continue; }
    // The mask drops the length bits: for C3 A9 it is 0x1F, leaving 3, and the loop makes 3 << 6 |
    // 0x29 = 0xE9.
    char32_t u = c & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(all[i + static_cast<std::size_t>(k)]);
      if ((d & 0xC0) != 0x80) { ok = false; break; }
      u = (u << 6) | (d & 0x3F);
    }
    // Skips only the lead byte, so the byte that broke the sequence is read afresh: C3 41 gives
    // "?A".
    if (!ok) { out += '?'; ++i; continue; }
    int b = platform::unicode_to_cp437(u);
    out += b < 0 ? '?' : static_cast<char>(b);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

}  // namespace pcbhost
