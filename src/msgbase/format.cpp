// Message base layouts: MBF singles of the base, the status table, text
// blocks split into lines and built from lines, security-range addresses.
#include "msgbase/format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "support/mbf.h"

namespace msgbase {

// The support layer's conversions, so the base reads numbers exactly as the
// user records do.
std::int32_t mbf4_get(const std::uint8_t* p) { return support::mbf_to_long(p); }
void mbf4_put(std::uint8_t* p, std::int32_t v) { support::long_to_mbf(v, p); }

bool mbf4_message_number(const std::uint8_t* p, std::int32_t& out) {
  out = 0;
  if (p[3] == 0) return true;  // exponent 0: the value 0 whatever the rest holds
  const double v = support::mbf_to_real(p).value();
  // The range test comes before the cast, so only a value that fits an int32 is converted. On
  // false, out stays 0.
  if (v < 0 || v > kMaxMessageNumber || v != support::whole_part(v)) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

std::string mbf4_text(const std::uint8_t* p) {
  const double v = p[3] == 0 ? 0.0 : support::mbf_to_real(p).value();
  char b[64];
  // Below 1e15 a double holds whole numbers exactly, so %.0f prints each digit; larger values and
  // fractions take the nine-digit form.
  std::snprintf(b, sizeof b, v == support::whole_part(v) && std::fabs(v) < 1e15 ? "%.0f" : "%.9g", v);
  return b;
}

StatusProps status_props(std::uint8_t status) {
  //                          receiver, read, password, on first reading
  switch (status) {
    case ' ': return {false, false, false, '-'};
    case '-': return {false, true, false, '-'};
    case '*': return {true, false, false, '+'};
    case '+': return {true, true, false, '+'};
    case '~': return {true, false, false, 0x60};
    case 0x60: return {true, true, false, 0x60};
    case '%': return {false, false, false, '^'};
    case '^': return {false, true, false, '^'};
    case '!': return {false, false, true, '!'};
    case '#': return {true, false, true, '$'};
    case '$': return {true, true, true, '$'};
    // An unlisted status sets no flag and maps to itself, so a first reading leaves it as it was.
    default: return {false, false, false, status};
  }
}

int text_blocks_for(std::uint8_t block_count) {
  int blocks = static_cast<int>(block_count) - 1;
  // A count of 0 gives -1 and reads one block; 179 gives 178 and is kept; 180 gives 179 and falls
  // back to one.
  return (blocks <= 0 || blocks > kMaxTextBlocks) ? 1 : blocks;
}

void split_text(const std::uint8_t* text, std::size_t length, MsgLines& out) {
  out.count = 0;
  MsgLine buf;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t b = text[i];
    if (b == kLineEnd) {
      // Counting before storing leaves slot 0 unused and stops the index at 257, the array's last
      // slot.
      if (out.count < kMaxLines) ++out.count;
      out.line[out.count] = buf;
      buf.clear();
    } else if (buf.size() < static_cast<std::size_t>(kLineWidth)) {
      buf += static_cast<char>(b);
    } else {
      // The 81st and later bytes each overwrite the 80th, so the line never outgrows its width.
      buf[kLineWidth - 1] = static_cast<char>(b);
    }
  }
}

bool append_line(std::uint8_t* buf, std::size_t cap, std::size_t& len, std::string_view line) {
  // The 1 is for the end byte. Testing before the copy leaves both buf and len untouched on
  // failure.
  if (len + line.size() + 1 > cap) return false;
  std::memcpy(buf + len, line.data(), line.size());
  len += line.size();
  buf[len++] = kLineEnd;
  return true;
}

// No capacity is passed: buf must have room up to the next block boundary, so a len of 130 needs
// 256 bytes.
void pad_to_block(std::uint8_t* buf, std::size_t& len) {
  while (len % kBlockSize != 0) buf[len++] = ' ';
}

bool parse_security_range(std::string_view to_field, SecurityRange& out) {
  if (to_field.empty() || to_field[0] != '@') return false;
  // Characters 2 to 24 (1-based); numbers saturate rather than overflow.
  constexpr long kCap = 1000000000L;
  long current = 0;
  long low = -1;
  for (std::size_t i = 1; i < to_field.size() && i < 24; ++i) {
    char c = to_field[i];
    if (c >= '0' && c <= '9') {
      current = current * 10 + (c - '0');
      if (current > kCap) current = kCap;
    } else if (c == '-') {
      // What was gathered so far becomes the low end: "@10-20" gives 10 and 20, "@-20" gives 0 and
      // 20. Other characters, such as padding blanks, are skipped.
      low = current;
      current = 0;
    }
  }
  // Without a dash low is still -1, so "@50" becomes 50 to 50.
  if (low < 0) low = current;
  out.low = static_cast<int>(low);
  out.high = static_cast<int>(current);
  return true;
}

}  // namespace msgbase
