// Number and text conversions.
#include "support/numbers.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace support {

// Text becomes integers here, and integers or working reals become text cut to the capacity of the
// returned ShortStr. digits_value does the reading for digits_int and digits_word too: it skips
// non-digits, so "-1,234" reads as 1234, and accumulates in 64 bits so the check after each digit
// sees an excess before anything can wrap. The formatting routines stand apart from it; real_str
// is the involved one, since it rounds on decimal characters instead of in binary.
std::int32_t digits_value(std::string_view text) {
  text = text.substr(0, 128);
  std::int64_t v = 0;
  bool any = false;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    any = true;
    v = v * 10 + (c - '0');
    if (v > 2147483647) return 0;   // more digits than fit
  }
  return any ? static_cast<std::int32_t>(v) : 0;
}

std::int16_t digits_int(std::string_view text) {
  // Keeping the low 16 bits wraps instead of limiting: "40000" gives -25536.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(digits_value(text) & 0xFFFF));
}

std::uint16_t digits_word(std::string_view text) {
  return static_cast<std::uint16_t>(digits_value(text) & 0xFFFF);
}

ShortStr<8> int_str(std::int16_t v) { return std::to_string(v); }
ShortStr<8> long_str(std::int32_t v) { return std::to_string(v); }
ShortStr<8> word_str(std::uint16_t v) { return std::to_string(v); }

ShortStr<128> insert_commas(std::string_view digits) {
  ShortStr<128> s = digits;
  std::size_t first = (s.size() > 0 && s[0] == '-') ? 1 : 0;
  std::size_t n = s.size();
  if (n > first && s[n - 1] == 'k') --n;
  std::size_t count = n - std::min(n, first);
  std::string out(s.view());
  // Working from the right leaves the offsets of the digits still to be split unchanged: 1234567
  // becomes 1234,567, then 1,234,567. Stopping at three keeps a comma from landing in front of the
  // first digit.
  while (count > 3) {
    count -= 3;
    out.insert(first + count, 1, ',');
  }
  return out;
}

ShortStr<8> hex_word(std::uint16_t v) {
  static const char kHex[] = "0123456789ABCDEF";
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = kHex[(v >> (12 - 4 * i)) & 0xF];
  return std::string_view(b, 4);
}

ShortStr<2> two_digits(int v) {
  long a = std::labs(static_cast<long>(v));
  char b[2] = {static_cast<char>('0' + a / 10 % 10), static_cast<char>('0' + a % 10)};
  return std::string_view(b, 2);
}

ShortStr<20> real_str(const Real48& r, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  // The limit also keeps the index of the rounding digit well inside the 170 fraction digits
  // printed below.
  if (decimals > 24) decimals = 24;
  if (width > 255) width = 255;   // the result is cut to 20 anyway: no huge fill
  double v = r.value();
  // The exact decimal expansion: a working real has at most 168 binary
  // fraction digits, so 170 decimal ones leave nothing to round in printf.
  char buf[320];
  std::snprintf(buf, sizeof buf, "%.170f", std::fabs(v));
  std::string digits(buf);
  std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string frac = digits.substr(point + 1);
  // Half away from zero on the exact value.
  bool up = frac[static_cast<std::size_t>(decimals)] >= '5';
  // The point is left out so that a carry can run from the decimals straight into the integer
  // digits.
  std::string kept = whole + frac.substr(0, static_cast<std::size_t>(decimals));
  if (up) {
    std::size_t i = kept.size();
    while (i > 0) {
      --i;
      if (kept[i] == '9') {
        kept[i] = '0';
      } else {
        ++kept[i];
        break;
      }
      // Reached with i at 0 only when every digit was a 9: 99.75 without decimals goes from 99 to
      // 00 to 100.
      if (i == 0) kept.insert(kept.begin(), '1');
    }
  }
  std::size_t int_len = kept.size() - static_cast<std::size_t>(decimals);
  std::string out = kept.substr(0, int_len);
  if (decimals > 0) out += "." + kept.substr(int_len);
  bool nonzero = kept.find_first_not_of('0') != std::string::npos;
  // A negative value that rounds to zero gets no sign: -0.25 without decimals is "0".
  if (v < 0 && nonzero) out.insert(out.begin(), '-');
  if (width > 0 && out.size() < static_cast<std::size_t>(width))
    out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

}  // namespace support
