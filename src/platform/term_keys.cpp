// Terminal key sequences (xterm, Linux console, rxvt) to PC key codes.
#include "platform/term_keys.h"

#include "platform/curses_cp437.h"

namespace platform {

namespace {


KeyDecode plain(std::uint8_t b, int consumed) {
  KeyDecode d;
  d.consumed = consumed;
  d.out[0] = b;
  d.out_len = 1;
  return d;
}

KeyDecode extended(std::uint8_t scan_code, int consumed) {
  KeyDecode d;
  d.consumed = consumed;
  d.out[0] = 0;
  d.out[1] = scan_code;
  d.out_len = 2;
  return d;
}

KeyDecode dropped(int consumed) {
  KeyDecode d;
  d.consumed = consumed;
  return d;
}

// "CSI n ~" keys: Home/Ins/Del/End/PgUp/PgDn and the function keys.
std::uint8_t tilde_key(int n, int modifier) {
  const bool shift = modifier == 2;
  switch (n) {
    case 1: case 7: return scan::Home;
    case 2: return scan::Ins;
    case 3: return scan::Del;
    case 4: case 8: return scan::End;
    case 5: return scan::PgUp;
    case 6: return scan::PgDn;
    case 11: case 12: case 13: case 14: case 15:
      return static_cast<std::uint8_t>((shift ? scan::ShiftF1 : scan::F1) + (n - 11));
    case 17: case 18: case 19: case 20: case 21:
      return static_cast<std::uint8_t>((shift ? scan::ShiftF1 : scan::F1) + (n - 12));
    // The Linux console (and rxvt) send Shift-F1..F10 as F11..F20.
    case 23: case 24: return static_cast<std::uint8_t>(scan::ShiftF1 + (n - 23));
    case 25: case 26: return static_cast<std::uint8_t>(scan::ShiftF1 + 2 + (n - 25));
    case 28: case 29: return static_cast<std::uint8_t>(scan::ShiftF1 + 4 + (n - 28));
    case 31: case 32: case 33: case 34: return static_cast<std::uint8_t>(scan::ShiftF1 + 6 + (n - 31));
    default: return 0;
  }
}

// Final letters of CSI and SS3 sequences: cursor keys, Home/End, F1-F4.
std::uint8_t letter_key(char final, int modifier) {
  const bool shift = modifier == 2;
  const bool ctrl = modifier == 5;
  switch (final) {
    case 'A': return scan::Up;
    case 'B': return scan::Down;
    case 'C': return ctrl ? scan::CtrlRight : scan::Right;
    case 'D': return ctrl ? scan::CtrlLeft : scan::Left;
    case 'H': return scan::Home;
    case 'F': return scan::End;
    case 'P': case 'Q': case 'R': case 'S':
      return static_cast<std::uint8_t>((shift ? scan::ShiftF1 : scan::F1) + (final - 'P'));
    case 'c': return scan::CtrlRight;   // rxvt Ctrl-arrows (ESC O c / ESC O d)
    case 'd': return scan::CtrlLeft;
    default: return 0;
  }
}

// Parameters "n;m" of a CSI or SS3 sequence (up to the final byte).  A
// sequence with more than two, or with intermediate bytes, is unknown.
bool parse_params(std::string_view p, int& n, int& m) {
  n = -1;
  m = 1;
  int* cur = &n;
  int count = 0;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      if (*cur < 0) *cur = 0;
      if (*cur < 1000) *cur = *cur * 10 + (c - '0');
    } else if (c == ';') {
      if (++count > 1) return false;
      if (n < 0) n = 1;
      cur = &m;
      m = 0;
    } else {
      return false;
    }
  }
  return true;
}

