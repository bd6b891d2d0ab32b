// The text-configuration reader: lines and comma-separated fields of the host's
// text files (PCBOARD.DAT, the conference configuration, the access list, the
// command file, translation files, the capture file).  One file open at a time.
//
// The comment character belongs to the open file: readbas_open takes it ("#"
// unless the caller says otherwise), so a reader that wants ";" never changes
// how a later file is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/shortstr.h"

namespace hostfiles {

inline constexpr char kReadbasEofChar = 0x1A;
// What a line or field reads as at end of file: one character 0x1A.
inline constexpr std::string_view kReadbasEof{"\x1A", 1};
inline constexpr char kDefaultCommentChar = '#';
inline constexpr std::size_t kReadbasBufferSize = 8704;

// Where the warning of readbas_open goes (the session shows and logs it);
// nullptr: nowhere.
using ReadbasWarning = void (*)(std::string_view text);
void set_readbas_warning(ReadbasWarning warning);

// Opens name as the reader's file.  An empty name opens nothing.  When a file is
// already open, the warning "?READBAS: openfile <name> during <other>!" is
// given and the earlier file is closed (its buffer is kept for the new one).
// Returns and sets readbas_ok().
bool readbas_open(std::string_view name, char comment_char = kDefaultCommentChar);
// As readbas_open, on a file the caller opened and began to read: `handle`
// stands at the end of `read`, the bytes read from it so far, which the
// reader takes first (one open, no byte read twice).  The reader owns the
// handle from here on.
void readbas_open_read(std::string_view name, int handle, std::string_view read,
                       char comment_char = kDefaultCommentChar);
bool readbas_ok();
bool readbas_is_open();
bool readbas_eof();
void readbas_close();

char readbas_comment_char();

// One line, at most n - 1 characters kept (callers pass the width plus one);
// the rest of the line is skipped.  At end of file: the marker.
support::Str255 readbas_line(std::size_t n);
// text(n): cut to n, leading blanks off, cut before the first comment character
// (and then trailing blanks off) when there is one.
support::Str255 readbas_text(std::size_t n);
// string: the line cut to 254, nothing removed.
std::string readbas_string();
// A line that names a file or directory: whole, however long (a cut name
// would be another file); the end-of-file marker at the end.
std::string readbas_path();
bool readbas_flag();
std::int16_t readbas_int();
std::int32_t readbas_long();
void readbas_skip();
void readbas_skip_lines(int count);

// Comma-separated fields: blanks before a field skipped, comment lines dropped,
// a field ends at ",", a line end or end of file; an over-long field keeps its
// first max_len - 1 characters and its own last character.
support::Str255 readbas_field(std::size_t max_len);
// A field of at most 65 characters, upper-cased, one trailing backslash removed.
support::ShortStr<65> readbas_dir_field();
// A field of at most 10 characters, as the value of its digits.
std::int16_t readbas_int_field();

// The scratch line readbas_skip reads into.
const support::Str255& readbas_scratch();

void readbas_reset_for_tests();

// The value kinds on a line already read (pure; the readers above use them).
support::Str255 readbas_text_value(std::string_view line, std::size_t n, char comment_char);
bool readbas_flag_value(std::string_view line);
// The line cut to 9 characters; leading blanks skipped, then an optional sign
// and decimal digits that must fill the rest; anything else is 0.
std::int32_t readbas_long_value(std::string_view line);
// The same, cut to 16 bits.
inline std::int16_t readbas_int_value(std::string_view line) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(readbas_long_value(line))));
}

}  // namespace hostfiles
