// Text file objects over the DOS file layer, and the buffer-direct line reader.
#include "support/textfile.h"

#include <algorithm>
#include <cstring>

#include "platform/fs.h"
#include "support/files.h"

namespace support {

namespace {

void drain(TextFile& f) {
  if (f.pos > 0) file_write(f.handle, f.buffer, f.pos);
  f.pos = f.end = 0;
}

int open_result(const TextFile& f) {
  if (f.handle >= 0) return 0;
  int e = last_dos_error();
  return e ? e : platform::kDosNotFound;  // no DOS call was made (empty name)
}

void start(TextFile& f, TextMode mode) {
  f.mode = f.handle >= 0 ? mode : TextMode::closed;
  f.pos = f.end = 0;
  f.ended = false;
}

}  // namespace

void assign_text(TextFile& f, std::string_view name) {
  f.handle = -1;
  f.mode = TextMode::closed;
  f.pos = f.end = 0;
  f.ended = false;
  f.name = std::string(name);
}

int text_open_input(TextFile& f) {
  text_close(f);
  f.handle = file_open(f.name_view(), kModeRead);
  start(f, TextMode::input);
  return open_result(f);
}

int text_open_output(TextFile& f) {
  text_close(f);
  f.handle = file_create(f.name_view());
  start(f, TextMode::output);
  return open_result(f);
}

namespace {

int open_append(TextFile& f, bool once) {
  text_close(f);
  if (file_exists(f.name_view())) {
    f.handle = once ? file_open_once(f.name_view(), kModeReadWrite) : file_open(f.name_view(), kModeReadWrite);
    if (f.handle >= 0) file_seek_text_end(f.handle);
  } else {
    f.handle = file_create(f.name_view());
  }
  start(f, TextMode::output);
  return open_result(f);
}

}  // namespace

int text_open_append(TextFile& f) { return open_append(f, false); }
int text_open_append_once(TextFile& f) { return open_append(f, true); }

void text_write(TextFile& f, std::string_view s) {
  if (f.mode != TextMode::output) return;
  while (!s.empty()) {
    std::size_t room = kTextBufferSize - f.pos;
    std::size_t n = std::min(room, s.size());
    std::memcpy(f.buffer + f.pos, s.data(), n);
    f.pos = static_cast<std::uint16_t>(f.pos + n);
    s.remove_prefix(n);
    if (f.pos == kTextBufferSize) drain(f);
  }
}

void text_write_line(TextFile& f, std::string_view s) {
  text_write(f, s);
  text_write(f, "\r\n");
}

void text_close(TextFile& f) {
  if (f.mode == TextMode::closed) return;
  if (f.mode == TextMode::output) drain(f);
  file_close(f.handle);
  f.handle = -1;
  f.mode = TextMode::closed;
  f.pos = f.end = 0;
}

namespace {

// One DOS read of the buffer size once the buffer is used up (a failed read
// counts as no bytes); false when no byte is left.
bool refill_if_used_up(TextFile& f) {
  if (f.pos < f.end) return true;
  int r = file_read(f.handle, f.buffer, static_cast<int>(kTextBufferSize));
  f.pos = 0;
  f.end = static_cast<std::uint16_t>(r > 0 ? r : 0);
  return f.end != 0;
}

}  // namespace

bool read_line(TextFile& f, std::string& dest) {
  constexpr std::size_t kLongestLine = 4096;  // PATH_MAX: no file has a longer name
  std::string buf(kLongestLine + 1, '\0');
  std::size_t n = read_text_line(f, buf.data(), buf.size());
  dest.assign(buf.data(), n);
  return !(n == 1 && dest[0] == kCtrlZ);
}

std::size_t read_text_line(TextFile& f, char* dest, std::size_t size) {
  if (size < 2) {
    if (size == 1) dest[0] = 0;
    return 0;
  }
  std::size_t n = 0;
  if (f.mode == TextMode::input && !f.ended) {
    for (;;) {
      if (!refill_if_used_up(f)) break;
      char c = static_cast<char>(f.buffer[f.pos++]);
      if (c == '\n') {
        dest[n] = 0;
        return n;
      }
      if (c == '\r') continue;
      if (c == kCtrlZ) break;
      dest[n++] = c;
      if (n == size - 1) {
        // The line end right after a full destination belongs to this line;
        // left behind it would read as an extra empty line.
        for (;;) {
          if (!refill_if_used_up(f)) break;
          char next = static_cast<char>(f.buffer[f.pos]);
          if (next == '\r') { ++f.pos; continue; }
          if (next == '\n') ++f.pos;
          break;
        }
        dest[n] = 0;
        return n;
      }
    }
    // Whatever follows the end mark is not text (editors padded the last block).
    f.ended = true;
  }
  if (n == 0) dest[n++] = kCtrlZ;
  dest[n] = 0;
  return n;
}

}  // namespace support
