// The base lock: the host's "LOCKED" field in record 0, the 2-second waits,
// the take-over of a lock held too long, and our fcntl lock on the field's
// bytes so our own nodes queue instead of racing between test and take.
#include "msgbase/lock.h"

#include <cstdint>
#include <limits>

#include "msgbase/reader.h"
#include "platform/range_lock.h"
#include "support/dates.h"
#include "support/files.h"
#include "terminal/output.h"

namespace msgbase {

namespace {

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
  // index, so appending never hides an existing message.  Worked out in 64
  // bits: a damaged low number near either end of the 32-bit range must not
  // wrap into some other message number.
  std::int64_t number = std::int64_t{r.high} + 1;
  std::int64_t low = r.low == 0 ? number : r.low;
  std::uint32_t entries = whole_records(r.index_file);
  std::int64_t position = number - low;
  if (position < 0 || position > 0xFFFF ||
      (position < entries && read_index_entry(static_cast<std::uint16_t>(position)) != 0)) {
    number = low + entries;
    position = entries;
  }
  std::uint32_t records = whole_records(r.msg_file);
  if (records == 0) records = 1;  // record 0 is the base header
  // No room in the 16-bit index or record numbers, or a number that is no
  // message number at all: the base takes no more messages.
  if (position > 0xFFFF || records + records_needed > kMaxRecords || number < 1 ||
      number > std::numeric_limits<std::int32_t>::max()) {
    release_range(r);
    return false;
  }

  r.base.set_lock_text(true);
  r.high = static_cast<std::int32_t>(number);
  r.low = static_cast<std::int32_t>(low);
  r.base.set_high(r.high);
  r.header.set_number(r.high);
  r.base.set_active_count(r.base.active_count() + 1);
  r.base.set_low(r.low);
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
