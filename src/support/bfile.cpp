// BufferedFile: fixed-size records through one buffer, with a quarter buffer
// of read-ahead behind the wanted record after a backward seek (or the
// records right before the ones held, for a step back past them).
#include "support/bfile.h"

#include <algorithm>
#include <cstring>

#include "support/files.h"
#include "support/memory.h"

namespace support {

namespace {

// What the last record call left: true after a failure or at the end.
struct BfileState {
  bool status = false;
};
BfileState g_bfile;

void release(BufferedFile& f) {
  void* p = f.buffer;
  release_block(p);
  f.buffer = nullptr;
}

void read_buffer(BufferedFile& f, std::uint16_t records) {
  int n = file_read(f.handle, f.buffer, records * f.record_size);
  // A trailing partial record is never handed out.
  f.count = n > 0 ? static_cast<std::uint16_t>(n / f.record_size) : 0;
}

// Brings the current record into the buffer; true when there is none.
bool fill(BufferedFile& f) {
  if (f.index < f.count) return false;
  if (f.backward && f.count == 0) {
    std::uint16_t r = f.base;
    std::uint16_t q = static_cast<std::uint16_t>(f.capacity / 4);
    std::uint16_t from = r > q ? static_cast<std::uint16_t>(r - q) : 0;
    std::uint16_t records = f.capacity;
    if (f.left_base > r && f.left_base - r <= f.capacity) {
      // A step back past the records held before: the ones just before them.
      from = f.left_base > f.capacity ? static_cast<std::uint16_t>(f.left_base - f.capacity) : 0;
      records = static_cast<std::uint16_t>(f.left_base - from);
    }
    bfile_seek(f, from);
    f.index = 0;
    read_buffer(f, records);
    bfile_seek(f, r);
  } else {
    if (f.dirty) bfile_flush(f);
    f.base = static_cast<std::uint16_t>(f.base + f.count);
    f.index = 0;
    read_buffer(f, f.capacity);
  }
  return f.index >= f.count;
}

}  // namespace

BufferedFile::~BufferedFile() {
  release(*this);
  if (handle >= 0) file_close(handle);
}

void bfile_open(BufferedFile& f, std::string_view name, std::uint16_t wanted_capacity,
                std::uint16_t record_size, int mode) {
  // Reopening an open file would lose its buffer and handle.
  if (f.buffer) bfile_close(f);
  f.name = std::string(name);
  f.handle = static_cast<std::int16_t>(file_open(name, mode));
  f.read_only = mode == kModeRead;
  if (record_size == 0 && f.handle >= 0) {
    file_close(f.handle);
    f.handle = -1;
  }
  f.record_size = record_size;
  std::uint16_t most = record_size ? static_cast<std::uint16_t>(kBfileMaxBuffer / record_size) : 0;
  // A capacity of 0 would leave no room for the record a write copies in.
  f.capacity = std::max<std::uint16_t>(1, std::min(wanted_capacity, most));
  if (record_size == 0) f.capacity = 0;
  f.buffer_bytes = static_cast<std::uint16_t>(f.capacity * record_size);
  f.base = f.index = f.count = f.left_base = 0;
  f.dirty = false;
  f.backward = true;
  g_bfile.status = f.handle == -1;
  f.buffer = nullptr;
  if (f.handle != -1) {
    void* p = nullptr;
    dos_getmem(p, f.buffer_bytes);
    f.buffer = static_cast<std::uint8_t*>(p);
  }
}

void bfile_open_update(BufferedFile& f, std::string_view name, std::uint16_t wanted_capacity,
                       std::uint16_t record_size) {
  bfile_open(f, name, wanted_capacity, record_size, kModeReadWrite);
}

void bfile_seek(BufferedFile& f, std::uint16_t r) {
  if (f.base <= r && static_cast<std::uint32_t>(r) <= static_cast<std::uint32_t>(f.base) + f.count) {
    f.index = static_cast<std::uint16_t>(r - f.base);
    return;
  }
  if (f.dirty) bfile_flush(f);
  f.backward = r < f.base;
  f.left_base = f.base;
  f.base = r;
  f.index = f.count = 0;
  file_seek_record(f.handle, r, f.record_size, kSeekStart);
}

void bfile_seek_end(BufferedFile& f) {
  if (f.dirty) bfile_flush(f);
  file_seek(f.handle, 0, kSeekEnd);
  std::int32_t size = file_position();
  f.base = (size > 0 && f.record_size) ? static_cast<std::uint16_t>(size / f.record_size) : 0;
  f.index = f.count = 0;
}

std::uint16_t bfile_position(const BufferedFile& f) {
  return static_cast<std::uint16_t>(f.base + f.index);
}

void bfile_read(BufferedFile& f, void* dest) {
  if (!f.buffer) {
    g_bfile.status = true;
    return;
  }
  bool none = fill(f);
  g_bfile.status = none;
  if (none) return;
  std::memcpy(dest, f.buffer + static_cast<std::size_t>(f.index) * f.record_size, f.record_size);
  ++f.index;
}

void bfile_write(BufferedFile& f, const void* src) {
  if (f.read_only || !f.buffer) {
    set_write_failed(true);
    g_bfile.status = true;
    return;
  }
  set_write_failed(false);
  if (f.dirty && f.index < f.capacity) {
    g_bfile.status = false;
  } else {
    // Also turns a buffer of records read from disk into an empty write
    // buffer starting at the current record.
    bfile_flush(f);
  }
  std::memcpy(f.buffer + static_cast<std::size_t>(f.index) * f.record_size, src, f.record_size);
  ++f.index;
  if (f.count < f.index) f.count = f.index;
  f.dirty = true;
}

void bfile_flush(BufferedFile& f) {
  if (f.dirty) {
    file_seek_record(f.handle, f.base, f.record_size, kSeekStart);
    file_write(f.handle, f.buffer, f.record_size * f.count);
    f.dirty = false;
    g_bfile.status = write_failed();
  } else {
    g_bfile.status = false;
  }
  f.base = static_cast<std::uint16_t>(f.base + f.index);
  f.index = f.count = 0;
  file_seek_record(f.handle, f.base, f.record_size, kSeekStart);
}

namespace {

// Pending records out, nothing held: the next read comes from disk.
bool empty_buffer(BufferedFile& f) {
  if (!f.buffer || f.read_only) return false;
  bool ok = true;
  if (f.dirty) {
    bfile_flush(f);
    ok = !g_bfile.status;
  }
  f.index = f.count = 0;
  return ok;
}

}  // namespace

bool bfile_write_run(BufferedFile& f, std::uint32_t record, const void* src, std::size_t count) {
  if (!empty_buffer(f)) return false;
  std::int64_t at = std::int64_t{record} * f.record_size;
  std::int64_t bytes = static_cast<std::int64_t>(count) * f.record_size;
  if (at > 0x7FFFFFFF || bytes > 0x7FFFFFFF) return false;
  file_seek(f.handle, static_cast<std::int32_t>(at), kSeekStart);
  if (file_position() != at) return false;
  file_write(f.handle, src, static_cast<int>(bytes));
  bool ok = !write_failed();
  // The buffer stands at the first record after the run (or at the run's
  // start when it did not fit 16 bits).
  f.base = static_cast<std::uint16_t>(record + count <= 0xFFFF ? record + count : record);
  f.index = f.count = 0;
  file_seek_record(f.handle, f.base, f.record_size, kSeekStart);
  g_bfile.status = !ok;
  return ok;
}

bool bfile_truncate(BufferedFile& f, std::uint32_t records) {
  if (!empty_buffer(f)) return false;
  bool ok = file_truncate(f.handle, std::int64_t{records} * f.record_size);
  f.base = static_cast<std::uint16_t>(records <= 0xFFFF ? records : 0xFFFF);
  f.index = f.count = 0;
  file_seek_record(f.handle, f.base, f.record_size, kSeekStart);
  return ok;
}

bool bfile_sync(BufferedFile& f) {
  if (!empty_buffer(f)) return false;
  return file_sync(f.handle);
}

int bfile_close(BufferedFile& f) {
  if (!f.buffer) return 0;
  if (f.handle != -1) {
    bfile_flush(f);
    file_close(f.handle);
    f.handle = -1;
  }
  release(f);
  return 0;
}

bool bfile_status() { return g_bfile.status; }
void reset_bfile_status() { g_bfile = BfileState{}; }

}  // namespace support
