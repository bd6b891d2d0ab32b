// The text-configuration reader: one open file, read through an 8704-byte
// buffer, as lines or as comma-separated fields.
#include "hostfiles/readbas.h"

#include <algorithm>
#include <vector>

#include "hostfiles/hooks.h"
#include "support/files.h"

namespace hostfiles {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';

struct ReadbasState {
  int handle = -1;
  bool ok = false;
  support::ShortStr<50> name;
  char comment = kDefaultCommentChar;
  std::vector<std::uint8_t> buffer;  // allocated while a file is open
  std::size_t pos = 0;
  std::size_t end = 0;
  bool drained = false;  // the handle returned end of file (or an error)
  support::Str255 scratch;
};

ReadbasState g_rb;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Next byte without consuming it; -1 at the physical end of the file.
int peek() {
  ReadbasState& s = g_rb;
  if (s.pos < s.end) return s.buffer[s.pos];
  if (s.handle < 0 || s.drained || s.buffer.empty()) return -1;
  int n = support::file_read(s.handle, s.buffer.data(), static_cast<int>(s.buffer.size()));
  s.pos = 0;
  s.end = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (n <= 0) {
    s.drained = true;
    return -1;
  }
  return s.buffer[0];
}

// A text file ends at its physical end or at a Ctrl-Z.
bool at_eof() {
  int c = peek();
  return c < 0 || c == kReadbasEofChar;
}

// One character; 0x1A at end of file (not consumed).
char get_char() {
  if (at_eof()) return kReadbasEofChar;
  return static_cast<char>(g_rb.buffer[g_rb.pos++]);
}

// Consumes a line end after a CR or LF has been taken: CR LF counts as one.
void finish_line_end(char taken) {
  if (taken == kCR && peek() == kLF) ++g_rb.pos;
}

// Drops the rest of the current line, its line end included.
void skip_rest_of_line() {
  while (!at_eof()) {
    char c = get_char();
    if (c == kCR || c == kLF) {
      finish_line_end(c);
      return;
    }
  }
}

void close_handle() {
  if (g_rb.handle >= 0) support::file_close(g_rb.handle);
  g_rb.handle = -1;
  g_rb.pos = g_rb.end = 0;
  g_rb.drained = false;
}

}  // namespace

void set_readbas_warning(ReadbasWarning warning) { hostfiles_hooks().readbas_warning = warning; }

namespace {

// The warning for a file left open, and the reader made ready for `name`.
void start_file(std::string_view name, char comment_char) {
  ReadbasState& s = g_rb;
  if (!s.buffer.empty()) {
    support::Str255 warn = support::cat({"?READBAS: openfile ", name, " during ", s.name.view(), "!"});
    if (ReadbasWarning warning = hostfiles_hooks().readbas_warning) warning(warn.view());
  }
  close_handle();
  s.name = name;
  s.comment = comment_char;
  s.ok = false;
}

}  // namespace

bool readbas_open(std::string_view name, char comment_char) {
  ReadbasState& s = g_rb;
  start_file(name, comment_char);
  if (name.empty()) return false;
  s.handle = support::file_open(name, support::kModeRead);
  s.ok = s.handle >= 0;
  if (s.ok && s.buffer.empty()) s.buffer.assign(kReadbasBufferSize, 0);
  return s.ok;
}

void readbas_open_read(std::string_view name, int handle, std::string_view read, char comment_char) {
  ReadbasState& s = g_rb;
  start_file(name, comment_char);
  s.handle = handle;
  s.ok = true;
  s.buffer.assign(std::max<std::size_t>(kReadbasBufferSize, read.size()), 0);
  std::copy(read.begin(), read.end(), s.buffer.begin());
  s.end = read.size();
}

bool readbas_ok() { return g_rb.ok; }
bool readbas_is_open() { return g_rb.handle >= 0; }
bool readbas_eof() { return at_eof(); }

void readbas_close() {
  close_handle();
  std::vector<std::uint8_t>().swap(g_rb.buffer);
}

char readbas_comment_char() { return g_rb.comment; }

