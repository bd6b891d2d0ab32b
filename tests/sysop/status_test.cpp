// The status area drawn into the console's model, cell by cell.
#include <string>

#include "status_fixture.h"
#include "sysop/keys.h"

namespace {

using sysop::draw_status;

// Draws each view of the status area, through draw_status or through the key that selects it, and
// compares rows 24 and 25 of the screen model with the exact text expected. The view and the map's
// page are kept in status_state between calls, so the order of keys within a test matters. Rows 1
// to 23 belong to the caller's window, and several tests check that drawing leaves its text,
// cursor, colour and scroll limits as they were.
class StatusTest : public SysopFixture {};

// A string longer than width is cut, not refused, so an expected text that is too long would lose
// its end here.
std::string padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

TEST_F(StatusTest, NormalViewRowsAndColumns) {
  draw_status(sysop::kViewNormal);
  // The left part fills columns 1 to 59 and the program name starts at 60. The logon time then
  // takes 68 to 72, the sysop-next flag 73 and the clock 74 to 78.
  std::string r1 = padded(" (2400E) NORA NOVAK - OSLO, NORWAY", 59) + "VARDELO 13:50 14:05 " + " ";
  // The stored date 260301 is year, month, day and is shown as 03-01-26.
  std::string r2 = padded(" (03-01-26)  #On=12  Sec0=20  Up=3/0k  Dn=7/0k  ()", 65) + "0 (Home)=Help " + " ";
  EXPECT_EQ(row(24), r1);
  EXPECT_EQ(row(25), r2);
  // Reverse video throughout, the sysop-next flag blinking, column 80 never written.
  EXPECT_EQ(attr(1, 24), 0x70);
  EXPECT_EQ(attr(72, 24), 0x70);
  // 0xF0 is the reverse video 0x70 with the blink bit 0x80 added.
  EXPECT_EQ(attr(73, 24), 0xF0);
  EXPECT_EQ(attr(74, 24), 0x70);
  EXPECT_EQ(attr(79, 25), 0x70);
  EXPECT_EQ(attr(80, 25), 0x07);
  // The scroll window and the cursor are as before.
  EXPECT_EQ(terminal::console_screen().win_bottom(), 23);
  EXPECT_EQ(sysop::status_state().status_view, sysop::kViewNormal);
}

TEST_F(StatusTest, NormalViewSwitchesNodeAndJumpBack) {
  auto& rec = hostfiles::host_record();
  support::put_field(rec.at(hostfiles::host::printer), 2, "-1");
  support::put_field(rec.at(hostfiles::host::caller_alarm), 2, "-1");
  rec.set_u8(hostfiles::host::sysop_next, 'X');
  terminal::output_state().printer_echo = true;
  support::session_state().debug_copy = true;
  terminal::input_state().command_letter = 'E';
  auto& cfg = hostfiles::system_config();
  cfg.multi_node = true;
  cfg.node_number = "3";
  // A long program name starts further left and overwrites the city's end.
  support::session_state().program_name = "ABCDEFGHIJKLMNOPQRST";
  draw_status(sysop::kViewNormal);
  std::string r1 = row(24);
  EXPECT_EQ(r1.substr(0, 2), "3 ");
  EXPECT_EQ(attr(1, 24), 0x0F);   // the node number white on black
  EXPECT_EQ(attr(2, 24), 0x70);
  // The name ends in column 66 whatever its length: seven letters start at column 60, twenty at
  // 47, which is index 46 here. The 'X' between the two times is the sysop-next flag.
  EXPECT_EQ(r1.substr(46, 33), "ABCDEFGHIJKLMNOPQRST 13:50X14:05 ");
  EXPECT_NE(r1.find("OSLO, NO"), std::string::npos);
  // With the four switches set above, the empty brackets of the plain view become (PA)PF.
  EXPECT_EQ(row(25).substr(0, 65), padded(" (03-01-26)  #On=12  Sec0=20  Up=3/0k  Dn=7/0k  (PA)PF", 65));
  EXPECT_EQ(row(25).substr(65, 2), "E ");

  // Security 0: the statistics are left out, the switches stay.
  hostfiles::current_user().security = 0;
  draw_status(sysop::kViewNormal);
  EXPECT_EQ(row(25), padded("  (PA)PF", 65) + "E (Home)=Help  ");
}

TEST_F(StatusTest, HelpView) {
  sysop::sysop_key(sysop::scan::Home);
  // Bytes 0x18 and 0x19 are the up and down arrows of code page 437 and have to reach the model as
  // characters, not as control codes.
  EXPECT_EQ(row(24), padded(std::string("  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   ") +
                                "\x18\x19=+/-5min  v3.4", 80));
  EXPECT_EQ(row(25), padded("  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat ", 80));
  EXPECT_EQ(sysop::status_state().status_view, sysop::kViewHelp);
}

TEST_F(StatusTest, CallerViewMasksThePassword) {
  sysop::sysop_key(sysop::scan::PgDn);
  std::string r1 = row(24);
  EXPECT_EQ(r1.substr(0, 52), "  555-123-4567  /  555-765-4321   E/D: 271231  P/W: ");
  EXPECT_EQ(row(25), padded("  C1: Likes boats                      C2: Pays in fish                   ", 80));

  // Whatever the password holds, no character of it (nor its length) shows.
  for (std::string pw : {"SECRET", "************", "\xFE*", "#*\xFE", "SECRETSECRET"}) {
    support::put_field(hostfiles::current_user().record.at(hostfiles::user::password), 12, pw);
    draw_status(sysop::kViewCaller);
    std::string shown = row(24).substr(52, 12);
    // The stored field includes its padding blanks, so after a short password a blank mask would
    // fail as well.
    std::string stored(hostfiles::current_user().record.field(hostfiles::user::password, 12));
    EXPECT_EQ(shown.find_first_of(stored), std::string::npos) << pw;
    // Twelve equal characters for every password are what hides its length.
    EXPECT_EQ(shown, std::string(12, shown[0])) << pw;
    EXPECT_EQ(row(24).find(pw), std::string::npos);
  }
}

TEST_F(StatusTest, ConferenceMapPagesThroughAndWraps) {
  hostfiles::conference_state().highest = 150;
  hostfiles::extuser_state().ext_count = 120;
  auto& ext = hostfiles::caller_extuser();
  for (int c : {0, 5, 45, 147}) ext.set_flag(c, hostfiles::kConfRegistered, true);
  ext.set_flag(6, hostfiles::kConfJoined, true);   // joined is not registered

  std::string page0 = std::string(7, ' ') + "M.........1.........2.........3.........4.........5.........6.........";
  std::string page70 = std::string(7, ' ') + "7.........8.........9........10........11........12........13.........";
  std::string page140 = std::string(6, ' ') + "14........15";
  // A page covers 70 areas, so the fourth key press would start at 210, past the highest area 150,
  // and goes back to 0. Area n shows its last digit at index 8 + n - first: 147 on the page from
  // 140 is a 7 at index 15. The ruler's tens stand one column to the left, so the two rows read
  // together as the number.
  struct Step { int first; std::string ruler, areas; } steps[] = {
      {0, page0, " Areas: 0    5                                       5"},
      {70, page70, " Areas: "},
      {140, page140, " Areas:        7"},
      {0, page0, " Areas: 0    5                                       5"},
  };
  for (const auto& s : steps) {
    sysop::sysop_key(sysop::scan::PgUp);
    EXPECT_EQ(sysop::status_state().map_first, s.first);
    EXPECT_EQ(row(24), padded(s.ruler, 80)) << s.first;
    EXPECT_EQ(row(25), padded(s.areas, 80)) << s.first;
  }
  // Another view in between: the next PgUp shows the same page again.
  sysop::sysop_key(0x3B);   // F1, no action: view 0
  sysop::sysop_key(sysop::scan::PgUp);
  EXPECT_EQ(sysop::status_state().map_first, 0);
  // Redraws of the map (as after an external program) keep its page; the
  // next PgUp turns it.
  sysop::sysop_key(sysop::scan::PgUp);
  draw_status(sysop::kViewMap);
  draw_status(sysop::kViewMap);
  EXPECT_EQ(sysop::status_state().map_first, 70);
  EXPECT_EQ(row(24), padded(page70, 80));
  sysop::sysop_key(sysop::scan::PgUp);
  EXPECT_EQ(sysop::status_state().map_first, 140);
}

TEST_F(StatusTest, GarbageRecordsNeverSpillIntoTheCallersWindow) {
  // Escape, line ends, backspace, bell and NUL would move the cursor or start a sequence if they
  // were obeyed, while 0x39 is the digit 9 and fills the numeric fields with nines.
  for (std::uint8_t b : {0x1B, 0x0D, 0x0A, 0x08, 0x07, 0x00, 0xFF, 0x39}) {
    auto& cu = hostfiles::current_user();
    cu.record.fill(static_cast<char>(b));
    cu.security = 255;
    cu.conference = 65535;
    cu.full_name = std::string(30, static_cast<char>(b));
    auto& dr = hostfiles::door_record();
    dr.image.fill(static_cast<char>(b));
    // The fill has overwritten the display switch as well. It must be on again, since the test is
    // about what drawing does.
    support::put_field(dr.image.at(hostfiles::host::display), 2, "-1");
    dr.connect_speed_text = std::string(8, static_cast<char>(b));
    auto& cfg = hostfiles::system_config();
    cfg.multi_node = true;
    // Ninety characters are more than a whole row, so the node number alone could run past the
    // area if it were not cut.
    cfg.node_number = std::string(90, static_cast<char>(b));
    support::session_state().program_name = std::string(20, static_cast<char>(b));
    terminal::input_state().command_letter = static_cast<char>(b);
    hostfiles::conference_state().highest = 32767;

    terminal::scroll_window();
    terminal::clear_screen();
    terminal::goto_xy(1, 23);
    // Row 23 touches the status area, so it would be the first to show a scroll or a write one row
    // too high.
    terminal::console_write("last row of the caller's window");
    terminal::goto_xy(3, 5);
    terminal::console_write("hello");
    terminal::set_text_attribute(0x1E);
    // Views 0 and 2 come round twice, so returning from another view is checked too.
    for (int view : {0, 1, 2, 3, 2, 0}) {
      draw_status(view);
      EXPECT_EQ(row(5).substr(0, 10), "  hello   ") << int(b) << " view " << view;
      EXPECT_EQ(row(23).substr(0, 31), "last row of the caller's window") << int(b) << " view " << view;
      // "hello" was written from column 3, which leaves the cursor in column 8.
      EXPECT_EQ(terminal::where_x(), 8);
      EXPECT_EQ(terminal::where_y(), 5);
      EXPECT_EQ(terminal::text_attribute(), 0x1E);
      EXPECT_EQ(terminal::console_screen().win_bottom(), 23);
      // An escape byte from a field must not leave the parser inside a sequence, or it would
      // swallow the start of the caller's next output.
      EXPECT_FALSE(terminal::console_ansi().in_escape);
      EXPECT_EQ(row(24)[79], ' ');
      EXPECT_EQ(row(25)[79], ' ');
    }
  }
}

TEST_F(StatusTest, DisplayOffBlanksTheScreen) {
  terminal::scroll_window();
  terminal::goto_xy(10, 12);
  terminal::console_write("caller text");
  // F9 flips the switch in the host record. Turning it off blanks all 25 rows, the status area
  // included, and turning it on draws the area again.
  sysop::sysop_key(sysop::scan::F9);
  EXPECT_EQ(std::string(hostfiles::host_record().field(hostfiles::host::display, 2)), " 0");
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), std::string(80, ' ')) << r;
  EXPECT_EQ(terminal::where_x(), 1);
  EXPECT_EQ(terminal::where_y(), 1);
  // Output no longer reaches the local screen.
  terminal::emit("unseen");
  EXPECT_EQ(row(1), std::string(80, ' '));
  sysop::sysop_key(sysop::scan::F9);
  EXPECT_EQ(std::string(hostfiles::host_record().field(hostfiles::host::display, 2)), "-1");
  EXPECT_EQ(row(24).substr(0, 20), " (2400E) NORA NOVAK ");
}

TEST_F(StatusTest, InitAndClearTheArea) {
  terminal::full_window();
  terminal::goto_xy(1, 25);
  terminal::console_write("bottom");
  sysop::init_status_area();
  EXPECT_EQ(terminal::console_screen().win_bottom(), 23);
  // Text on row 25 moves up two rows to 23, which frees rows 24 and 25 for the area and leaves the
  // cursor on the window's last row.
  EXPECT_EQ(terminal::where_y(), 23);
  EXPECT_EQ(terminal::where_x(), 1);
  EXPECT_EQ(row(23).substr(0, 6), "bottom");   // scrolled up by the two line ends
  EXPECT_EQ(row(24).substr(0, 8), " (2400E)");
  sysop::clear_status_area();
  EXPECT_EQ(row(24), std::string(80, ' '));
  EXPECT_EQ(row(25), std::string(80, ' '));
  // Clearing the area must put the cursor back where it was.
  EXPECT_EQ(terminal::where_y(), 23);
}

}  // namespace
