// The comment to the sysop: the header questions, the choice of editor and
// the entry command menu around the shared message text.
#pragma once

#include <cstdint>

#include "msgbase/format.h"
#include "msgbase/writer.h"

namespace editor {

struct EditorState {
  std::int16_t max_message_lines = 99;  // from the system configuration, at most 255
  std::int16_t edit_line_no = 1;        // the line an editing command works at
  std::uint8_t quote_start_default = 7; // first text line of the captured message
  msgbase::Draft draft;                 // the comment being written
};
EditorState& editor_state();
void reset_editor_for_tests();
// The comment being written: its header from the questions, its lines from
// the editors; the save is handed it.
inline msgbase::Draft& draft() { return editor_state().draft; }

// The whole entry; the outcome is in the message base, and what the save
// says goes to `reports`.
void enter_message(const msgbase::SaveReports& reports);
// The questions, into the draft's header; on return the Subject's first
// byte is a space when the entry is to be abandoned.
void header_prompts();
// The number of the last non-empty line of the draft (at least 1), stored as
// its line count.
void count_msg_lines();
// "$WHITE$", i spaces and "(" + w dashes + ")" (w dashes alone for i < 0),
// then "$YELLOW$" and a new line.
void show_ruler(int indent, int width);

}  // namespace editor
