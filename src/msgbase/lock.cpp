// The base lock: the host's "LOCKED" field in record 0, the 2-second waits,
// the take-over of a lock held too long, and our fcntl lock on the field's
// bytes so our own nodes queue instead of racing between test and take.
#include "msgbase/lock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "msgbase/hooks.h"
#include "msgbase/reader.h"
#include "platform/clock.h"
#include "platform/range_lock.h"
#include "support/bfile.h"
#include "support/caller_gone.h"
#include "support/files.h"

namespace msgbase {

namespace {

void release_range(MsgReader& r) { platform::unlock_range(r.msg_file.handle, kLockOffset, kLockLength); }

constexpr int kBusyWaitMs = 2000;  // between two tests of a held lock field
constexpr int kRangeWaitMs = 20;   // between two tries for our own nodes' lock
// Once the caller has gone the base is still tried for a moment, as often as
// this: another node's save holds it for milliseconds, and the host gives the
// door a few seconds to write the caller's records back.
constexpr int kGoneGraceMs = 300;
constexpr int kGoneRetestMs = 50;

// The waits of one lock_base: as long as they take while the caller is
// there, cut short by a hang-up, and after it only the grace.
class BaseWait {
 public:
  bool caller_gone() {
    if (gone_at_ < 0 && support::caller_gone()) gone_at_ = platform::clock().elapsed_ms();
    return gone_at_ >= 0;
  }
  // Waits `ms`, or less when the caller goes meanwhile or has gone (then
  // within the grace); false when the grace is over: no more tries.
  bool wait(int ms) {
    if (!caller_gone()) {
      if (!support::wait_unless_caller_gone(ms)) caller_gone();
      return true;
    }
    const std::int64_t left = gone_at_ + kGoneGraceMs - platform::clock().elapsed_ms();
    if (left <= 0) return false;
    platform::clock().idle(static_cast<int>(std::min<std::int64_t>(left, ms)));
    return true;
  }

