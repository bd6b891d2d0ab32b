// copy_file and move_file over the DOS file layer.
#include "session/filecopy.h"

#include <cstdint>

#include "session/log.h"
#include "support/files.h"
#include "support/memory.h"
#include <string>

namespace session {

namespace {

constexpr std::uint32_t kCopyBuffer = 32768;
constexpr std::uint32_t kMemoryReserve = 2048;

// The first byte read and written back in place: the file's date and time
// become the current ones, as DOS gives a file that is written to.
void touch_first_byte(std::string_view name) {
  int h = support::file_open(name, support::kModeReadWrite);
  if (h < 0) return;
  std::uint8_t b = 0;
  if (support::file_read(h, &b, 1) == 1) {
    support::file_seek(h, 0, support::kSeekStart);
    support::file_write(h, &b, 1);
  }
  support::file_close(h);
}

}  // namespace

bool copy_file(std::string_view source_in, std::string_view destination_in) {
  // Whole names: a cut one would copy into another file.
  const std::string source(source_in);
  const std::string destination(destination_in);
  int in = support::file_open(source, support::kModeRead);
  if (in < 0) return false;
  int out = support::file_create(destination);
  if (out < 0) {
    support::file_close(in);
    return false;
  }
  std::uint32_t largest = support::largest_free_block();
  std::uint32_t size = kCopyBuffer;
  if (largest < kMemoryReserve + 1) size = 0;
  else if (largest - kMemoryReserve < size) size = largest - kMemoryReserve;
  if (size < 1) {
    show_and_log("Can't allocate COPY_FILE buffer!", true);
    support::file_close(in);
    support::file_close(out);
    return false;
  }
  void* buf = nullptr;
  support::dos_getmem(buf, static_cast<std::uint16_t>(size));
  const int want = static_cast<int>(size);
  int got = 0;
  bool short_write = false;
  // Ends with the first read shorter than a buffer, or the first failed write.
  do {
    got = support::file_read(in, buf, want);
    if (got < 0) got = 0;
    if (got > 0) {
      support::file_write(out, buf, got);
      short_write = support::write_failed();
    }
  } while (got == want && !short_write);
  support::release_block(buf);
  support::file_close(in);
  support::file_close(out);
  if (short_write) {
    support::file_delete(destination);
    show_and_log("Sorry, no disk space for " + destination, true);
    return false;
  }
  return true;
}

bool move_file(std::string_view source, std::string_view destination) {
  if (support::file_rename(source, destination) == 0) {
    touch_first_byte(destination);
    return true;
  }
  if (!support::file_exists(source)) return false;
  if (!copy_file(source, destination)) return false;
  support::file_delete(source);
  return true;
}

}  // namespace session
