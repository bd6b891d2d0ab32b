// The message base's reports as the door shows and logs them.
#include "mailentry/base_reports.h"

#include <string>

#include "session/log.h"
#include "support/session_state.h"
#include "terminal/output.h"

namespace mailentry {

void say_new_messages() {
  terminal::new_line();
  terminal::display_macros_line("New messages left by alternate node.");
}

void say_index_mismatch(std::int32_t expected, std::int32_t found) {
  // True shows the line to the caller as well as logging it; the lock takeover passes false and
  // reaches only the log.
  session::show_and_log(
      "Repack needed - Invalid Index: expected=" + std::to_string(expected) + " found=" + std::to_string(found), true);
}

void say_base_busy() { terminal::display_macros_line("Network Delay - Message File Busy"); }

// For the sysop: the base's lock field was held past the waits, so a node
// may have died in a save (its leftovers are mended by this one).
void say_lock_taken_over() { session::show_and_log("Stale message base lock taken over", false); }

void say_index_damaged(std::int32_t first_number, int cleared, int repaired) {
  std::string what;
  // Appends one count to the sentence and skips a zero. Only the first part carries the noun,
  // singular for 1: repaired 2 and cleared 1 give "2 entries repaired, 1 cleared", while cleared 1
  // alone gives "1 entry cleared".
  auto add = [&what](int n, const char* done) {
    if (n == 0) return;
    if (what.empty())
      what = std::to_string(n) + (n == 1 ? " entry " : " entries ") + done;
    else
      what += ", " + std::to_string(n) + " " + done;
  };
  // Repaired is added first, so it takes the noun when both counts are nonzero.
  add(repaired, "repaired");
  add(cleared, "cleared");
  session::show_and_log("Damaged index: " + what + ", from #" + std::to_string(first_number), true);
}

// With no default case, a SaveFailure value added later reports nothing until it gets a case here.
void say_save_failed(msgbase::SaveFailure why) {
  switch (why) {
    case msgbase::SaveFailure::kBaseFull: session::show_and_log("Message base full - message not saved", true); break;
    case msgbase::SaveFailure::kNeedsRenumbering:
      session::show_and_log("Message base needs renumbering - message not saved", true);
      break;
    case msgbase::SaveFailure::kWriteFailed:
      session::show_and_log("Write to message base failed - message not saved", true);
      break;
    case msgbase::SaveFailure::kCallerGone:
      session::show_and_log("Message base busy at hang-up - message not saved", true);
      break;
  }
}

// The number goes unused but stays in the signature to fit the in_doubt hook.
void say_save_in_doubt(std::int32_t) { session::show_and_log("Save uncertain - the comment may or may not be in", true); }

// Numbers up to 65,535 go out as the 16-bit $5W$ value, larger ones as the 32-bit $7L$; without
// the split the cast would cut 65,537 to 1.
void say_saved(std::int32_t number) {
  if (number <= 0xFFFF)
    session::show_and_log("Comment Left: @INCONF@ # $5W$", true, {.word5 = static_cast<std::uint16_t>(number)});
  else
    session::show_and_log("Comment Left: @INCONF@ # $7L$", true, {.long7 = number});
}

msgbase::SaveReports save_reports() {
  return {.index_damaged = &say_index_damaged,
          .failed = &say_save_failed,
          .in_doubt = &say_save_in_doubt,
          .saved = &say_saved};
}

msgbase::BaseRun message_base_run() {
  const auto& s = support::session_state();
  return {.program_name = s.program_name.view(), .pcb_env = s.pcb_env.view()};
}

}  // namespace mailentry
