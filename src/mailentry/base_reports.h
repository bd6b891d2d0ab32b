// What the caller sees and the callers log keeps as the message base is read
// (the wiring points the message base's hooks here) and as the comment is
// saved (the save is given save_reports), and what the base is told of this
// run when the mail entry opens it.
#pragma once

#include <cstdint>

#include "msgbase/reader.h"
#include "msgbase/writer.h"

namespace mailentry {

// "New messages left by alternate node." on a line of its own.
void say_new_messages();
// "Repack needed - Invalid Index: expected=N found=M", shown and logged.
void say_index_mismatch(std::int32_t expected, std::int32_t found);
// "Network Delay - Message File Busy".
void say_base_busy();
// "Stale message base lock taken over", logged.
void say_lock_taken_over();
// "Damaged index: N entries cleared, from #M" ("1 entry repaired, from #M"
// when its message was found; "R repaired, C cleared" for both), shown and
// logged.
void say_index_damaged(std::int32_t first_number, int cleared, int repaired);
// "Message base full - ...", "Message base needs renumbering - ...",
// "Write to message base failed - ..." or "Message base busy at hang-up - ...",
// shown and logged.
void say_save_failed(msgbase::SaveFailure why);
// "Save uncertain - the comment may or may not be in", shown and logged.
void say_save_in_doubt(std::int32_t number);
// "Comment Left: @INCONF@ # <number>", shown and logged.
void say_saved(std::int32_t number);
// The four above, as the save takes them.
msgbase::SaveReports save_reports();

// The program in the via line and the PCB environment (/NOSUBS).
msgbase::BaseRun message_base_run();

}  // namespace mailentry
