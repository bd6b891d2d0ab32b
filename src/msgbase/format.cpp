// Message base layouts: MBF singles of the base, the status table, text
// blocks split into lines and built from lines, security-range addresses.
#include "msgbase/format.h"

#include <cstring>

namespace msgbase {

std::int32_t mbf4_get(const std::uint8_t* p) {
  int exponent = p[3];
  if (exponent == 0) return 0;
  bool negative = (p[2] & 0x80) != 0;
  std::uint32_t mant = 0x800000u | (static_cast<std::uint32_t>(p[2] & 0x7F) << 16) |
                       (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
  // value = mant * 2^(exponent - 152)
  int shift = exponent - 152;
  if (shift >= 8) return 0;  // magnitude 2^31 or more: outside what reads as an integer
  std::uint32_t mag = shift >= 0 ? (mant << shift) : (shift <= -24 ? 0u : (mant >> -shift));
  return negative ? -static_cast<std::int32_t>(mag) : static_cast<std::int32_t>(mag);
}

void mbf4_put(std::uint8_t* p, std::int32_t v) {
  if (v == 0) {
    std::memset(p, 0, 4);
    return;
  }
  bool negative = v < 0;
  std::uint32_t mag = negative ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  int top = 31;
  while (!(mag & (1u << top))) --top;
  std::uint32_t mant = top >= 23 ? (mag >> (top - 23)) : (mag << (23 - top));
  p[0] = static_cast<std::uint8_t>(mant);
  p[1] = static_cast<std::uint8_t>(mant >> 8);
  p[2] = static_cast<std::uint8_t>(((mant >> 16) & 0x7F) | (negative ? 0x80 : 0));
  p[3] = static_cast<std::uint8_t>(top + 129);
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
    default: return {false, false, false, status};
  }
}

int text_blocks_for(std::uint8_t block_count) {
  int blocks = static_cast<int>(block_count) - 1;
  return (blocks <= 0 || blocks > kMaxTextBlocks) ? 1 : blocks;
}

void split_text(const std::uint8_t* text, std::size_t length, MsgLines& out) {
  out.count = 0;
  MsgLine buf;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t b = text[i];
    if (b == kLineEnd) {
      if (out.count < kMaxLines) ++out.count;
      out.line[out.count] = buf;
      buf.clear();
    } else if (buf.size() < static_cast<std::size_t>(kLineWidth)) {
      buf += static_cast<char>(b);
    } else {
      buf[kLineWidth - 1] = static_cast<char>(b);
    }
  }
}

bool append_line(std::uint8_t* buf, std::size_t cap, std::size_t& len, std::string_view line) {
  if (len + line.size() + 1 > cap) return false;
  std::memcpy(buf + len, line.data(), line.size());
  len += line.size();
  buf[len++] = kLineEnd;
  return true;
}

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
      low = current;
      current = 0;
    }
  }
  if (low < 0) low = current;
  out.low = static_cast<int>(low);
  out.high = static_cast<int>(current);
  return true;
}

}  // namespace msgbase
