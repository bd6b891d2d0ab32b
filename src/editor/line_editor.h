// The line editor: numbered line entry with word wrap at 72 columns, and the
// line operations of the entry menu, shared with the visual editor.
#pragma once

#include <string_view>

#include "support/shortstr.h"

namespace editor {

inline constexpr int kLineWidth = 72;
inline constexpr int kTypedWidth = 73;

void enter_lines();
void edit_line();
void insert_line();
void delete_line();
void list_lines();
// Quotes a range of the captured message after line edit_line_no.
void quote_lines();
// Lists the captured message with line numbers, then quote_lines.
void show_captured();

// Puts text (cut to 80) at edit_line_no, moving the lines below down.
void insert_line_at(std::string_view text);
// Removes line edit_line_no, moving the lines below up.
void remove_line_at();
// "$CYAN$n: $DEFAULT$", one space first for n below 10.
void line_prompt(int n);

// Where a typed line is cut (1-based: the stored line is characters 1 to p-1,
// the carried word starts at p+1); n+1 for no wrap.  Erases the moved word
// from the caller's screen and starts a new line.
int wrap_split(std::string_view s, int limit);
// The split point alone, without any output.
int wrap_point(std::string_view s, int limit);

// An edit answer "Old;New" applied to a line: true when Old was found.
bool apply_edit(support::ShortStr<80>& line, std::string_view answer);
// A captured line as the quotation takes it (prefix unless already quoted).
support::ShortStr<80> quoted(std::string_view line, std::string_view prefix);
// QPREFIX (at most 8 characters), ">" when unset or empty.
support::ShortStr<8> quote_prefix();

}  // namespace editor
