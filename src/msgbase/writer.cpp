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
std::size_t build_text(MsgReader& r, const MsgLines& lines) {
  constexpr std::size_t cap = sizeof(r.text);
  std::size_t len = 0;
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

std::int32_t report_save_failure(const SaveReports& reports, SaveFailure why) {
  if (reports.failed) reports.failed(why);
  return kSaveFailed;
}

// Damaged index entries the save mended, said once the base is free.
void report_damage(const SavePlan& plan, const SaveReports& reports) {
  if (plan.damaged_entries + plan.repaired_entries > 0 && reports.index_damaged)
    reports.index_damaged(plan.first_damaged, plan.damaged_entries, plan.repaired_entries);
}

// An index entry was written (or its write failed, which on a network
// volume that lost our lock does not mean it will not be made) and putting
// it back failed: the caller is told that the message may or may not be in.
std::int32_t in_doubt(const SavePlan& plan, const SaveReports& reports) {
  report_damage(plan, reports);
  msg_reader().doubtful_number = plan.number;
  if (reports.in_doubt) reports.in_doubt(plan.number);
  return kSaveInDoubt;
}

// A write of the message or of its index entry failed: nothing of it stays
// once the undo is on the disk; in doubt when the undo of the index entry
// could not be made.
std::int32_t abandon_save(const SavePlan& plan, bool index_touched, const SaveReports& reports) {
  if (!undo_save(plan, index_touched) && index_touched) return in_doubt(plan, reports);
  report_damage(plan, reports);
  return report_save_failure(reports, SaveFailure::kWriteFailed);
}

// Write 4 failed: the message is in with its index entry, the lock field
// still held.  It is taken out again, as a failed write of it would be.
std::int32_t unlock_failed(const SavePlan& plan, const SaveReports& reports) {
  return abandon_save(plan, true, reports);
}

}  // namespace

std::int32_t doubtful_save_number() { return msg_reader().doubtful_number; }

std::int32_t save_message(const Draft& draft, const SaveReports& reports) {
  MsgReader& r = msg_reader();
  // The save works on the base's own header buffer; the draft stays as its
  // owner left it.
  r.header = draft.header;
  const MsgLines& lines = draft.lines;
  if (lines.count == 0 || (lines.count == 1 && lines.line[1].empty())) return 0;

  // The text is built before the lock is taken, so the base is held only
  // for the writes.
  std::size_t blocks = build_text(r, lines);
  SavePlan plan;
  switch (lock_base(static_cast<unsigned>(blocks + 1), plan)) {
    case LockResult::kTaken: break;
    case LockResult::kFull: return report_save_failure(reports, SaveFailure::kBaseFull);
    case LockResult::kNeedsRenumbering: return report_save_failure(reports, SaveFailure::kNeedsRenumbering);
    case LockResult::kWriteFailed: return report_save_failure(reports, SaveFailure::kWriteFailed);
    case LockResult::kCallerGone: return report_save_failure(reports, SaveFailure::kCallerGone);
  }
  std::int32_t number = plan.number;
  r.header.set_u8(MsgHeader::kBlocks, static_cast<std::uint8_t>(blocks + 1));

  // Write 2: the header and the text, in one run at the end of the file.
  std::vector<std::uint8_t> run((1 + blocks) * kBlockSize);
  std::memcpy(run.data(), r.header.bytes.data(), kBlockSize);
  std::memcpy(run.data() + kBlockSize, r.text, blocks * kBlockSize);
  if (!support::bfile_write_run(r.msg_file, plan.records, run.data(), 1 + blocks) || !support::bfile_sync(r.msg_file))
    return abandon_save(plan, false, reports);

  // Write 3: the index entry; from here the message can be found.
  std::uint8_t entry[4];
  mbf4_put(entry, static_cast<std::int32_t>(plan.records + 1));
  if (!support::bfile_write_run(r.index_file, plan.position, entry, 1) || !support::bfile_sync(r.index_file))
    return abandon_save(plan, true, reports);

  // Write 4: the lock field free.
  if (!unlock_base(plan)) return unlock_failed(plan, reports);
  // The message is in: a volume that goes now is no reason to tell the
  // caller otherwise.  The file is left closed when it cannot be opened
  // again, and what reads the base next meets the loss itself.
  try_release_base();

  if (support::setting_on(support::Setting::echoflag) && r.header.u8(MsgHeader::kEcho) == 'E') support::file_create_empty("ECHOFLAG");

  // Reported once the base is free again: showing it may wait on the caller.
  report_damage(plan, reports);
  if (reports.saved) reports.saved(number);
  return number;
}

}  // namespace msgbase