 private:
  std::int64_t gone_at_ = -1;
};

// Our own nodes' lock on the field's bytes, tried until it is ours: they hold
// it only while they save.  False when the caller went before it was.
bool take_range(MsgReader& r, BaseWait& wait) {
  while (platform::try_lock_range(r.msg_file.handle, kLockOffset, kLockLength) == platform::RangeTry::kHeld)
    if (!wait.wait(kRangeWaitMs)) return false;
  return true;
}

// Record 0 needs no sync of its own: only the message before its index entry
// must reach the disk in order (the writer syncs those two).
bool write_base_record(const MsgBaseHeader& h) {
  MsgReader& r = msg_reader();
  return support::bfile_write_run(r.msg_file, 0, h.bytes.data(), 1);
}

// The header at `record` when it is message `number`; false past the end of
// the file or when it holds another number.
bool header_is(std::uint32_t record, std::int64_t number, MsgHeader& h) {
  MsgReader& r = msg_reader();
  if (record > 0xFFFF) return false;
  support::bfile_seek(r.msg_file, static_cast<std::uint16_t>(record));
  support::bfile_read(r.msg_file, h.bytes.data());
  return !support::bfile_status() && h.number() == number;
}

// The first record past the last message the index names: the whole message
// when its header is there, else the record after the missing header.
std::uint32_t end_of_indexed(std::int64_t low, std::uint32_t entries) {
  for (std::uint32_t pos = entries < 0x10000 ? entries : 0x10000; pos-- > 0;) {
    std::int32_t e = read_index_entry(static_cast<std::uint16_t>(pos));
    if (e == 0) continue;
    std::uint32_t record = static_cast<std::uint32_t>(std::abs(std::int64_t{e}) - 1);
    MsgHeader h;
    if (header_is(record, low + pos, h)) return record + 1 + static_cast<std::uint32_t>(text_blocks_for(h.block_count()));
    return record + 1;
  }
  return 0;
}

// Whole messages in the index from `position` on (left by a save that died
// before its last write).
std::int32_t uncounted(std::int64_t low, std::int64_t position, std::uint32_t entries) {
  std::int32_t n = 0;
  for (std::int64_t pos = position; pos < entries && pos <= 0xFFFF; ++pos) {
    std::int32_t e = read_index_entry(static_cast<std::uint16_t>(pos));
    MsgHeader h;
    if (e > 0 && header_is(static_cast<std::uint32_t>(e - 1), low + pos, h) && !h.killed()) ++n;
  }
  return n;
}

}  // namespace

LockResult lock_base(unsigned records_needed, SavePlan& plan) {
  MsgReader& r = msg_reader();
  unsigned retries = 0;
  BaseWait wait;
  for (;;) {
    reopen_message_file();
    // Held from the test of the field until the field is released; a node
    // that dies drops it.  A file system without locks leaves only the field.
    if (!take_range(r, wait)) return LockResult::kCallerGone;
    support::bfile_flush(r.msg_file);
    support::bfile_seek(r.msg_file, 0);
    support::bfile_read(r.msg_file, r.base.bytes.data());
    if (support::bfile_status()) r.base.fill(0);  // no base header yet: an empty base
    r.high = r.base.high();
    r.low = r.base.low();
    if (!r.base.locked() || retries >= r.net_retries) break;
    release_range(r);
    if (wait.caller_gone()) {
      // No one to tell, and no take-over for a caller who has gone.
      if (!wait.wait(kGoneRetestMs)) return LockResult::kCallerGone;
      continue;
    }
    if (msgbase_hooks().base_busy) msgbase_hooks().base_busy();
    wait.wait(kBusyWaitMs);
    if (!wait.caller_gone()) ++retries;
  }

  // The new number, unless the index already holds a message there (a base
  // header whose high number fell behind, or a save that died before its
  // last write): then the first number past the index, so appending never
  // hides an existing message.  Worked out in 64 bits: a damaged low number
  // near either end of the 32-bit range must not wrap into some other number.
  std::int64_t number = std::int64_t{r.high} + 1;
  std::int64_t low = r.low == 0 ? number : r.low;
  std::uint32_t entries = whole_records(r.index_file);
  std::int64_t position = number - low;
  std::int32_t extra = 0;
  if (position < 0 || position > 0xFFFF ||
      (position < entries && read_index_entry(static_cast<std::uint16_t>(position)) != 0)) {
    if (position >= 0) extra = uncounted(low, position, entries);
    number = low + entries;
    position = entries;
  }
  std::uint32_t records = whole_records(r.msg_file);
  if (records == 0) records = 1;  // record 0 is the base header
  std::uint32_t first = records;
  std::uint32_t indexed_end = end_of_indexed(low, entries);
  if (indexed_end > first) first = indexed_end;
  // No room in the 16-bit index or record numbers, or a number that is no
  // message number at all: the base takes no more messages.
  if (position > 0xFFFF || first + records_needed > kMaxRecords || number < 1 ||
      number > std::numeric_limits<std::int32_t>::max()) {
    release_range(r);
    return LockResult::kFull;
  }

  plan.before = r.base;
  plan.before.set_lock_text(false);
  plan.records = records;
  plan.first_record = first;
  plan.index_entries = entries;
  plan.position = static_cast<std::uint16_t>(position);
  plan.number = static_cast<std::int32_t>(number);
  plan.after = plan.before;
  plan.after.set_high(plan.number);
  plan.after.set_low(static_cast<std::int32_t>(low));
  plan.after.set_active_count(r.base.active_count() + 1 + extra);

  // Write 1: the lock only; the numbers change with the last write.
  r.base.set_lock_text(true);
  if (!write_base_record(r.base)) {
    restore_base(plan);
    release_range(r);
    return LockResult::kWriteFailed;
  }
  r.high = plan.number;
  r.low = static_cast<std::int32_t>(low);
  r.header.set_number(plan.number);
  r.header_record = static_cast<std::uint16_t>(first);
  return LockResult::kTaken;
}

bool commit_base(const SavePlan& plan) {
  MsgReader& r = msg_reader();
  if (!write_base_record(plan.after)) return false;
  r.base = plan.after;
  return true;
}

bool restore_base(const SavePlan& plan) {
  MsgReader& r = msg_reader();
  r.base = plan.before;
  r.high = plan.before.high();
  r.low = plan.before.low();
  return write_base_record(plan.before);
}

void release_base() {
  // Closing the message file drops our fcntl lock, after the field is free.
  reopen_message_file();
}

}  // namespace msgbase