// CSI (ESC [) or SS3 (ESC O): parameter bytes 0x30-0x3F, intermediates
// 0x20-0x2F, one final byte 0x40-0x7E.
KeyDecode decode_sequence(std::string_view s, bool timed_out) {
  const bool ss3 = s[1] == 'O';
  std::size_t i = 2;
  if (!ss3 && s.size() > 2 && s[2] == '[') {
    // The Linux console's F1-F5: ESC [ [ A .. E.
    if (s.size() < 4) return timed_out ? dropped(static_cast<int>(s.size())) : dropped(0);
    char c = s[3];
    if (c >= 'A' && c <= 'E') return extended(static_cast<std::uint8_t>(scan::F1 + (c - 'A')), 4);
    return dropped(4);
  }
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x40 && c <= 0x7E) break;
    if (c < 0x20 || c > 0x3F) {
      // Not a sequence after all: drop what was read, the byte is a key of its own.
      return dropped(static_cast<int>(i));
    }
    ++i;
    if (i > 32) return dropped(static_cast<int>(i));  // runaway sequence
  }
  if (i >= s.size()) {
    if (!timed_out) return dropped(0);
    // An Alt-O or Alt-[ typed alone is what the terminal sent.
    if (s.size() == 2) return ss3 ? extended(alt_scan_code('O'), 2) : plain(0x1B, 1);
    return dropped(static_cast<int>(s.size()));
  }
  const int len = static_cast<int>(i + 1);
  int n, m;
  if (!parse_params(s.substr(2, i - 2), n, m)) return dropped(len);
  const char final = s[i];
  std::uint8_t code = 0;
  if (final == '~' && !ss3) {
    code = tilde_key(n, m);
  } else if (ss3 && n >= 0 && m == 1) {
    // Old xterm modifier form: ESC O 2 P is Shift-F1.
    code = letter_key(final, n);
  } else if (n <= 1) {
    code = letter_key(final, m);
  } else if (!ss3 && n >= 2 && m == 1 && (final == 'C' || final == 'D')) {
    code = letter_key(final, n);  // old ESC [ 5 C
  }
  return code ? extended(code, len) : dropped(len);
}

// A UTF-8 character typed on the terminal, as its CP437 code.
KeyDecode decode_utf8(std::string_view s, bool timed_out) {
  auto b0 = static_cast<unsigned char>(s[0]);
  int need = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (need == 0 || b0 > 0xF4) return dropped(1);
  char32_t u = b0 & (0x3F >> (need - 1));
  for (int k = 1; k < need; ++k) {
    if (static_cast<int>(s.size()) <= k) return timed_out ? dropped(k) : dropped(0);
    auto b = static_cast<unsigned char>(s[k]);
    if ((b & 0xC0) != 0x80) return dropped(k);
    u = (u << 6) | (b & 0x3F);
  }
  int code = unicode_to_cp437(u);
  return code >= 0 ? plain(static_cast<std::uint8_t>(code), need) : dropped(need);
}

}  // namespace

std::uint8_t alt_scan_code(char c) {
  static const char kRows[] = "QWERTYUIOP";       // 0x10..0x19
  static const char kHome[] = "ASDFGHJKL";        // 0x1E..0x26
  static const char kBottom[] = "ZXCVBNM";        // 0x2C..0x32
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (int i = 0; kRows[i]; ++i) if (kRows[i] == c) return static_cast<std::uint8_t>(0x10 + i);
  for (int i = 0; kHome[i]; ++i) if (kHome[i] == c) return static_cast<std::uint8_t>(0x1E + i);
  for (int i = 0; kBottom[i]; ++i) if (kBottom[i] == c) return static_cast<std::uint8_t>(0x2C + i);
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x78 + (c - '1'));
  if (c == '0') return 0x81;
  return 0;
}

KeyDecode decode_key(std::string_view s, bool timed_out) {
  if (s.empty()) return dropped(0);
  auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 >= 0x80) return decode_utf8(s, timed_out);
  // Ctrl-@ (Ctrl-Space, Ctrl-2) sends NUL; the PC keyboard gives it as 0, 3.
  // A lone 0 would take the next key for a scan code.
  if (b0 == 0) return extended(scan::CtrlAt, 1);
  if (b0 != 0x1B) return plain(b0, 1);
  if (s.size() == 1) return timed_out ? plain(0x1B, 1) : dropped(0);
  if (s[1] == '[' || s[1] == 'O') return decode_sequence(s, timed_out);
  if (std::uint8_t alt = alt_scan_code(s[1])) return extended(alt, 2);
  // ESC before anything else: the Esc key, then that byte on its own.
  return plain(0x1B, 1);
}

std::string decode_keys(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    KeyDecode d = decode_key(bytes, true);
    out.append(reinterpret_cast<const char*>(d.out), d.out_len);
    bytes.remove_prefix(d.consumed);
  }
  return out;
}

}  // namespace platform
