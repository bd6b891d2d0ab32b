// The status area's views, composed row by row into 79 cells and written to
// the local screen in the full window, so nothing it shows can wrap or
// scroll into the caller's window whatever the records hold.
#include "sysop/status.h"

#include <array>
#include <string>
#include <string_view>

#include "hostfiles/conferences.h"
#include "hostfiles/door_record.h"
#include "hostfiles/extuser.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/clock.h"
#include "support/dates.h"
#include "support/session_state.h"
#include "support/mbf.h"
#include "support/numbers.h"
#include "support/strings.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/watchdogs.h"

namespace sysop {

namespace {

namespace h = hostfiles::host;
namespace u = hostfiles::user;

constexpr std::uint8_t kReverse = 0x70;   // black on white
constexpr std::uint8_t kWhite = 0x0F;     // the node number: white on black
constexpr std::uint8_t kBlink = 0xF0;     // blinking black on white
constexpr int kRowCells = 79;             // column 80 is never written

StatusState g_status;

// One status row: what the original wrote with cursor moves, kept inside 79 cells.
class Row {
 public:
  Row() {
    for (auto& c : cells_) c = terminal::Cell{' ', kReverse};
  }
  void put(std::string_view text, std::uint8_t attr = kReverse) {
    for (char ch : text) {
      if (col_ >= kRowCells) return;
      auto b = static_cast<std::uint8_t>(ch);
      cells_[static_cast<std::size_t>(col_++)] = terminal::Cell{b, attr};
    }
  }
  // Text from a record: control bytes would act on the screen, so they show as blanks.
  void put_field(std::string_view text, std::uint8_t attr = kReverse) {
    for (char ch : text) {
      auto b = static_cast<std::uint8_t>(ch);
      char shown = b < 0x20 || b == 0x7F ? ' ' : ch;
      put(std::string_view(&shown, 1), attr);
    }
  }
  // Column 1-based: spaces up to it, or a jump back when already beyond it.
  void move_to(int column) {
    int target = column - 1;
    if (target < 0) target = 0;
    if (col_ > target) {
      col_ = target;
      return;
    }
    while (col_ < target && col_ < kRowCells) put(" ");
  }
  void pad() { move_to(kRowCells + 1); }
  const std::array<terminal::Cell, kRowCells>& cells() const { return cells_; }

 private:
  std::array<terminal::Cell, kRowCells> cells_;
  int col_ = 0;
};

std::string_view field(const hostfiles::UserRecord& rec, std::size_t offset, std::size_t width) {
  return std::string_view(reinterpret_cast<const char*>(rec.at(offset)), width);
}
std::string_view host_field(std::size_t offset, std::size_t width) {
  const auto& rec = hostfiles::host_record();
  return std::string_view(reinterpret_cast<const char*>(rec.at(offset)), width);
}
bool host_flag_on(std::size_t offset) { return hostfiles::host_record().u8(offset) == '-'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == 0)) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.remove_suffix(1);
  return s;
}

std::string number(long v) { return std::to_string(v); }

// A byte count of the user record as K-bytes.  A damaged count (out of the
// range the conversion takes) shows as "?k" instead of ending the door.
std::string kbytes(const std::uint8_t* mbf_double) {
  double v = support::mbf_double_to_real(mbf_double).value();
  if (!(v > -2147483646.0 && v < 2147483647.0)) return "?k";
  return std::to_string(support::mbf_double_to_long(mbf_double) / 1024) + "k";
}

// Row 1 of every view but help: the node number on a multi-node system.
void node_prefix(Row& r) {
  const auto& cfg = hostfiles::system_config();
  if (cfg.multi_node) r.put_field(trim(cfg.node_number), kWhite);
  r.put(" ");
}

// Twelve of one character that does not occur in the password, so neither
// its letters nor its length show.  Thirteen candidates: twelve bytes cannot
// hold them all.
std::string password_mask(std::string_view password) {
  for (char candidate : std::string_view("\xFE*#%+=~?x@&$o")) {
    if (password.find(candidate) == std::string_view::npos) return std::string(12, candidate);
  }
  return std::string(12, '\xFE');  // not reached
}

