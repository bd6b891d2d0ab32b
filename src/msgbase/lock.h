// The base lock every node of the host respects: the "LOCKED" field of the
// base header, with the waits and the take-over of a lock held too long.  Our
// own nodes also hold an fcntl lock on the field's bytes from the test of the
// field until it is released, so two of them never both take the base.
//
// A save is four writes, in the host's own order: the number is taken with
// the lock, so a save that dies leaves its number used, never free for
// another message, whichever node (ours or the host's) saves next.
//   1. record 0: the lock field "LOCKED", the new high number (and low, in an
//      empty base), the active count + 1;
//   2. the message (header and text blocks) at the end of the file;
//   3. its index entry: from here the message is in;
//   4. record 0 with the lock field free.
// Killed after 1, the number has no index entry, which every reader skips;
// after 2, the message's records lie past the last indexed one, where no
// reader looks; after 3, only the lock field is left.  The writer that takes
// over the lock of a dead save puts it right before its own (save_point.h):
// the dead save's number leaves the active count when it never got its
// index entry, and its records are cut off the file, the new message taking
// their place.
#pragma once

#include <cstdint>

#include "msgbase/format.h"

namespace msgbase {

// What lock_base worked out for one save, and what a failed save puts back.
struct SavePlan {
  MsgBaseHeader before;             // record 0 as found; the lock field free unless it was taken over
  MsgBaseHeader after;              // record 0 once the message is in, lock field free
  std::uint32_t records = 0;        // whole records before the save: the new header's record
  std::uint32_t index_entries = 0;  // whole index entries before the save
  std::uint16_t position = 0;       // the new message's index entry
  std::int32_t number = 0;
  // Index entries found damaged: blanked, or pointed at the header of their
  // number again (reported once the base is free).
  int damaged_entries = 0;
  int repaired_entries = 0;
  std::int32_t first_damaged = 0;   // the number the first of them stood for
};

enum class LockResult {
  kTaken,             // write 1 done; the plan is filled in
  kFull,              // no room for the message: nothing written, nothing held
  kNeedsRenumbering,  // the numbers leave what the format holds: nothing written
  kWriteFailed,       // write 1 or the mending before the save failed (reported
                      // by the file layer): record 0 put back (see restore_base)
  kCallerGone,        // the base was held by another node and the caller has gone
                      // (support::caller_gone): nothing written, nothing held
};

// Takes the base and gives the new message its number (in the plan and in
// msg_reader().header; msg_reader().header_record is the record it goes to).
// kFull when the message file cannot take `records_needed` more records or
// the index has no position for the number; kNeedsRenumbering when the base
// header's high or low number is no whole number from 0 to 2^24, low lies
// above high + 1, or the new number would pass 2^24.
//
// While another node holds the base it waits, 2 seconds between tests of the
// field, until the retry count allows a take-over; a hang-up ends the waits
// within a moment (a few quick re-tests, in case the other node
// was only saving), with kCallerGone, and a caller who has gone never takes
// a held base over.
LockResult lock_base(unsigned records_needed, SavePlan& plan);
// Write 4: the lock field free.  False when it failed.
bool unlock_base(const SavePlan& plan);
// Record 0 as it was before the save (for a failed save): the lock field
// free, or held when it was taken over from a save that died.
bool restore_base(const SavePlan& plan);
// Reopens the message file, which drops the fcntl lock: false, the file left
// closed, when it cannot be opened again (a volume gone), instead of the
// fatal road, so the caller can still be told what became of the message.
bool try_release_base();

// The lock field's bytes in the message file.
inline constexpr long kLockOffset = 16;
inline constexpr long kLockLength = 6;

}  // namespace msgbase
