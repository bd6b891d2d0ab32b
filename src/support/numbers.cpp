// Number and text conversions.
#include "support/numbers.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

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

namespace {

// The digits of the magnitude of a finite double: all of its whole part and
// its first `places` fraction digits, cut, not rounded.  The value is m * 2^e
// exactly (m below 2^53), so the whole part is a big integer when e >= 0 and
// the fraction a binary one of -e bits whose decimal digits end after -e of
// them: both are worked out digit by digit.  (Done by hand, not by printf:
// the door's only floating point output, and printf's would map code and
// tables of the C library no other part of a call runs.)
void exact_digits(double v, std::size_t places, std::string& whole, std::string& frac) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int e = -1074;
  if (field != 0) {
    m |= std::uint64_t{1} << 52;
    e = field - 1075;
  }
  whole.clear();
  frac.assign(places, '0');
  if (e >= 0) {
    // m * 2^e in base 10^9, least significant limb first.
    constexpr std::uint64_t kBase = 1000000000;
    std::vector<std::uint64_t> limbs{m % kBase, m / kBase % kBase, m / kBase / kBase};
    for (int left = e; left > 0;) {
      const int step = std::min(left, 30);
      left -= step;
      std::uint64_t carry = 0;
      for (auto& limb : limbs) {
        const std::uint64_t x = (limb << step) + carry;
        limb = x % kBase;
        carry = x / kBase;
      }
      while (carry > 0) {
        limbs.push_back(carry % kBase);
        carry /= kBase;
      }
    }
    while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
    whole = std::to_string(limbs.back());
    for (std::size_t i = limbs.size() - 1; i-- > 0;) {
      const std::string part = std::to_string(limbs[i]);
      whole.append(9 - part.size(), '0').append(part);
    }
    return;
  }
  const int n = -e;   // binary fraction digits
  whole = std::to_string(n >= 64 ? 0 : m >> n);
  if (n < 64) m &= (std::uint64_t{1} << n) - 1;
  // The fraction's numerator in 32-bit limbs, least significant first, with
  // room for the digit each multiplication by 10 carries above bit n.
  std::vector<std::uint32_t> num(static_cast<std::size_t>(n / 32 + 2), 0);
  num[0] = static_cast<std::uint32_t>(m);
  num[1] = static_cast<std::uint32_t>(m >> 32);
  const auto top = static_cast<std::size_t>(n / 32);
  const int top_bit = n % 32;
  for (std::size_t d = 0; d < places; ++d) {
    std::uint64_t carry = 0;
    for (auto& limb : num) {
      const std::uint64_t x = std::uint64_t{limb} * 10 + carry;
      limb = static_cast<std::uint32_t>(x);
      carry = x >> 32;
    }
    // The digit is what stands at bit n and above.
    std::uint64_t digit = num[top] >> top_bit;
    if (top + 1 < num.size()) digit |= std::uint64_t{num[top + 1]} << (32 - top_bit);
    num[top] &= top_bit == 0 ? 0 : (std::uint32_t{1} << top_bit) - 1;
    for (std::size_t i = top + 1; i < num.size(); ++i) num[i] = 0;
    frac[d] = static_cast<char>('0' + digit);
  }
}

}  // namespace

ShortStr<20> real_str(const Real48& r, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 24) decimals = 24;
  if (width > 255) width = 255;   // the result is cut to 20 anyway: no huge fill
  double v = r.value();
  // The exact decimal expansion, as far as the rounding below looks.
  std::string whole, frac;
  exact_digits(v, static_cast<std::size_t>(decimals) + 1, whole, frac);
  // Half away from zero on the exact value.
  bool up = frac[static_cast<std::size_t>(decimals)] >= '5';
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
      if (i == 0) kept.insert(kept.begin(), '1');
    }
  }
  std::size_t int_len = kept.size() - static_cast<std::size_t>(decimals);
  std::string out = kept.substr(0, int_len);
  if (decimals > 0) out += "." + kept.substr(int_len);
  bool nonzero = kept.find_first_not_of('0') != std::string::npos;
  if (v < 0 && nonzero) out.insert(out.begin(), '-');
  if (width > 0 && out.size() < static_cast<std::size_t>(width))
    out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

}  // namespace support
