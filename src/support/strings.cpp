// String routines.
#include "support/strings.h"

#include <cstdlib>
#include <string>

namespace support {

void upcase_bytes(char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) p[i] = upcase_char(p[i]);
}

Str255 upcased(std::string_view s) {
  Str255 r = s;
  upcase_str(r);
  return r;
}

// The result is a view into the caller's bytes and lives no longer than they do. The unsigned cast
// keeps characters of 128 and up, which a signed char would make negative and so trim as blanks.
std::string_view trimmed_right(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

std::string_view trimmed_left(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  return s;
}

ShortStr<80> pad_right(std::string_view text, int width) {
  if (width <= 0) return {};
  if (width > 80) width = 80;
  auto w = static_cast<std::size_t>(width);
  std::string s(text.substr(0, w));
  s.resize(w, ' ');
  return s;
}

// The width is tested as positive before the cast, since -1 would become a huge size. A width of 0
// or less adds nothing, unlike pad_right, which then gives "".
ShortStr<80> pad_left(std::string_view text, int width) {
  if (width > 80) width = 80;
  std::string s(text);
  if (width > 0 && s.size() < static_cast<std::size_t>(width))
    s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

int char_pos(char c, std::string_view s) {
  std::size_t p = s.find(c);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

Str255 replaced_all(std::string_view s, std::string_view search, std::string_view repl) {
  const ShortStr<128> what = search;
  const ShortStr<128> with = repl;
  Str255 r = s;
  if (what.empty()) return r;   // an empty text is never found
  // Each pass sees the previous result, already cut to 255: "a" with "a" replaced by "aa" grows by
  // one a pass and ends as 11 letters, while "aabb" with "ab" removed becomes "ab", then "".
  for (int done = 0; done < 10; ++done) {
    std::size_t at = r.view().find(what.view());
    if (at == std::string_view::npos) break;
    std::string next(r.view().substr(0, at));
    next += with.view();
    next += r.view().substr(at + what.size());
    r = next;
  }
  return r;
}


}  // namespace support
