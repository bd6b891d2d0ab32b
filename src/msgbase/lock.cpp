// The base lock: the host's "LOCKED" field in record 0, the 2-second waits,
// the take-over of a lock held too long, and our fcntl lock on the field's
// bytes so our own nodes queue instead of racing between test and take.
#include "msgbase/lock.h"

#include "msgbase/reader.h"
#include "platform/range_lock.h"
#include "support/dates.h"
#include "support/files.h"
#include "terminal/output.h"

namespace msgbase {

namespace {


// Whole records in the file, counted in 32 bits (a 16-bit record number
// wraps at 65,536).  The flush puts the file position back where the buffer
// expects it.
std::uint32_t file_records(support::BufferedFile& f) {
  support::bfile_flush(f);
  support::file_seek(f.handle, 0, support::kSeekEnd);
  std::int32_t size = support::file_position();
  support::bfile_flush(f);
  return size < 0 ? 0 : static_cast<std::uint32_t>(size) / f.record_size;
}

void release_range(MsgReader& r) { platform::unlock_range(r.msg_file.handle, kLockOffset, kLockLength); }

}  // namespace

bool lock_base(unsigned records_needed) {
  MsgReader& r = msg_reader();
  unsigned retries = 0;
  for (;;) {
    reopen_message_file();
    // Held from the test of the field until the field is released; a node
    // that dies drops it.  A file system without locks leaves only the field.
    platform::lock_range(r.msg_file.handle, kLockOffset, kLockLength);
    support::bfile_flush(r.msg_file);
    support::bfile_seek(r.msg_file, 0);
    support::bfile_read(r.msg_file, r.base.bytes.data());
    if (support::bfile_status()) r.base.fill(0);  // no base header yet: an empty base
    r.high = r.base.high();
    r.low = r.base.low();
    if (!r.base.locked() || retries >= r.net_retries) break;
    release_range(r);
    terminal::display_macros_line("Network Delay - Message File Busy");
    support::sleep_ms(2000);
    ++retries;
  }

  // The new number, unless the index already holds a message there (a base
  // header whose high number fell behind): then the first number past the
  // index, so appending never hides an existing message.
  std::int32_t number = r.high + 1;
  std::int32_t low = r.low == 0 ? number : r.low;
  std::uint32_t entries = file_records(r.index_file);
  std::int64_t position = static_cast<std::int64_t>(number) - low;
  if (position < 0 || position > 0xFFFF ||
      (position < static_cast<std::int64_t>(entries) &&
       read_index_entry(static_cast<std::uint16_t>(position)) != 0)) {
    number = low + static_cast<std::int32_t>(entries);
    position = entries;
  }
  std::uint32_t records = file_records(r.msg_file);
  if (records == 0) records = 1;  // record 0 is the base header
  if (position > 0xFFFF || records + records_needed > kMaxRecords) {
    release_range(r);
    return false;
  }

  r.base.set_lock_text(true);
  r.high = number;
  r.low = low;
  r.base.set_high(number);
  r.header.set_number(number);
  r.base.set_active_count(r.base.active_count() + 1);
  r.base.set_low(low);
  r.header_record = static_cast<std::uint16_t>(records);
  support::bfile_flush(r.msg_file);
  support::bfile_seek(r.msg_file, 0);
  support::bfile_write(r.msg_file, r.base.bytes.data());
  support::bfile_flush(r.msg_file);
  return true;
}

void unlock_base() {
  MsgReader& r = msg_reader();
  support::bfile_flush(r.index_file);
  r.base.set_lock_text(false);
  support::bfile_flush(r.msg_file);
  support::bfile_seek(r.msg_file, 0);
  support::bfile_write(r.msg_file, r.base.bytes.data());
  support::bfile_flush(r.msg_file);
  // Closing the message file drops our fcntl lock, after the field is free.
  reopen_message_file();
}

}  // namespace msgbase
