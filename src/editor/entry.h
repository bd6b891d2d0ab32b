// The comment to the sysop: the header questions, the choice of editor and
// the entry command menu around the shared message text.
#pragma once

#include <cstdint>

namespace editor {

struct EditorState {
  std::int16_t max_message_lines = 99;  // from the system configuration, at most 255
  std::int16_t edit_line_no = 1;        // the line an editing command works at
  std::uint8_t quote_start_default = 7; // first text line of the captured message
};
EditorState& editor_state();
void reset_editor_for_tests();

// The whole entry; the outcome is in the message base.
void enter_message();
// The questions; on return the Subject's first byte is a space when the entry
// is to be abandoned.
void header_prompts();
// The number of the last non-empty line (at least 1), stored as msg_line_count.
void count_msg_lines();
// "$WHITE$", i spaces and "(" + w dashes + ")" (w dashes alone for i < 0),
// then "$YELLOW$" and a new line.
void show_ruler(int indent, int width);

}  // namespace editor
