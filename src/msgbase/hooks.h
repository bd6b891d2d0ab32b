// What the message base leaves to the layers above: what the caller and the
// log are told as the base is read and its lock waited for, and the two
// decisions that are not the base's own (the text of a line without its
// macros, the sysop's "=" command check).  The wiring fills them in; unset,
// nothing is said, a line keeps its macros and the check passes.  What a save
// says goes to the reports its caller gives it (writer.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "msgbase/writer.h"
#include "support/shortstr.h"

namespace msgbase {

struct MsgBaseHooks {
  // Reading went past the high number the base was opened with: another
  // node has added messages since.
  void (*new_messages)() = nullptr;
  // The index names a message whose header bears another number.
  void (*index_mismatch)(std::int32_t expected, std::int32_t found) = nullptr;
  // Another node holds the base: before each two-second wait for it.
  void (*base_busy)() = nullptr;
  // The waits for a held base are over and this save has taken the lock
  // over (a node that died holding it, or one slower than the waits): said
  // once, when the lock is ours.
  void (*lock_taken_over)() = nullptr;
  // A line of a message saved without its macros (/NOSUBS).
  support::Str255 (*without_macros)(std::string_view line) = nullptr;
  // The "=" command check is_sysop_level makes besides the security.
  bool (*sysop_command_allowed)() = nullptr;
};
MsgBaseHooks& msgbase_hooks();

}  // namespace msgbase
