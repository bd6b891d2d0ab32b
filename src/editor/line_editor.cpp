// The line editor: numbered typed lines wrapping at 72 columns, and the line
// operations (edit, insert, delete, list, quote) on the shared message text.
#include "editor/line_editor.h"

#include <cstdlib>
#include <string>

#include "display/display_file.h"
#include "editor/capture.h"
#include "editor/entry.h"
#include "hostfiles/call_files.h"
#include "hostfiles/readbas.h"
#include "msgbase/format.h"
#include "msgbase/reader.h"
#include "support/session_state.h"
#include "support/settings.h"
#include "support/strings.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"

namespace editor {

namespace {

msgbase::MsgLines& lines() { return draft().lines; }
bool ending() { return support::session_state().session_ending; }

// A line number answered at a prompt, checked against the text.
bool valid_line(int n) { return n != 0 && n <= lines().count && !ending(); }

}  // namespace

void line_prompt(int n) {
  if (n < 10) terminal::emit_spaces(1);
  terminal::display_macros("$CYAN$" + std::to_string(n) + ": $DEFAULT$");
}

void insert_line_at(std::string_view text) {
  EditorState& es = editor_state();
  msgbase::MsgLines& l = lines();
  const int at = es.edit_line_no;
  const int max = es.max_message_lines;
  if (at < 1 || at > max || max > msgbase::kMaxLines) return;
  for (int k = max; k > at; --k) l.line[k] = l.line[k - 1];
  l.line[at] = text;
  if (at < l.count) ++l.count;
  // Putting text below the last line stretches the count to reach it: at 5 in a text of 3 lines
  // gives a count of 5.
  if (l.count < at) l.count = static_cast<std::uint16_t>(at);
}

void remove_line_at() {
  EditorState& es = editor_state();
  msgbase::MsgLines& l = lines();
  const int at = es.edit_line_no;
  const int max = es.max_message_lines;
  if (at < 1 || at > max || max > msgbase::kMaxLines) return;
  for (int k = at; k < max; ++k) l.line[k] = l.line[k + 1];
  l.line[max].clear();
  // Removing a line below the counted text leaves the count alone, and the count does not drop
  // under 1 here.
  if (l.count >= at && l.count > 1) --l.count;
}

int wrap_point(std::string_view s, int limit) {
  const int n = static_cast<int>(s.size());
  // The length test comes first, so an empty string does not reach s[n - 1]. A line that ends in a
  // space is kept whole even when it is over the limit, since no word is broken there.
  if (n <= limit || s[n - 1] == ' ') return n + 1;
  // Walks back to the last space within the limit. "hello wonder" with limit 10 gives 6: "hello"
  // is stored and "wonder" carried. Column 1 is not considered, as a cut there would store an
  // empty line.
  int p = n;
  while (p > 2 && (s[p - 1] != ' ' || p > limit)) --p;
  // No space in columns 2 to the limit: a hard cut after the limit, so the
  // word continues on the next line and nothing is lost.
  if (s[p - 1] != ' ') return limit + 1;
  return p;
}

int wrap_split(std::string_view s, int limit) {
  const int n = static_cast<int>(s.size());
  const int p = wrap_point(s, limit);
  if (p <= n) {
    // Counts the characters that leave this row. At a space only those after it go: n 12 and p 6
    // erase 6. At a hard cut the character at p goes too: n 12 and p 11 erase 2.
    const int erase = s[p - 1] == ' ' ? n - p : n - p + 1;
    for (int i = 0; i < erase; ++i) terminal::display("\b \b");
  }
  terminal::new_line();
  return p;
}

void enter_lines() {
  EditorState& es = editor_state();
  msgbase::MsgLines& l = lines();
  show_ruler(3, kLineWidth);
  if (l.count < 1) l.count = 1;
  // Entry resumes on the last line with its text already in the input buffer, so the caller can
  // continue it.
  support::Str255 work = l.line[l.count].view();
  // The second bound leaves room for the step at the loop's end, which raises the count and clears
  // that next line.
  while (l.count <= es.max_message_lines && l.count <= msgbase::kMaxLines - 1) {
    line_prompt(l.count);
    terminal::line_input(work, kTypedWidth, true, true);
    // An empty line ends the entry when typed, but counts as text when the input comes from a
    // file. A session that is ending also stops here, and its input is not stored.
    if ((work.empty() && !terminal::reading_input_file()) || ending()) {
      l.line[l.count].clear();
      terminal::new_line();
      return;
    }
    const int p = wrap_split(work.view(), kLineWidth);
    const int n = static_cast<int>(work.size());
    l.line[l.count] = work.view().substr(0, static_cast<std::size_t>(p - 1));
    // The space at the cut is dropped, while a hard cut loses nothing. For 73 letters without a
    // space p is 73: 72 are stored and the last one is carried. Without a wrap p is n + 1 and
    // nothing is carried.
    int carry_from = (p <= n && work[p - 1] == ' ') ? p + 1 : p;
    support::Str255 rest;
    if (carry_from <= n) rest = work.view().substr(static_cast<std::size_t>(carry_from - 1), 80);
    // The carried word becomes the start of the next line's input, so the caller types on behind
    // it.
    work = rest;
    ++l.count;
    l.line[l.count].clear();
  }
}

bool apply_edit(support::ShortStr<80>& line, std::string_view answer) {
  // The first semicolon divides the answer, so Old cannot contain one but New can. Only the first
  // match changes: "teh;the" turns "teh cat teh" into "the cat teh". An empty New deletes Old.
  const std::size_t semi = answer.find(';');
  if (semi == std::string_view::npos) return false;
  const std::string_view old_text = answer.substr(0, semi);
  const std::string_view new_text = answer.substr(semi + 1);
  // An empty Old would match at the very start and put New in front of the line.
  if (old_text.empty()) return false;
  const std::string_view cur = line.view();
  const std::size_t q = cur.find(old_text);
  if (q == std::string_view::npos) return false;
  // The result is built in a string of its own because cur still looks into the line being
  // replaced.
  std::string changed(cur.substr(0, q));
  changed += new_text;
  changed += cur.substr(q + old_text.size());
  line = changed;
  return true;
}

void edit_line() {
  msgbase::MsgLines& l = lines();
  // The prompt works on a single byte, so a larger count is held at 255 instead of wrapping round
  // to a small number.
  std::uint8_t n = static_cast<std::uint8_t>(l.count > 255 ? 255 : l.count);
  terminal::prompt_small_number("Edit Line number:", n);
  if (!valid_line(n)) return;
  for (;;) {
    terminal::new_line();
    show_ruler(3, kLineWidth);
    line_prompt(n);
    terminal::display_line(l.line[n].view());
    terminal::new_line();
    terminal::show_prompt("Enter: ", "(Old;New), (Enter)='No change'");
    terminal::new_line();
    terminal::display("? ");
    support::Str255 answer;
    terminal::line_input(answer, kLineWidth, true, false);
    terminal::new_line();
    if (answer.empty() || ending()) return;
    // The result is not needed: the loop shows the line again either way, changed or not, until an
    // empty answer ends it.
    apply_edit(l.line[n], answer.view());
  }
}

void insert_line() {
  // Zero is what valid_line refuses, so a prompt left at this value changes nothing.
  std::uint8_t n = 0;
  terminal::prompt_small_number("Insert before Line number:", n);
  if (!valid_line(n)) return;
  terminal::new_line();
  show_ruler(3, kLineWidth);
  line_prompt(n);
  support::Str255 text;
  terminal::line_input(text, kLineWidth, true, false);
  terminal::new_line();
  // A hang-up leaves the leave-at-once text, which is no line of the message.
  if (ending()) return;
  editor_state().edit_line_no = n;
  insert_line_at(text.view());
}

void delete_line() {
  std::uint8_t n = 0;
  terminal::prompt_small_number("Delete Line number:", n);
  if (!valid_line(n)) return;
  line_prompt(n);
  terminal::display_line(lines().line[n].view());
  terminal::new_line();
  if (terminal::ask_yes_no("Delete this line:", 0) != 'Y') return;
  terminal::display_macros_line("Deleted.");
  // remove_line_at works at edit_line_no, which is moved only once the caller has confirmed.
  editor_state().edit_line_no = n;
  remove_line_at();
}

void list_lines() {
  msgbase::MsgLines& l = lines();
  terminal::new_line();
  show_draft_header(draft().header);
  terminal::new_line();
  show_ruler(3, kLineWidth);
  for (int i = 1; i <= l.count && i <= msgbase::kMaxLines; ++i) {
    if (terminal::more_check()) continue;
    line_prompt(i);
    // This changes the stored line and not just its display, so listing the draft can alter what
    // is later saved.
    if (!msgbase::msg_reader().macros_allowed) l.line[i] = terminal::remove_macros(l.line[i].view());
    terminal::display_line(l.line[i].view());
  }
}

support::ShortStr<8> quote_prefix() {
  const auto& v = support::setting(support::Setting::qprefix);
  if (!v || v->empty()) return ">";
  return support::ShortStr<8>(*v);
}

support::ShortStr<80> quoted(std::string_view line, std::string_view prefix) {
  support::ShortStr<79> s(line);
  // The position of the first '>' decides. "> hi" has it near the start and gets the prefix;
  // "John> hi" has it further along and is taken as already quoted.
  const int gt = support::char_pos('>', s.view());
  if (gt <= 3) {  // absent, or near the start: not quoted yet
    std::string q(prefix);
    q += s.view();
    return support::ShortStr<80>(q);
  }
  return support::ShortStr<80>(s.view());
}

void quote_lines() {
  EditorState& es = editor_state();
  msgbase::MsgLines& l = lines();
  std::uint8_t start = es.quote_start_default;
  terminal::prompt_small_number("Starting line number for quote:", start);
  if (start == 0 || ending()) return;
  std::uint8_t end = static_cast<std::uint8_t>(start + 1);
  terminal::prompt_small_number("Ending line number:", end);
  if (end < start || ending()) return;
  // Both ends are included: 7 to 9 quotes 3 lines.
  int count = end - start + 1;
  if (!hostfiles::readbas_open(hostfiles::door_files().capture_file.view())) return;
  for (int i = 1; i < start && !hostfiles::readbas_eof(); ++i) hostfiles::readbas_line(256);
  // One empty line between the text and the quotation.
  if (es.edit_line_no >= 1 && es.edit_line_no <= msgbase::kMaxLines &&
      !l.line[es.edit_line_no].empty()) {
    ++es.edit_line_no;
    insert_line_at("");
    ++es.edit_line_no;
  }
  const support::ShortStr<8> prefix = quote_prefix();
  // Moving edit_line_no on after each insertion keeps the quoted lines in order; inserting at a
  // fixed place would reverse them. The loop ends early when the file runs out or the line limit
  // is reached.
  while (!hostfiles::readbas_eof() && count > 0 && es.edit_line_no < es.max_message_lines) {
    --count;
    support::Str255 line = hostfiles::readbas_line(80);
    insert_line_at(quoted(line.view(), prefix.view()).view());
    ++es.edit_line_no;
  }
  hostfiles::readbas_close();
}

void show_captured() {
  terminal::cmd_line().clear();
  // The listing comes first because its line numbers are what quote_lines then asks for.
  display::show_display_file(hostfiles::door_files().capture_file.view(), 3);
  terminal::new_line();
  quote_lines();
}

}  // namespace editor
