// The comment to the sysop: capture of the message being read, the header
// questions, the editor and the entry command menu, and the one save.
#include "editor/entry.h"

#include <cstring>
#include <string>

#include "display/display_file.h"
#include "editor/capture.h"
#include "editor/doubtful_save.h"
#include "editor/kept_comment.h"
#include "editor/line_editor.h"
#include "editor/visual.h"
#include "hostfiles/conferences.h"
#include "hostfiles/extuser.h"
#include "hostfiles/system_config.h"
#include "hostfiles/user_index.h"
#include "hostfiles/users.h"
#include "msgbase/format.h"
#include "msgbase/reader.h"
#include "msgbase/writer.h"
#include "session/log.h"
#include "support/session_state.h"
#include "support/dates.h"
#include "support/files.h"
#include "support/strings.h"
#include "sysop/node_status.h"
#include "sysop/translate.h"
#include "terminal/input.h"
#include "terminal/output.h"

namespace editor {

namespace {

// Runs the entry of a comment to the sysop, from the header questions through the editors to the
// save. enter_message drives it: it captures the message being read, lets header_prompts fill the
// header, opens an editor and then loops over the entry menu. The new comment is built in the same
// msgbase reader and line buffers that held the message being read, so the capture has to come
// first and the reader is loaded again at the end. g_editor carries the line limit and the editing
// position between the steps.
EditorState g_editor;
bool ending() { return support::session_state().session_ending; }

// The entry command: a fresh command line through the entry prompt's
// translation file.
void read_entry_command() { sysop::read_and_translate("KELXENTR"); }

// The save; when it fails and the caller can no longer try again (the call
// is ending), the text goes to a file of its own.  True when the entry is over.
bool save_or_keep(const msgbase::SaveReports& reports) {
  const std::int32_t got = msgbase::save_message(g_editor.draft, reports);
  if (got == msgbase::kSaveInDoubt) {
    settle_doubtful_save(g_editor.draft, msgbase::doubtful_save_number());
    return true;
  }
  if (got != msgbase::kSaveFailed) return true;
  if (!ending()) return false;
  keep_comment(g_editor.draft, "the call ended before it could be saved");
  return true;
}

constexpr std::uint8_t kAskEditorNot = 0x08;  // packed flags: do not ask
constexpr std::uint8_t kVisualEditor = 0x10;  // packed flags: the visual editor

}  // namespace

EditorState& editor_state() { return g_editor; }
void reset_editor_for_tests() { g_editor = EditorState{}; }

void count_msg_lines() {
  msgbase::MsgLines& l = g_editor.draft.lines;
  int n = g_editor.max_message_lines;
  if (n > msgbase::kMaxLines) n = msgbase::kMaxLines;
  while (n > 1 && l.line[n].empty()) --n;
  l.count = static_cast<std::uint16_t>(n < 1 ? 1 : n);
}

// With an indent of 0 or more the dashes stand in parentheses, so the ruler is width + 2
// characters long; a negative indent gives bare dashes from the current position. header_prompts
// passes 23 and 25, which puts the dashes in columns 25 to 49. Yellow stays on for whatever is
// printed next.
void show_ruler(int indent, int width) {
  terminal::display_macros("$WHITE$");
  if (indent >= 0) {
    terminal::emit_spaces(indent);
    terminal::display("(" + std::string(static_cast<std::size_t>(width), '-') + ")");
  } else {
    terminal::display(std::string(static_cast<std::size_t>(width), '-'));
  }
  terminal::display_macros_line("$YELLOW$");
}

void header_prompts() {
  using msgbase::MsgHeader;
  MsgHeader& h = g_editor.draft.header;
  // The fields the questions do not set (the read date and time) are those of
  // the base's header buffer, as the door has always saved them.
  h = msgbase::loaded_header();
  h.set_reference(0);
  h.set_u8(MsgHeader::kReplyFlag, ' ');
  terminal::new_line();
  show_ruler(23, 25);

  h.set_field(MsgHeader::kTo, MsgHeader::kNameWidth, "SYSOP");
  terminal::display_macros_line("                   To:  SYSOP");
  terminal::cmd_line().clear();

  hostfiles::UserRecord& addressee = hostfiles::shared_user_record();
  const bool found = hostfiles::find_user(addressee, "SYSOP");
  if (!found && hostfiles::system_config().warn_unknown_to) {
    terminal::beep();
    terminal::display_macros_line("Warning: Name not found in USERS file!");
  }
  h.set_field(MsgHeader::kFrom, MsgHeader::kNameWidth,
              hostfiles::current_user().record.field(hostfiles::user::name, hostfiles::user::name_width));

  if (found) {
    hostfiles::ExtUser block(hostfiles::ext_count());
    // Without an EXTUSER file there are no extended records to read: the
    // conferences of the USERS record still answer.
    if (support::file_exists(hostfiles::extuser_file_name())) {
      int handle = hostfiles::open_extuser_read(101);
      hostfiles::read_extuser_for(handle, addressee, block);
      support::file_close(handle);
    }
    hostfiles::users_to_extuser(block, addressee);
    const int conf = hostfiles::current_user().conference;
    if (!block.flag(conf, hostfiles::kConfRegistered)) {
      terminal::beep();
      terminal::display_macros_line("Warning: USER is not registered in @INCONF@!");
    }
  }

  support::trim_right(terminal::cmd_line());
  terminal::show_prompt("Subject:", "(Blank)=abort? ");
  support::Str255 answer = terminal::cmd_line();
  terminal::line_input(answer, 25, true, false);
  terminal::new_line();
  // A hang-up at the question leaves the leave-at-once text: nothing to keep.
  if (ending()) answer.clear();
  if (!answer.empty() && static_cast<std::uint8_t>(answer[0]) >= 'a') support::upcase_str(answer);
  answer = terminal::remove_macros(answer.view());
  h.set_field(MsgHeader::kSubject, MsgHeader::kNameWidth, answer.view().substr(0, 25));
  if (answer.empty()) return;

  h.set_field(MsgHeader::kPassword, MsgHeader::kPasswordWidth, "");
  h.set_u8(MsgHeader::kStatus, '~');

  std::uint8_t echo = ' ';
  const std::uint8_t mode = hostfiles::current_conference().echo_mode();
  if (mode == 2) {
    echo = 'E';
  } else if (mode != 0) {
    if (terminal::ask_yes_no("Echo to Other Systems:?", 1) != 'N') echo = 'E';
  }
  h.set_u8(MsgHeader::kEcho, echo);

  h.set_number(0);
  h.set_field(MsgHeader::kReserved, MsgHeader::kReservedWidth, "");
  h.set_field(MsgHeader::kDate, MsgHeader::kDateWidth, support::date_str().view());
  h.set_field(MsgHeader::kTime, MsgHeader::kTimeWidth, support::time_str().view());
  h.set_u8(MsgHeader::kActive, msgbase::kActiveFlag);
}

void enter_message(const msgbase::SaveReports& reports) {
  using msgbase::MsgHeader;
  msgbase::MsgLines& l = g_editor.draft.lines;

  sysop::set_node_status('E');
  terminal::cmd_word() = "C";
  terminal::command_allowed('C');

  capture_open();
  capture_one();
  capture_close();
  g_editor.quote_start_default = 7;

  bool save = false;
  header_prompts();
  if (g_editor.draft.header.u8(MsgHeader::kSubject) != ' ') {
    g_editor.max_message_lines = hostfiles::system_config().max_message_lines;
    if (g_editor.max_message_lines > 255) g_editor.max_message_lines = 255;
    l.count = 1;
    for (auto& line : l.line) line.clear();

    const std::uint8_t flags = hostfiles::current_user().record.u8(hostfiles::user::packed_flags);
    char use_visual;
    // The full-screen editor is made of cursor codes: a caller without
    // graphics would see them as text.
    if (!terminal::output_state().graphics)
      use_visual = 'N';
    else if (flags & kAskEditorNot)
      use_visual = (flags & kVisualEditor) ? 'Y' : 'N';
    else
      use_visual = terminal::ask_yes_no("    Use Visual Editor:?", (flags & kVisualEditor) ? 1 : 0);
    if (ending()) {
      // Straight to the menu, which knows what to keep.
    } else if (use_visual == 'N') {
      terminal::new_line();
      terminal::display_macros_line(
          "$GREEN$    Enter your text. (Enter) alone to end. ($6W$ chars/line, $5W$ lines maximum)",
          {.word5 = static_cast<std::uint16_t>(g_editor.max_message_lines), .word6 = kLineWidth});
      enter_lines();
    } else {
      visual_edit();
    }

    for (bool done = false; !done;) {
      terminal::new_line();
      terminal::display_macros_line(
          "$YELLOW$A)bort, C)ont, D)el, E)dit, I)ns, L)ist, O)rig, P)rot, Q)uote, S)ave, V)isual");
      terminal::count_input_error(0);
      do {
        terminal::count_input_error(10);
        terminal::display_macros("$YELLOW$Message Entry Command? ");
        read_entry_command();
        terminal::take_word();
      } while (!ending() && terminal::cmd_word().empty());
      terminal::new_line();
      count_msg_lines();
      g_editor.edit_line_no = static_cast<std::int16_t>(l.count);
      if (ending()) {
        save = l.count > 4;
        break;
      }
      switch (terminal::cmd_word()[0]) {
        case '?': display::show_display_file("KELENTR", 4); break;
        case 'A':
          if (terminal::ask_yes_no("Abort message entry:", 0) == 'Y') {
            session::show_and_log("Text entry aborted ...", true);
            done = true;
          }
          break;
        case 'C': enter_lines(); break;
        case 'D': delete_line(); break;
        case 'E': edit_line(); break;
        case 'I': insert_line(); break;
        case 'L': list_lines(); break;
        case 'O': show_captured(); break;
        case 'P': break;  // a comment is always receiver-only
        case 'Q': quote_lines(); break;
        case 'S':
          // A save that failed leaves the lines as they were: back to the
          // menu, where the caller can save again or abort, unless the call
          // ended meanwhile (the caller hung up while the base was busy).
          done = save_or_keep(reports);
          break;
        case 'V':
          if (terminal::output_state().graphics) visual_edit();
          else enter_lines();
          break;
        default: terminal::not_understood(); break;
      }
    }
  }

  if (save) save_or_keep(reports);
  capture_delete();
  if (!ending()) msgbase::find_readable();  // the reading position, for a caller still there
}

}  // namespace editor
