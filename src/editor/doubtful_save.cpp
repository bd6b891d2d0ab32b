// The comment kept, the base looked at until it can be read, the answer said.
#include "editor/doubtful_save.h"

#include "editor/kept_comment.h"
#include "msgbase/reader.h"
#include "msgbase/save_check.h"
#include "session/log.h"
#include "support/caller_gone.h"
#include "terminal/output.h"

namespace editor {

void settle_doubtful_save(const msgbase::Draft& comment, std::int32_t number) {
  // Kept before the first look at the base, so the text is in its file even if the caller hangs up
  // during the waits.
  keep_comment(comment, "the save may or may not have gone in");
  const std::string name = msgbase::msg_reader().msg_file.name;
  msgbase::SaveCheck seen = msgbase::check_saved(name, number);
  // The look above is the first of the four; tries 1 to 3 add the others, with at most 6 seconds
  // of waiting in all.
  for (int tries = 1; seen == msgbase::SaveCheck::kUnreadable && tries < kDoubtfulCheckTries; ++tries) {
    if (tries == 1 && !support::caller_gone()) terminal::display_macros_line("Checking the message base ...");
    // A caller who has gone ends the waiting, and the last answer, unreadable, stands.
    if (!support::wait_unless_caller_gone(kDoubtfulCheckWaitMs)) break;
    seen = msgbase::check_saved(name, number);
  }
  switch (seen) {
    case msgbase::SaveCheck::kIn:
      // $5W$ takes a 16-bit word: 65535 still fits, but 65536 would be cut to 0, so it goes
      // through the long placeholder.
      if (number <= 0xFFFF)
        session::show_and_log("Comment checked - it went in as # $5W$", true,
                              {.word5 = static_cast<std::uint16_t>(number)});
      else
        session::show_and_log("Comment checked - it went in as # $7L$", true, {.long7 = number});
      break;
    case msgbase::SaveCheck::kNotIn: session::show_and_log("Comment checked - it did not go in", true); break;
    case msgbase::SaveCheck::kUnreadable:
      session::show_and_log("Comment not checked - the base cannot be read", true);
      break;
  }
}

}  // namespace editor
