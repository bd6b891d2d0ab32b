// The full-screen editor over the shared message text.
#pragma once

namespace editor {

// Edits msg_lines on the whole screen; returns to the entry menu.
void visual_edit();

}  // namespace editor
