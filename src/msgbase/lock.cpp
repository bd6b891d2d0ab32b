// The base lock: the host's "LOCKED" field in record 0, the 2-second waits,
// the take-over of a lock held too long, and our fcntl lock on the field's
// bytes so our own nodes queue instead of racing between test and take.
#include "msgbase/lock.h"

#include <algorithm>
#include <cstdint>

#include "msgbase/hooks.h"
#include "msgbase/reader.h"
#include "msgbase/save_point.h"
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
// it only while they save, but one on a machine cut off from a network volume
// keeps it until the volume gives up on that machine, so the caller is told
// of the wait as the field's waits tell.  False when the caller went before
// it was ours.
bool take_range(MsgReader& r, BaseWait& wait) {
  std::int64_t told_at = platform::clock().elapsed_ms();
  while (platform::try_lock_range(r.msg_file.handle, kLockOffset, kLockLength) == platform::RangeTry::kHeld) {
    if (!wait.wait(kRangeWaitMs)) return false;
    const std::int64_t now = platform::clock().elapsed_ms();
    if (now - told_at >= kBusyWaitMs && !wait.caller_gone()) {
      if (msgbase_hooks().base_busy) msgbase_hooks().base_busy();
      told_at = now;
    }
  }
  return true;
}

// Record 0 needs no sync of its own: only the message before its index entry
// must reach the disk in order (the writer syncs those two).
bool write_base_record(const MsgBaseHeader& h) {
  MsgReader& r = msg_reader();
  return support::bfile_write_run(r.msg_file, 0, h.bytes.data(), 1);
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

  const bool taken_over = r.base.locked();
  SavePoint point;
  switch (find_save_point(r.base, taken_over, records_needed, point)) {
    case SavePointResult::kFound: break;
    case SavePointResult::kFull: release_range(r); return LockResult::kFull;
    case SavePointResult::kNeedsRenumbering: release_range(r); return LockResult::kNeedsRenumbering;
    case SavePointResult::kReadFailed: release_range(r); return LockResult::kWriteFailed;
  }

  plan = SavePlan{};
  // A failed save puts record 0 back as it found it; a lock taken over stays
  // held, so the next writer mends what the dead save left, as this one would
  // have.
  plan.before = r.base;
  if (!taken_over) plan.before.set_lock_text(false);
  std::int32_t count = r.base.active_count();
  if (point.dead_number && count > 0) --count;
  count = std::max(0, count - point.lost_live);
  plan.records = point.records;
  plan.index_entries = point.index_entries;
  plan.position = static_cast<std::uint16_t>(point.position);
  plan.number = point.number;
  plan.damaged_entries = static_cast<int>(point.damaged.size());
  plan.repaired_entries = static_cast<int>(point.repaired.size());
  if (!point.mended_run.empty()) plan.first_damaged = point.low + static_cast<std::int32_t>(point.mended_from);
  plan.after = plan.before;
  plan.after.set_lock_text(false);
  plan.after.set_high(plan.number);
  plan.after.set_low(point.low);
  plan.after.set_active_count(count + 1);

  // Write 1: the lock with the new numbers; then the index and the file put
  // right where they must not be trusted.
  MsgBaseHeader taken = plan.after;
  taken.set_lock_text(true);
  if (!write_base_record(taken) || !mend_before_save(point)) {
    restore_base(plan);
    release_range(r);
    return LockResult::kWriteFailed;
  }
  r.base = taken;
  if (taken_over && msgbase_hooks().lock_taken_over) msgbase_hooks().lock_taken_over();
  r.high = plan.number;
  r.low = point.low;
  r.header.set_number(plan.number);
  r.header_record = static_cast<std::uint16_t>(plan.records);
  return LockResult::kTaken;
}

bool unlock_base(const SavePlan& plan) {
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

bool try_release_base() { return try_reopen_message_file(); }

}  // namespace msgbase
