// BufferedFile: a file of fixed-size records read and written through one
// memory buffer (at most 65,024 bytes) with read-ahead in both directions.
// After a backward seek the buffer is filled from a quarter of its capacity
// behind the wanted record; when the seek only stepped back past the start
// of the records just held (a walk toward the start of the file), it is
// filled with the records right before them instead, so a backward walk
// reads every record once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/shortstr.h"

namespace support {

struct BufferedFile {
  std::string name;  // as given to bfile_open (the file layer keeps what it needs)
  std::int16_t handle = -1;
  std::uint16_t capacity = 0;      // records the buffer holds
  std::uint16_t record_size = 0;
  std::uint16_t buffer_bytes = 0;  // capacity * record_size
  std::uint8_t* buffer = nullptr;  // null when closed or the open failed
  std::uint16_t base = 0;          // file record number of the buffer's first record
  std::uint16_t index = 0;         // current record = base + index
  std::uint16_t count = 0;         // valid records in the buffer
  bool dirty = false;              // written records not yet on disk
  bool backward = true;            // last repositioning went before the buffer
  std::uint16_t left_base = 0;     // where the buffer began before that backward move
  bool read_only = false;          // opened with access mode 0

  BufferedFile() = default;
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;
  // Frees the buffer only: nothing is written on the way out (a fatal exit
  // must not write back), so owners call bfile_close.
  ~BufferedFile();
};

inline constexpr std::uint16_t kBfileMaxBuffer = 0xFE00;

// Opens through file_open and sets up the buffer; bfile_status() = open failed.
// The capacity is cut to 65024 div record_size (a record size of 0 fails).
void bfile_open(BufferedFile& f, std::string_view name, std::uint16_t wanted_capacity,
                std::uint16_t record_size, int mode);
void bfile_open_update(BufferedFile& f, std::string_view name, std::uint16_t wanted_capacity,
                       std::uint16_t record_size);
void bfile_seek(BufferedFile& f, std::uint16_t record);
// The current record becomes the one after the file's last whole record.
void bfile_seek_end(BufferedFile& f);
std::uint16_t bfile_position(const BufferedFile& f);
// Copies the current record and advances; bfile_status() = no record there.
void bfile_read(BufferedFile& f, void* dest);
// Copies a record into the current position and advances.
void bfile_write(BufferedFile& f, const void* src);
// Writes pending records, empties the buffer, keeps the current record number.
void bfile_flush(BufferedFile& f);
// Writes `count` records from `src` straight to the file at `record`, past
// the buffer (which is emptied first); true when every byte was written.
bool bfile_write_run(BufferedFile& f, std::uint32_t record, const void* src, std::size_t count);
// Cuts the file to `records` whole records (the buffer emptied first); true
// when done.
bool bfile_truncate(BufferedFile& f, std::uint32_t records);
// Waits until the file's writes are on disk; true when the system took them.
bool bfile_sync(BufferedFile& f);
// Flush, close, free the buffer; nothing when already closed.  Returns 0.
int bfile_close(BufferedFile& f);
// True when the last open failed, read found no record, or write/flush fell short.
bool bfile_status();
void reset_bfile_status();  // the status of no call yet

}  // namespace support