bool registered(int conference) {
  const auto& ext = hostfiles::extuser_state().caller;
  if (ext.allocated()) return ext.flag(conference, hostfiles::kConfRegistered);
  if (conference < u::map_conferences)
    return hostfiles::map_bit(hostfiles::current_user().record.at(u::registered_map), conference);
  return false;
}

void help_rows(Row& r1, Row& r2) {
  r1.put("  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   ");
  r1.put("\x18\x19");
  r1.put("=+/-5min  v3.4");
  r1.pad();
  r2.put("  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat ");
  r2.pad();
}

void caller_rows(Row& r1, Row& r2) {
  const auto& rec = hostfiles::current_user().record;
  node_prefix(r1);
  r1.put(" ");
  r1.put_field(field(rec, u::data_phone, 13));
  r1.put(" /  ");
  r1.put_field(field(rec, u::home_phone, 13));
  r1.put("  E/D: ");
  r1.put_field(field(rec, u::expiry_date, 6));
  r1.put("  P/W: ");
  r1.put(password_mask(field(rec, u::password, 12)));
  r1.pad();
  r2.put("  C1: ");
  r2.put_field(field(rec, u::comment1, 30));
  r2.put("   C2: ");
  r2.put_field(field(rec, u::comment2, 30));
  r2.put(" ");
  r2.pad();
}

void map_rows(Row& r1, Row& r2, int first) {
  const int highest = hostfiles::highest_conference();
  node_prefix(r1);
  std::string ruler(6 + kMapWidth, ' ');
  std::string areas;
  for (int i = 0; i < kMapWidth; ++i) {
    int c = first + i;
    char& cell = ruler[static_cast<std::size_t>(6 + i)];
    if (c == 0) cell = 'M';
    else if (c > highest) cell = ' ';
    else if (c % 10 == 0) {
      cell = static_cast<char>('0' + (c / 10) % 10);
      if (c / 100 > 0) ruler[static_cast<std::size_t>(5 + i)] = static_cast<char>('0' + (c / 100) % 10);
    } else {
      cell = '.';
    }
    areas += c <= highest && registered(c) ? static_cast<char>('0' + c % 10) : ' ';
  }
  r1.put(ruler);
  r1.pad();
  r2.put(" Areas: ");
  r2.put(areas);
  r2.pad();
}

void normal_rows(Row& r1, Row& r2) {
  const auto& user = hostfiles::current_user();
  const auto& rec = user.record;
  const auto& sess = support::session_state();
  node_prefix(r1);
  r1.put("(");
  std::string_view speed = trim(hostfiles::door_record().connect_speed_text.view());
  r1.put_field(speed.substr(0, 8));
  if (hostfiles::host_record().u8(h::error_correcting) == '-') r1.put("E");
  r1.put(") ");
  std::string_view name = trim(user.full_name.view());
  if (name.empty()) name = trim(host_field(h::full_name, h::full_name_width));
  r1.put_field(name);
  r1.put(" - ");
  r1.put_field(field(rec, u::city, 24));
  std::string_view program = sess.program_name.view();
  r1.move_to(67 - static_cast<int>(program.size()));
  r1.put_field(program);
  r1.put(" ");
  r1.put_field(host_field(h::logon_time, h::logon_time_width));
  r1.put_field(host_field(h::sysop_next, 1), kBlink);
  auto now = platform::clock().now();
  r1.put(support::cat({support::two_digits(now.hour), ":", support::two_digits(now.minute)}).view());
  r1.put(" ");
  r1.pad();

  if (user.security > 0) {
    r2.put(" (");
    r2.put_field(support::mdy_from_yymmdd(field(rec, u::last_date, 6)).view());
    r2.put(")  #On=");
    r2.put(number(rec.i16(u::times_on)));
    r2.put("  Sec");
    r2.put(number(user.conference));
    r2.put("=");
    r2.put(number(user.security));
    r2.put("  Up=");
    r2.put(number(rec.u16(u::files_up)));
    r2.put("/");
    r2.put_field(kbytes(rec.at(u::total_up)));
    r2.put("  Dn=");
    r2.put(number(rec.u16(u::files_down)));
    r2.put("/");
    r2.put_field(kbytes(rec.at(u::total_down)));
  }
  r2.put("  (");
  if (host_flag_on(h::printer)) r2.put("P");
  if (host_flag_on(h::page_bell)) r2.put("B");
  if (host_flag_on(h::caller_alarm)) r2.put("A");
  r2.put(")");
  if (terminal::output_state().printer_echo) r2.put("P");
  if (sess.debug_copy) r2.put("F");
  r2.move_to(66);
  char letter = terminal::command_letter();
  r2.put_field(std::string_view(&letter, 1));
  r2.put(" (Home)=Help ");
  r2.pad();
}

