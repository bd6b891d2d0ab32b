// The sysop chat, the chat requests of other nodes and the node listing.  The
// requests and the listing read the node status file through a buffered file
// and never write it.
#include "sysop/chat.h"

#include <cstdint>
#include <string_view>

#include "display/display_file.h"
#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "platform/clock.h"
#include "session/log.h"
#include "support/dates.h"
#include "support/session_state.h"
#include "support/bfile.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/numbers.h"
#include "support/strings.h"
#include "sysop/node_status.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"

namespace sysop {

namespace {

ChatState g_chat;

constexpr std::uint16_t kRecordsPerRead = 20;
constexpr std::int32_t kSecondsPerDay = 86400;
constexpr std::uint8_t kEsc = 27;

using Record = std::uint8_t[kNodeRecordSize];

std::string_view field(const Record& r, int off, int width) {
  return {reinterpret_cast<const char*>(r) + off, static_cast<std::size_t>(width)};
}

// A slot with no node: its node number starts with a space (or, in a damaged
// or zero-filled file, any control byte).
bool empty_slot(const Record& r) { return r[node_rec::node] <= ' '; }

// One key of the chat on the shared screen; `previous` is the key before it.
void chat_key(std::uint8_t key, std::uint8_t previous) {
  switch (key) {
    case '\n':
    case 26:
    case kEsc:
    case terminal::KEY_NONE:
      break;
    case ' ':
      if (terminal::where_x() > 78) terminal::new_line();
      else terminal::emit(" ");
      break;
    case 8:
    case 127:
      if (terminal::where_x() > 1) terminal::display("\b \b");
      break;
    case '\r':
      terminal::new_line();
      break;
    default: {
      int col = terminal::where_x();
      // Word wrap: a word begun near the end moves to a new line.
      if ((previous == ' ' && col > 68) || col > 78) terminal::new_line();
      terminal::emit_char(key);
      break;
    }
  }
}

}  // namespace

void reset_chat_for_tests() { g_chat = ChatState{}; }
bool chat_active() { return g_chat.chat_active; }

void sysop_chat() {
  if (g_chat.chat_active) return;
  g_chat.chat_active = true;
  // The sysop has to see the chat.
  hostfiles::host_record().set_field(hostfiles::host::display, 2, "-1");

  terminal::new_line();
  terminal::new_line();
  terminal::local_write("Press (ESC) to exit chat mode.  ");
  session::show_and_log("Sysop CHAT active at @SYSTIME@", true);
  display::show_file("KELCHAT");

  // The sysop's function keys act during the chat, also when the visual
  // editor (which hands them to nobody) started it; the editor's value
  // comes back after.
  const bool keys_were_enabled = terminal::sysop_keys_enabled();
  terminal::set_sysop_keys_enabled(true);
  std::uint8_t previous = '?';
  for (;;) {
    terminal::more_state().line_count = 1;
    terminal::set_command_letter('7');
    std::uint8_t key = terminal::get_key();
    if (key == terminal::KEY_CARRIER_LOST) break;
    terminal::display_macros(terminal::key_from_remote() ? "$WHITE$" : "$GREEN$");
    // Only the sysop's ESC ends the chat; the caller's does nothing.
    if (key == kEsc && !terminal::key_from_remote()) break;
    chat_key(key, previous);
    previous = key;
  }

  terminal::new_line();
  session::show_and_log("Sysop CHAT ended at @SYSTIME@", true);
  terminal::new_line();
  terminal::set_sysop_keys_enabled(keys_were_enabled);
  g_chat.chat_active = false;
}

void check_chat_requests() {
  const auto& cfg = hostfiles::system_config();
  if (!cfg.multi_node || !g_chat.request_check_enabled) return;
  const int me = this_node_number();
  if (me < 1) return;

  std::int32_t now = support::clock_seconds();
  std::int32_t since = now - g_chat.last_request_check;
  if (since < 0) since += kSecondsPerDay;  // midnight passed
  if (since < cfg.chat_poll_seconds) return;
  // Kept as a time of day, so the test above holds across any number of midnights.
  g_chat.last_request_check = now;

  support::BufferedFile f;
  support::bfile_open(f, cfg.node_status_file, kRecordsPerRead, kNodeRecordSize, support::kModeRead);
  if (support::bfile_status()) return;
  Record r;
  for (;;) {
    support::bfile_read(f, r);
    if (support::bfile_status()) break;
    if (empty_slot(r)) continue;
    if (support::digits_value(field(r, node_rec::status, 2)) != me) continue;

    terminal::erase_prompt_line(0);
    terminal::display_macros("$RED$($3$) on node ($5W$) wants to CHAT with you!",
                             {.text3 = support::trimmed_right(field(r, node_rec::name, node_rec::name_width)),
                              .word5 = static_cast<std::uint16_t>(support::bfile_position(f))});
    terminal::beep();
    terminal::new_line();
    display::show_file("KELREQ");
    // One announcement a session.
    g_chat.request_check_enabled = false;
    terminal::clear_typeahead();
    terminal::more_state().line_count = terminal::kLinesRedraw;
    break;
  }
  support::bfile_close(f);
  // Another node may have written this node's record meanwhile.
  forget_node_status();
}

void list_nodes() {
  // A single-node system keeps no node file; one left from an earlier set-up
  // is stale and not the caller's business.
  if (!hostfiles::system_config().multi_node) return;
  support::BufferedFile f;
  support::bfile_open(f, hostfiles::system_config().node_status_file, kRecordsPerRead,
                      kNodeRecordSize, support::kModeRead);
  if (support::bfile_status()) return;

  terminal::new_line();
  terminal::display_macros_line("Node          Status                     Caller");
  terminal::display_line("----   ---------------------   -------------------------");
  Record r;
  for (;;) {
    support::bfile_read(f, r);
    if (support::bfile_status()) break;
    if (empty_slot(r)) continue;
    // A "no" at the More prompt stops the output; the file is still read to its end.
    if (terminal::more_check()) continue;
    terminal::display_macros("$RED$ $2$    ", {.text2 = field(r, node_rec::node, 2)});
    support::Str255 status = "$GREEN$";
    status += support::pad_right(node_status_text(static_cast<char>(r[node_rec::status])), 21).view();
    terminal::display_macros(status.view());
    terminal::display_macros("   $CYAN$$3$",
                             {.text3 = support::trimmed_right(field(r, node_rec::name, node_rec::name_width))});
    std::string_view city = support::trimmed_right(field(r, node_rec::city, node_rec::city_width));
    if (!city.empty() && city[0] != ' ') {
      terminal::display(" - ");
      terminal::display(city);
    }
    terminal::default_colour();
    terminal::new_line();
  }
  support::bfile_close(f);
}

}  // namespace sysop
