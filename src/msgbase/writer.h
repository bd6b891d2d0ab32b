// The writing side of the message base: save_message appends the composed
// message under the base lock, numbers it, writes its index entry and reports
// it (hooks.h).
#pragma once

#include <cstdint>

#include "msgbase/format.h"

namespace msgbase {

// save_message's answer when the message could not go in: the base is as it
// was, the failure was reported (hooks.h), and the caller's lines are
// untouched (the editor offers the save again).
inline constexpr std::int32_t kSaveFailed = -1;
enum class SaveFailure {
  kBaseFull,          // no record number or index position left
  kNeedsRenumbering,  // the base's numbers leave 0 .. 2^24, or the new one would
  kWriteFailed,
  kCallerGone,        // another node held the base and the caller hung up meanwhile
};

// save_message's answer when the write that puts the message in (its index
// entry) or the lock's release failed and so did the undo after it: whether
// the base holds the message is not known (a network volume that lost our
// lock may still make a write it refused).  The caller was told so (hooks.h), the
// lines are untouched, and the base was put back as far as it went;
// save_check.h tells, once the base can be read, under
// doubtful_save_number().
inline constexpr std::int32_t kSaveInDoubt = -2;
std::int32_t doubtful_save_number();

// What a save says as it goes (the mail entry's reports); an empty one says
// nothing.
struct SaveReports {
  // Index entries that named no header of their number (or a record past
  // the end of the file): how many the save blanked, how many it pointed at
  // their message again, and the number the first of them stood for.  Said
  // once, when the base is free again.
  void (*index_damaged)(std::int32_t first_number, int cleared, int repaired) = nullptr;
  // A save that did not go in; the base is as it was.
  void (*failed)(SaveFailure why) = nullptr;
  // A save that may or may not have gone in, under `number` (kSaveInDoubt).
  void (*in_doubt)(std::int32_t number) = nullptr;
  // The message saved under `number`, once the base is free again.
  void (*saved)(std::int32_t number) = nullptr;
};

// Appends the draft (its header, its lines[1..count]) to the open base; the
// base's header buffer holds it afterwards.  A message of one empty line is
// never saved.  Returns the new number, 0 when there was nothing to save,
// kSaveFailed or kSaveInDoubt.  Whatever write fails, or wherever the process
// dies, the base afterwards holds the whole message with its index entry or
// is as it was (see lock.h for the order of the writes).
std::int32_t save_message(const Draft& draft, const SaveReports& reports);

// The tear line and the via line: "\xFE Via " + program + " " + release + " " + tagline.
inline constexpr const char* kToolkitRelease = "3.4";

}  // namespace msgbase