void compose(int view, Row& r1, Row& r2) {
  switch (view) {
    case kViewHelp: help_rows(r1, r2); break;
    case kViewCaller: caller_rows(r1, r2); break;
    case kViewMap: map_rows(r1, r2, g_status.map_first); break;
    default: normal_rows(r1, r2); break;
  }
}

// Writes the cells in runs of one attribute.
void write_row(const Row& r, int screen_row) {
  terminal::goto_xy(1, screen_row);
  const auto& cells = r.cells();
  std::size_t i = 0;
  while (i < cells.size()) {
    std::uint8_t attr = cells[i].attr;
    std::string run;
    while (i < cells.size() && cells[i].attr == attr) run += static_cast<char>(cells[i++].ch);
    terminal::set_text_attribute(attr);
    terminal::console_write(run);
  }
}

}  // namespace

StatusState& status_state() { return g_status; }
void reset_status_for_tests() { g_status = StatusState{}; }

void page_status_map() {
  // Only a map on the screen has a page to turn; a blank local display shows none.
  if (g_status.status_view != kViewMap || !host_flag_on(h::display)) return;
  int next = g_status.map_first + kMapWidth;
  g_status.map_first = next < hostfiles::highest_conference() ? static_cast<std::int16_t>(next) : 0;
}

void draw_status(int view) {
  if (g_status.drawing) return;
  // A sequence the door's output left half-written would swallow the rows;
  // the next redraw comes within seconds.
  if (terminal::console_ansi().in_escape || terminal::console_ansi().skip_next) return;
  g_status.drawing = true;
  if (view < kViewNormal || view > kViewCaller) view = kViewNormal;
  const int top = terminal::status_top();
  int save_x = terminal::where_x();
  int save_y = terminal::where_y();
  if (save_y > top) save_y = top;
  terminal::save_attribute();
  terminal::carrier_lost_check();
  terminal::full_window();
  terminal::goto_xy(1, top + 1);
  terminal::colour_reverse();

  if (!host_flag_on(h::display)) {
    terminal::colour_normal();
    terminal::clear_screen();
    terminal::hide_cursor();
    save_x = 1;
    save_y = 1;
  } else {
    Row r1, r2;
    compose(view, r1, r2);
    write_row(r1, top + 1);
    write_row(r2, top + 2);
  }

  terminal::scroll_window();
  terminal::goto_xy(save_x, save_y);
  terminal::restore_attribute();
  g_status.status_view = view;
  g_status.drawing = false;
}

bool status_area_up() { return g_status.area_up; }

void init_status_area() {
  g_status.area_up = true;
  const int top = terminal::status_top();
  if (terminal::where_y() > top) terminal::console_write("\r\n\r\n");
  terminal::scroll_window();
  terminal::goto_xy(1, top);
  draw_status(kViewNormal);
}

void clear_status_area() {
  const int top = terminal::status_top();
  terminal::full_window();
  terminal::colour_normal();
  terminal::goto_xy(1, top + 2);
  terminal::clear_to_eol();
  terminal::goto_xy(1, top + 1);
  terminal::clear_to_eol();
  terminal::goto_xy(1, top);
}

}  // namespace sysop