std::string readbas_path() {
  if (at_eof()) return std::string(kReadbasEof);
  ReadbasState& s = g_rb;
  std::string out;
  // A run of the buffer at a time, up to a line end or a Ctrl-Z (which
  // stays unread, as at_eof sees it); past the buffer's end it is refilled.
  while (peek() >= 0) {
    const std::uint8_t* from = s.buffer.data() + s.pos;
    const std::uint8_t* to = s.buffer.data() + s.end;
    const std::uint8_t* stop =
        std::find_if(from, to, [](std::uint8_t c) { return c == kCR || c == kLF || c == kReadbasEofChar; });
    out.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(stop - from));
    s.pos = static_cast<std::size_t>(stop - s.buffer.data());
    if (stop == to) continue;
    if (*stop != kReadbasEofChar) {
      ++s.pos;
      finish_line_end(static_cast<char>(*stop));
    }
    break;
  }
  return out;
}

support::Str255 readbas_line(std::size_t n) {
  const std::string line = readbas_path();
  if (line == kReadbasEof) return support::Str255(kReadbasEof);
  return support::Str255(std::string_view(line).substr(0, n > 0 ? n - 1 : 0));
}

support::Str255 readbas_text_value(std::string_view line, std::size_t n, char comment_char) {
  line = line.substr(0, n);
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  std::size_t cut = line.find(comment_char);
  if (cut != std::string_view::npos) {
    line = line.substr(0, cut);
    while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  }
  return support::Str255(line);
}

support::Str255 readbas_text(std::size_t n) {
  support::Str255 line = readbas_line(256);
  return readbas_text_value(line.view(), n, g_rb.comment);
}

std::string readbas_string() { return readbas_line(255).str(); }


bool readbas_flag_value(std::string_view line) {
  return !line.empty() && (line.front() == '-' || line.front() == 'Y');
}
bool readbas_flag() { return readbas_flag_value(readbas_line(256).view()); }

std::int32_t readbas_long_value(std::string_view line) {
  line = line.substr(0, 9);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  bool negative = false;
  if (!line.empty() && (line.front() == '-' || line.front() == '+')) {
    negative = line.front() == '-';
    line.remove_prefix(1);
  }
  if (line.empty()) return 0;
  std::int64_t v = 0;  // at most 9 digits: no overflow
  for (char c : line) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return static_cast<std::int32_t>(negative ? -v : v);
}

std::int16_t readbas_int() { return readbas_int_value(readbas_line(256).view()); }
std::int32_t readbas_long() { return readbas_long_value(readbas_line(256).view()); }

void readbas_skip() { g_rb.scratch = readbas_text(254); }
void readbas_skip_lines(int count) {
  for (int i = 0; i < count; ++i) readbas_skip();
}
const support::Str255& readbas_scratch() { return g_rb.scratch; }

support::Str255 readbas_field(std::size_t max_len) {
  support::Str255 out;
  if (at_eof()) {
    out = kReadbasEof;
    return out;
  }
  if (max_len < 1) max_len = 1;
  if (max_len > support::Str255::capacity) max_len = support::Str255::capacity;
  char c;
  for (;;) {
    c = get_char();
    while (c == ' ') c = get_char();
    if (c != g_rb.comment || c == kReadbasEofChar) break;
    skip_rest_of_line();
  }
  // Collect up to a comma, a line end or the end of the file.  A bare LF ends
  // a field as well, so files with Unix line ends read the same.
  while (c != ',' && c != kCR && c != kLF && c != kReadbasEofChar) {
    if (out.size() < max_len) {
      out += c;
    } else {
      out[out.size() - 1] = c;
    }
    c = get_char();
  }
  finish_line_end(c);
  return out;
}

support::ShortStr<65> readbas_dir_field() {
  support::Str255 f = readbas_field(65);
  support::ShortStr<65> out(f.view());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
  }
  if (out.back() == '\\') out.truncate(out.size() - 1);
  return out;
}

std::int16_t readbas_int_field() {
  support::Str255 f = readbas_field(10);
  // The value of its digits: everything else is ignored; too many digits is 0.
  std::int64_t v = 0;
  bool any = false;
  for (char c : f.view()) {
    if (c < '0' || c > '9') continue;
    any = true;
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) return 0;
  }
  if (!any) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v)));
}

void readbas_reset_for_tests() {
  close_handle();
  g_rb = ReadbasState{};
}

}  // namespace hostfiles
