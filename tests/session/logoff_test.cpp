// The logoff by the door: the statistics in the caller's record, the log
// lines, the quick logoff, the end-after-caller marks and the event move.
#include <gtest/gtest.h>

#include "session/logoff.h"
#include "session/logoff_fixture.h"
#include "terminal/more.h"
#include "testlib/settings.h"

namespace {

using hostfiles::host_record;
namespace host = hostfiles::host;
namespace user = hostfiles::user;

// Both counts include the minute in progress, so the same start and end gives 1, and 10:00 to
// 10:30 (600 to 630) gives 31. Across midnight the two part ways: for 1430 to 10 the session is 10
// + 1440 - 1430 + 1 = 21, while today's share starts at midnight and is 10 + 1 = 11.
TEST(LogoffMinutes, SameDayAndAcrossMidnight) {
  struct Case { int start, now, session, today; };
  const Case cases[] = {
      {600, 630, 31, 31},       // 10:00 to 10:30
      {600, 600, 1, 1},         // the same minute counts one
      {1430, 10, 21, 11},       // 23:50 to 00:10
      {1439, 0, 2, 1},
  };
  for (const auto& c : cases) {
    auto m = session::logoff_minutes(c.start, c.now);
    EXPECT_EQ(m.session, c.session) << c.start << "->" << c.now;
    EXPECT_EQ(m.today, c.today) << c.start << "->" << c.now;
  }
}

// Starts each test with a remote caller who logged on at 23:50 and whose record was last dated 7
// March with 40 minutes used. Because at() sets the clock to 8 March, a logoff finds a new date
// unless the test first overwrites last_date.
class LogoffTest : public LogoffFixture {
 protected:
  void SetUp() override {
    LogoffFixture::SetUp();
    remote_caller();
    auto& rec = hostfiles::current_user().record;
    rec = hostfiles::make_user_record({.name = "JOHN DOE", .security = 20, .last_date = "260307"});
    rec.set_u16(user::minutes_today, 40);
    hostfiles::current_user().full_name = "JOHN DOE";
    host_record().set_field(host::full_name, host::full_name_width, "JOHN DOE");
    host_record().set_field(host::port_speed, 5, "38400");
    host_record().set_field(host::connect_speed, 5, "2400 ");
    // The text and the minute count below must describe the same moment: 23 * 60 + 50 = 1430. The
    // text ends up in the record's last_time, the number feeds the minute arithmetic.
    host_record().set_field(host::logon_time, 5, "23:50");
    host_record().set_i16(host::logon_minute, 1430);
    host_record().set_u8(host::sysop_next, ' ');
    support::session_state().session_ending = true;
  }
  // The door ends the session at this time of day on 8 March.
  void at(int hour, int minute) {
    platform::LocalTime t;
    t.year = 2026; t.month = 3; t.day = 8; t.hour = hour; t.minute = minute;
    clock_.set(t);
  }
  // A log line is filled with blanks to 62 characters, and log_lines() strips only the CR LF, so
  // expected texts need the same blanks. A longer text would be cut here.
  std::string padded(std::string s) const { s.resize(62, ' '); return s; }
};

TEST_F(LogoffTest, MidnightSessionResetsTodayAndLogsAutomatically) {
  at(0, 10);
  host_record().set_i16(host::credit_minutes, 3);
  support::session_state().door_mode_letter = 'G';
  session::logoff();

  const auto& rec = hostfiles::current_user().record;
  EXPECT_EQ(rec.field(user::last_date, 6), "260308");
  EXPECT_EQ(rec.field(user::last_time, 5), "23:50");
  EXPECT_EQ(rec.u16(user::minutes_today), 11 - 3);  // reset by the new date, then today's 11 less the credit
  EXPECT_EQ(support::session_state().exit_state, -85);
  EXPECT_NE(line.find("Minutes Used: 21"), std::string::npos);
  EXPECT_LT(terminal::more_state().line_count, 0);  // no More prompt in the logoff output

  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3u);
  // The log gives the whole session, 21 minutes, although only the 11 since midnight count towards
  // the record.
  EXPECT_EQ(lines[0], padded("      Minutes Used: 21"));
  EXPECT_EQ(lines[1], padded("03-08-26 (00:10)  JOHN DOE Off Automatically"));
  EXPECT_EQ(lines[2], std::string(62, '*'));
}

