// String routines on ShortStr: case, trimming, filling to a width, search
// and replace.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/shortstr.h"

namespace support {

// a-z to A-Z; every other byte is left alone.
inline char upcase_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
void upcase_bytes(char* p, std::size_t n);
template <std::size_t N>
void upcase_str(ShortStr<N>& s) { upcase_bytes(s.data(), s.size()); }
Str255 upcased(std::string_view s);

// Without the trailing / leading characters whose code is 32 or less.
std::string_view trimmed_right(std::string_view s);
std::string_view trimmed_left(std::string_view s);
template <std::size_t N>
void trim_right(ShortStr<N>& s) { s.truncate(trimmed_right(s.view()).size()); }
template <std::size_t N>
void trim_left(ShortStr<N>& s) { s = trimmed_left(s.view()); }

// Padded with blanks on the right, or cut, to exactly `width` (at most 80)
// characters; width 0 or less gives "".
ShortStr<80> pad_right(std::string_view text, int width);
// Blanks on the left up to `width` (at most 80); a longer text stays whole
// (up to the capacity of 80).
ShortStr<80> pad_left(std::string_view text, int width);

// 1-based position of the first `c` in `s`, 0 when absent.
int char_pos(char c, std::string_view s);

// Replaces the first occurrence of `search` (cut to 128) by `repl` (cut to
// 128), searching again from the start, at most 10 times, so a replacement
// holding its own search text ends.  Results are cut to 255.
Str255 replaced_all(std::string_view s, std::string_view search, std::string_view repl);
template <std::size_t N>
void replace_all(ShortStr<N>& s, std::string_view search, std::string_view repl) {
  s = replaced_all(s.view(), search, repl);
}


}  // namespace support
