// The smallest form of the full-screen editor: it says so and hands the
// caller to the line editor on the same text.
#include "editor/visual.h"

#include "editor/line_editor.h"
#include "terminal/output.h"

namespace editor {

void visual_edit() {
  terminal::new_line();
  terminal::display_macros_line("$WHITE$The visual editor is not available; using the line editor.");
  enter_lines();
}

}  // namespace editor