// The sysop added more minutes than the caller had used today: the count
// stops at 0.
TEST_F(LogoffTest, MinutesTodayNeverGoBelowZero) {
  at(23, 51);
  host_record().set_i16(host::credit_minutes, 60);
  session::logoff();
  EXPECT_EQ(hostfiles::current_user().record.u16(user::minutes_today), 0);
}

// Minutes the sysop took away (or a host's credit field holding something
// else) are not minutes used: today's count grows by the call's length at
// most, and stops at the field's limit.
TEST_F(LogoffTest, MinutesTodayGrowByTheCallsLengthAtMost) {
  struct Case { int credit; int before; int after; };
  // The call is 1439 - 1430 + 1 = 10 minutes. A credit of -300 adds nothing beyond those 10, a
  // credit of 3 leaves 7, and 65530 + 10 would pass the 16-bit limit, so it stays at 65535.
  const Case cases[] = {{-300, 40, 40 + 10}, {3, 40, 40 + 10 - 3}, {0, 65530, 65535}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.credit);
    at(23, 59);  // on since 23:50: ten minutes
    auto& rec = hostfiles::current_user().record;
    // Dated the same day as the clock, so the earlier minutes are kept and added to instead of
    // being reset. It is set again in each pass along with the count, because the logoff before it
    // has updated the record.
    rec.set_field(user::last_date, 6, "260308");
    rec.set_u16(user::minutes_today, static_cast<std::uint16_t>(c.before));
    host_record().set_i16(host::credit_minutes, static_cast<std::int16_t>(c.credit));
    session::logoff();
    EXPECT_EQ(rec.u16(user::minutes_today), c.after);
  }
}

// Mode letter G gives "Automatically" even with the session ending; otherwise the ending flag
// chooses between "Abnormally" and "Normally". The node number is set in every case, yet it
// appears only when multi_node is on, taking the place of the second blank.
TEST_F(LogoffTest, ReasonAndNodeInTheLogLine) {
  struct Case { char mode; bool ending; bool multi; const char* tail; };
  const Case cases[] = {
      {'G', true, false, "03-08-26 (10:30)  JOHN DOE Off Automatically"},
      {'-', true, false, "03-08-26 (10:30)  JOHN DOE Off Abnormally"},
      {'-', false, false, "03-08-26 (10:30)  JOHN DOE Off Normally"},
      {'-', true, true, "03-08-26 (10:30) (3) JOHN DOE Off Abnormally"},
  };
  for (const auto& c : cases) {
    // The log is appended to, so without this the later cases would find more than three lines.
    unlink(path("CALLER").c_str());
    at(10, 30);
    auto& s = support::session_state();
    s.door_mode_letter = c.mode;
    s.session_ending = c.ending;
    s.exit_state = -99;
    hostfiles::system_config().multi_node = c.multi;
    hostfiles::system_config().node_number = "3";
    session::logoff_report(5);
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u) << c.tail;
    EXPECT_EQ(lines[1], padded(c.tail));
  }
}

TEST_F(LogoffTest, PcbGLeavesEverythingToTheHost) {
  testlib::set_setting("PCB-G", "1");
  at(0, 10);
  // A copy of the bytes, taken before the call. At 00:10 on a new date an ordinary logoff would
  // change the date, time and minutes, so equality shows that the record was left alone.
  auto before = hostfiles::current_user().record.bytes;
  session::logoff();
  EXPECT_EQ(hostfiles::current_user().record.bytes, before);
  EXPECT_FALSE(exists("CALLER"));
  EXPECT_EQ(line.find("Minutes Used"), std::string::npos);
  EXPECT_EQ(support::session_state().exit_state, -99);
}

// Either a typed Q or mode letter G is enough to copy port_speed over connect_speed; other input
// leaves the connect speed as it was.
TEST_F(LogoffTest, QuickLogoffCopiesThePortSpeed) {
  struct Case { const char* typed; char mode; const char* speed; };
  const Case cases[] = {{"Q", '-', "38400"}, {"", 'G', "38400"}, {"", '-', "2400 "}, {"X", 'N', "2400 "}};
  for (const auto& c : cases) {
    at(10, 30);
    // Put back in each pass, since a case that copies would otherwise leave 38400 for the next
    // one.
    host_record().set_field(host::connect_speed, 5, "2400 ");
    terminal::cmd_line() = c.typed;
    support::session_state().door_mode_letter = c.mode;
    session::logoff();
    EXPECT_EQ(host_record().field(host::connect_speed, 5), c.speed) << c.typed << c.mode;
  }
}

