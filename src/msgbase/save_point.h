// Where a save goes, worked out under the lock from the bytes on disk: the
// number after the one the base header holds, the index entries the writer
// relies on checked before they are trusted, and what a save that died
// holding the lock left behind.
#pragma once

#include <cstdint>
#include <vector>

#include "msgbase/format.h"

namespace msgbase {

struct SavePoint {
  std::int32_t number = 0;         // the new message's number
  std::int32_t low = 0;            // the base's low number once it is in
  std::uint32_t position = 0;      // its index entry (number - low)
  std::uint32_t records = 0;       // where its header goes: the end of the file, or
                                   // of the indexed messages when a dead save's are cut off
  std::uint32_t file_records = 0;  // whole records in the file as found
  std::uint32_t index_entries = 0; // whole entries in the index as found
  // The high number was taken by a save that died before it wrote the
  // index entry: the number stays used, and leaves the active count.
  bool dead_number = false;
  // Index entries that point past the end of the file, at the base header,
  // or at a record that is not the header of their number: blanked before
  // the save, or pointed at the header of their number when a bounded walk
  // of the chain past the indexed messages finds it whole and active.
  // Ascending positions.
  std::vector<std::uint32_t> damaged;   // blanked
  std::vector<std::uint32_t> repaired;  // pointed at their header again
  // Blanked entries that named a live message of a number given out: the
  // active count loses them.
  std::int32_t lost_live = 0;
  std::uint32_t mended_from = 0;         // the first position of mended_run
  std::vector<std::uint8_t> mended_run;  // the index from the first to the last of them, mended
};

enum class SavePointResult {
  kFound,
  kFull,              // no index position or record numbers left for the message
  kNeedsRenumbering,  // the header's numbers, or the new number, leave 0 .. 2^24
  kReadFailed,        // the index could not be read
};

// `base` is record 0 as read; `taken_over` says its lock field was held by
// another writer when this one took it (a save that died, or one that took
// too long).  The new number is the header's high number + 1, moved past
// only index entries that name a whole message of that number.  Records
// that a dead holder left past the last indexed message (at most one
// message's worth) are given back: the new message goes in their place.
SavePointResult find_save_point(const MsgBaseHeader& base, bool taken_over, unsigned records_needed, SavePoint& out);

// Writes the mended entries (one write from the first to the last) and
// cuts the file back to `records`; false when a write failed.
bool mend_before_save(const SavePoint& p);

}  // namespace msgbase
