// Text file objects bound to a name with assign_text: open for input, output
// or append (over the Ctrl-Z end mark), a 128-byte buffer, and a fast line reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/shortstr.h"

namespace support {

enum class TextMode : std::uint8_t { closed, input, output };

inline constexpr char kCtrlZ = 26;
inline constexpr std::size_t kTextBufferSize = 128;

struct TextFile {
  int handle = -1;
  TextMode mode = TextMode::closed;
  std::uint16_t pos = 0;  // next byte in the buffer
  std::uint16_t end = 0;  // bytes valid in the buffer (input)
  bool ended = false;     // input met its Ctrl-Z or physical end: what follows is not text
  std::uint8_t buffer[kTextBufferSize] = {};
  std::string name;       // whole: a cut name would open another file

  std::string_view name_view() const { return name; }
  bool is_open() const { return mode != TextMode::closed; }
};

// Binds the object to a name and leaves it closed.
void assign_text(TextFile& f, std::string_view name);
// Opens; each returns 0 when the handle is valid, else the DOS error of the
// last call (2 when an input file does not exist).  An open file is closed first.
int text_open_input(TextFile& f);
int text_open_output(TextFile& f);   // create or truncate
int text_open_append(TextFile& f);   // open at the first Ctrl-Z of the last block, or create
// The same with one attempt to open an existing file and no report of its
// failure (for a log: a file it may not write stays that way).
int text_open_append_once(TextFile& f);
// Writes text (output mode); reaches the disk when the buffer fills and on close.
void text_write(TextFile& f, std::string_view s);
void text_write_line(TextFile& f, std::string_view s);  // s then CR LF
// Writes out what the buffer holds (output mode).
// Writes what is pending (output mode) and closes; harmless when closed.
void text_close(TextFile& f);

// The next line into dest (at most size - 1 characters; returns the length).
// LF ends a line, CR is skipped, Ctrl-Z or the physical end ends the input:
// then the result is the one-character Ctrl-Z string.
std::size_t read_text_line(TextFile& f, char* dest, std::size_t size);

template <std::size_t N>
void read_text_line(TextFile& f, ShortStr<N>& dest) {
  char tmp[N + 1];
  std::size_t n = read_text_line(f, tmp, N + 1);
  dest.assign(std::string_view(tmp, n));
}

// The next line whole (up to the longest path the system takes), or false
// at the end of the input: for lines that name files, which must never be cut.
bool read_line(TextFile& f, std::string& dest);

// The next line, or false at the end of the input (dest then holds Ctrl-Z).
template <std::size_t N>
bool read_line(TextFile& f, ShortStr<N>& dest) {
  read_text_line(f, dest);
  return !(dest.size() == 1 && dest[0] == kCtrlZ);
}

}  // namespace support