// A mark already in sysop_next produces ENDPCB at this logoff. The exit_after_call setting only
// places the mark in the host record and creates no file in the same call. ENDPCB is removed in
// between so that the last check speaks for the second logoff alone.
TEST_F(LogoffTest, EndAfterThisCaller) {
  at(10, 30);
  host_record().set_u8(host::sysop_next, 'X');
  session::logoff();
  EXPECT_TRUE(exists("ENDPCB"));

  unlink(path("ENDPCB").c_str());
  host_record().set_u8(host::sysop_next, ' ');
  hostfiles::system_config().exit_after_call = true;
  session::logoff();
  EXPECT_EQ(host_record().u8(host::sysop_next), 'X');
  EXPECT_FALSE(exists("ENDPCB"));
}

TEST_F(LogoffTest, DueEventMovesEventSysWithItsLogLines) {
  auto& cfg = hostfiles::system_config();
  cfg.event_active = true;
  cfg.event_time = "10:30";
  cfg.event_lead_minutes = 5;
  // Logon moves to 10:00, so that the 10:30 logoff is a same-day session and not one from 23:50
  // across midnight.
  host_record().set_i16(host::logon_minute, 600);
  write("EVENT.SYS", "@echo event\r\n");
  at(10, 30);  // the event's time has come
  session::logoff();
  EXPECT_FALSE(exists("EVENT.SYS"));
  EXPECT_EQ(read("EVENT.BAT"), "@echo event\r\n");
  EXPECT_TRUE(support::session_state().event_ran);
  auto lines = log_lines();
  // The three usual logoff lines come first, then the event line and a closing row of stars of its
  // own.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], padded("      Scheduled Event ran at 10:30"));
  EXPECT_EQ(lines[4], std::string(62, '*'));
  EXPECT_EQ(line.find("Scheduled Event"), std::string::npos);  // logged, not shown
}

TEST_F(LogoffTest, EventNotDueOrEventSysMissing) {
  auto& cfg = hostfiles::system_config();
  cfg.event_active = true;
  cfg.event_time = "12:00";
  host_record().set_i16(host::logon_minute, 600);
  write("EVENT.SYS", "x");
  at(10, 30);
  session::logoff();
  EXPECT_TRUE(exists("EVENT.SYS"));
  EXPECT_FALSE(support::session_state().event_ran);

  // Due, but the host left no EVENT.SYS: the logoff still completes.
  unlink(path("EVENT.SYS").c_str());
  // The time is now due, so this second logoff reaches the move and finds nothing to rename. It
  // must neither create EVENT.BAT nor stop short of the final exit state.
  cfg.event_time = "10:30";
  session::logoff();
  EXPECT_FALSE(exists("EVENT.BAT"));
  EXPECT_EQ(support::session_state().exit_state, -85);
}

TEST_F(LogoffTest, LogoffBatchRunsAndAFailingOneDoesNotStopTheLogoff) {
  testlib::set_setting("NOSAVE", "1");
  // The batch is run as a shell script. It leaves its trace beside itself through $0, so the check
  // holds whatever directory it runs in, and exit 3 supplies the failure.
  write("$$LOGOFF.BAT", "echo ran > \"$(dirname \"$0\")/BATCH.RAN\"\nexit 3\n");
  at(10, 30);
  session::logoff();
  EXPECT_TRUE(exists("BATCH.RAN"));
  EXPECT_EQ(support::session_state().exit_state, -85);
  EXPECT_EQ(log_lines().size(), 3u);
}

// What the batch leaves in $DOOR.RES is shown even though the session is
// ending: the logoff's output runs on.
TEST_F(LogoffTest, ResultFileOfTheLogoffBatchReachesTheCaller) {
  testlib::set_setting("NOSAVE", "1");
  hostfiles::door_files().result_file = path("$DOOR.RES");
  // Two layers of escaping: the doubled backslashes leave \r\n for printf to turn into CR LF, and
  // \$ keeps the shell from expanding $DOOR as a variable inside the double quotes. The name must
  // match result_file above, and the file is gone once it has been shown.
  write("$$LOGOFF.BAT", "printf 'Batch says goodbye\\r\\n' > \"$(dirname \"$0\")/\\$DOOR.RES\"\n");
  support::session_state().session_ending = true;
  at(10, 30);
  session::logoff();
  EXPECT_NE(screen.find("Batch says goodbye"), std::string::npos) << screen;
  EXPECT_FALSE(exists("$DOOR.RES"));
}

}  // namespace
