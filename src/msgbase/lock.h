// The base lock every node of the host respects: the "LOCKED" field of the
// base header, with the waits and the take-over of a lock held too long.  Our
// own nodes also hold an fcntl lock on the field's bytes from the test of the
// field until it is released, so two of them never both take the base.
//
// A save is four writes, ordered so that the last one commits and a kill or a
// failed write between them never leaves a damaged base:
//   1. record 0 with the lock field "LOCKED", the numbers unchanged;
//   2. the message (header and text blocks) past the file's last record;
//   3. its index entry;
//   4. record 0 with the new high and low numbers and active count, lock free.
// Killed after 1, the lock is left (the next writer takes it over after its
// waits); after 2, unreferenced records past the end; after 3, a whole message
// that the base header does not count yet, which the next save counts.
#pragma once

#include <cstdint>

#include "msgbase/format.h"

namespace msgbase {

// What lock_base worked out for one save, and what a failed save puts back.
struct SavePlan {
  MsgBaseHeader before;              // record 0 as read, lock field free
  MsgBaseHeader after;               // record 0 once the message is in, lock field free
  std::uint32_t records = 0;         // whole records before the save (at least 1)
  std::uint32_t first_record = 0;    // the new header's record (past a blank gap, see below)
  std::uint32_t index_entries = 0;   // whole index entries before the save
  std::uint16_t position = 0;        // the new message's index entry
  std::int32_t number = 0;
};

enum class LockResult {
  kTaken,        // write 1 done; the plan is filled in
  kFull,         // no room for the message: nothing written, nothing held
  kWriteFailed,  // write 1 failed (reported by the file layer): nothing held
  kCallerGone,   // the base was held by another node and the caller has gone
                 // (support::caller_gone): nothing written, nothing held
};

// Takes the base and gives the new message its number (in the plan and in
// msg_reader().header; msg_reader().header_record is the record it goes to).
// kFull when the message file cannot take `records_needed` more records, the
// index has no room for the number, or the number would leave the positive
// 32-bit range (a damaged low or high number).
//
// While another node holds the base it waits, 2 seconds between tests of the
// field, until the retry count allows a take-over; a hang-up ends the waits
// within a moment (a few quick re-tests, in case the other node
// was only saving), with kCallerGone, and a caller who has gone never takes
// a held base over.
//
// A message file cut short while its index still points past its end (a
// restored or damaged base) is appended past the last message the index
// names, the gap filled with blank records, so no old entry points into the
// new message.  Whole messages a killed save left past the base header's high
// number keep their numbers and are counted.
LockResult lock_base(unsigned records_needed, SavePlan& plan);
// Write 4: the new numbers with the lock field free.  False when it failed.
bool commit_base(const SavePlan& plan);
// Record 0 as it was before the save, lock field free (for a failed save).
bool restore_base(const SavePlan& plan);
// Reopens the message file, which drops the fcntl lock.
void release_base();

// The lock field's bytes in the message file.
inline constexpr long kLockOffset = 16;
inline constexpr long kLockLength = 6;

}  // namespace msgbase
