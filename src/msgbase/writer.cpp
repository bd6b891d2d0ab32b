// save_message: the composed message appended to the current base under the
// base lock, with its tear and via lines, its index entry and its log line.
#include "msgbase/writer.h"

#include <cstring>
#include <string>
#include <vector>

#include "msgbase/hooks.h"
#include "msgbase/lock.h"
#include "msgbase/reader.h"
#include "support/bfile.h"
#include "support/files.h"
#include "support/settings.h"
#include "support/strings.h"

namespace msgbase {

namespace {


// The text of the message in r.text; its length in blocks.
std::size_t build_text(MsgReader& r) {
  constexpr std::size_t cap = sizeof(r.text);
  std::size_t len = 0;
  const MsgLines& lines = msg_lines();
  for (int i = 1; i <= lines.count && i <= kMaxLines; ++i) {
    support::Str255 line = lines.line[i].view();
    if (!r.macros_allowed && msgbase_hooks().without_macros) line = msgbase_hooks().without_macros(line.view());
    if (!append_line(r.text, cap, len, line.view())) break;
  }
  if (!support::setting_on(support::Setting::novia)) {
    if (!support::setting_on(support::Setting::notear)) append_line(r.text, cap, len, "---");
    std::string via = " \xFE Via ";
    via += r.program_name.view();
    via += ' ';
    via += kToolkitRelease;
    via += ' ';
    via += r.tagline.view();
    append_line(r.text, cap, len, via);
  }
  pad_to_block(r.text, len);
  r.text_length = static_cast<std::uint16_t>(len);
  return len / kBlockSize;
}

// Puts back what a save changed and frees the base: the index entry, the
// records past the old end, then record 0 as it was.  Every step is tried
// even when one before it failed, and none goes to the fatal road.  True
// when every step was made and is on the disk.
bool undo_save(const SavePlan& plan, bool index_touched) {
  MsgReader& r = msg_reader();
  bool done = true;
  if (index_touched) {
    if (plan.position < plan.index_entries) {
      std::uint8_t zero[4] = {};
      done = support::bfile_write_run(r.index_file, plan.position, zero, 1);
    } else {
      done = support::bfile_truncate(r.index_file, plan.index_entries);
    }
    done = support::bfile_sync(r.index_file) && done;
  }
  done = support::bfile_truncate(r.msg_file, plan.records) && done;
  done = restore_base(plan) && support::bfile_sync(r.msg_file) && done;
  done = try_release_base() && done;
  // The composed header as the editor left it, and no record of it: the
  // record it was given is gone again.
  r.header.set_number(0);
  r.header_record = kNoRecord;
  return done;
}

void report_save_failure(SaveFailure why) {
  if (msgbase_hooks().save_failed) msgbase_hooks().save_failed(why);
}

// Damaged index entries the save blanked, said once the base is free.
void report_damage(const SavePlan& plan) {
  if (plan.damaged_entries > 0 && msgbase_hooks().index_damaged)
    msgbase_hooks().index_damaged(plan.first_damaged, plan.damaged_entries);
}

// An index entry was written (or its write failed, which on a network
// volume that lost our lock does not mean it will not be made) and putting
// it back failed: the caller is told that the message may or may not be in.
std::int32_t in_doubt(const SavePlan& plan) {
  report_damage(plan);
  msg_reader().doubtful_number = plan.number;
  if (msgbase_hooks().save_in_doubt) msgbase_hooks().save_in_doubt(plan.number);
  return kSaveInDoubt;
}

// A write of the message or of its index entry failed: nothing of it stays
// once the undo is on the disk; in doubt when the undo of the index entry
// could not be made.
std::int32_t abandon_save(const SavePlan& plan, bool index_touched) {
  if (!undo_save(plan, index_touched) && index_touched) return in_doubt(plan);
  report_damage(plan);
  report_save_failure(SaveFailure::kWriteFailed);
  return kSaveFailed;
}

// Write 4 failed: the message is in with its index entry, the lock field
// still held.  It is taken out again, as a failed write of it would be.
std::int32_t unlock_failed(const SavePlan& plan) { return abandon_save(plan, true); }

}  // namespace

std::int32_t doubtful_save_number() { return msg_reader().doubtful_number; }

std::int32_t save_message(int kind) {
  MsgReader& r = msg_reader();
  const MsgLines& lines = msg_lines();
  if (lines.count == 0 || (lines.count == 1 && lines.line[1].empty())) return 0;

  // The text is built before the lock is taken, so the base is held only
  // for the writes.
  std::size_t blocks = build_text(r);
  SavePlan plan;
  switch (lock_base(static_cast<unsigned>(blocks + 1), plan)) {
    case LockResult::kTaken: break;
    case LockResult::kFull: report_save_failure(SaveFailure::kBaseFull); return kSaveFailed;
    case LockResult::kNeedsRenumbering: report_save_failure(SaveFailure::kNeedsRenumbering); return kSaveFailed;
    case LockResult::kWriteFailed: report_save_failure(SaveFailure::kWriteFailed); return kSaveFailed;
    case LockResult::kCallerGone: report_save_failure(SaveFailure::kCallerGone); return kSaveFailed;
  }
  std::int32_t number = plan.number;
  r.header.set_u8(MsgHeader::kBlocks, static_cast<std::uint8_t>(blocks + 1));

  // Write 2: the header and the text, in one run at the end of the file.
  std::vector<std::uint8_t> run((1 + blocks) * kBlockSize);
  std::memcpy(run.data(), r.header.bytes.data(), kBlockSize);
  std::memcpy(run.data() + kBlockSize, r.text, blocks * kBlockSize);
  if (!support::bfile_write_run(r.msg_file, plan.records, run.data(), 1 + blocks) || !support::bfile_sync(r.msg_file))
    return abandon_save(plan, false);

  // Write 3: the index entry; from here the message can be found.
  std::uint8_t entry[4];
  mbf4_put(entry, static_cast<std::int32_t>(plan.records + 1));
  if (!support::bfile_write_run(r.index_file, plan.position, entry, 1) || !support::bfile_sync(r.index_file))
    return abandon_save(plan, true);

  // Write 4: the lock field free.
  if (!unlock_base(plan)) return unlock_failed(plan);
  // The message is in: a volume that goes now is no reason to tell the
  // caller otherwise.  The file is left closed when it cannot be opened
  // again, and what reads the base next meets the loss itself.
  try_release_base();

  if (support::setting_on(support::Setting::echoflag) && r.header.u8(MsgHeader::kEcho) == 'E') support::file_create_empty("ECHOFLAG");

  // Reported once the base is free again: showing it may wait on the caller.
  (void)kind;  // every kind the door saves is a comment
  report_damage(plan);
  if (msgbase_hooks().saved) msgbase_hooks().saved(number);
  return number;
}

}  // namespace msgbase
