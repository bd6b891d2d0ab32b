// The host's files as the session reads them: the no-caller report and the
// door-mode clean-up, the caller's side derived from PCBOARD.SYS, the write
// back refused for an image not read whole, the configuration's warnings,
// the caller who is in no record, and the command file taken.
#include <string>

#include "hostfiles/fixture.h"
#include "session/fatal.h"
#include "session/host_files.h"
#include "terminal/console.h"
#include "testlib/settings.h"
#include "wiring.h"

namespace hosttest {
namespace {

using namespace hostfiles;

// PCBOARD.SYS's 144 bytes with a caller at `speed`.
std::string host_bytes(std::string_view speed, char graphics) {
  // All kHostHeadSize bytes start as spaces, so a field that isn't set below reads as blank. Each
  // replace must put in exactly as many bytes as it takes out, or every later field would shift;
  // that is why `speed` has to be five characters, as in "2400 ".
  std::string b(kHostHeadSize, ' ');
  b.replace(host::connect_speed, 5, speed);
  // The explicit length keeps the zero byte, at which a plain C string would end. The bytes 03 00
  // are user number 3, low byte first.
  b.replace(host::user_number, 2, std::string("\x03\x00", 2));
  b[host::graphics] = graphics;
  b.replace(host::full_name, 10, "JOHN SMITH");
  return b;
}

class SessionHostFilesTest : public HostFilesTest {
 protected:
  void SetUp() override {
    HostFilesTest::SetUp();
    wiring::install_fatal_road();
    session::reset_fatal_road_for_tests();
  }
  void TearDown() override {
    // The reporter is global, so it is cleared here and not left for tests that expect none.
    support::set_fatal_reporter(nullptr);
    HostFilesTest::TearDown();
  }
};

TEST_F(SessionHostFilesTest, TheCallersSideComesFromTheRecord) {
  write_file(path("PCBOARD.SYS"), host_bytes("2400 ", 'Y'));
  session::load_host_record();
  EXPECT_FALSE(support::session_state().local_caller);
  EXPECT_TRUE(terminal::output_state().graphics);

  // The second image turns both results round, so a load has to set the flags either way and not
  // just raise them.
  write_file(path("PCBOARD.SYS"), host_bytes("Local", '7'));
  session::load_host_record();
  EXPECT_TRUE(support::session_state().local_caller);
  EXPECT_FALSE(terminal::output_state().graphics);
}

TEST_F(SessionHostFilesTest, NoCallerIsFatalAndDeletesDoorBatForDoorModes) {
  struct Case {
    std::string bytes;
    char mode;
    bool bat_deleted;
    const char* text;
  };
  // Blanking the first letter of the name is enough to count as no caller, although the rest of it
  // and user number 3 are still there.
  std::string blank_name = host_bytes("2400 ", 'Y');
  blank_name[host::full_name] = ' ';
  std::string spaces_number = host_bytes("2400 ", 'Y');
  spaces_number.replace(host::user_number, 2, "  ");
  std::string minus_one = host_bytes("2400 ", 'Y');
  minus_one.replace(host::user_number, 2, "-1");
  // U shows the two number bytes as an unsigned word, low byte first, with separators. Two spaces
  // are 20 20 hex, or 8,224; the characters "-1" are 2D 31 hex, or 49 * 256 + 45 = 12,589. Mode K
  // is the one listed here that keeps $DOOR.BAT.
  const Case cases[] = {
      {blank_name, '-', true, "U=3"},
      {blank_name, 'N', true, "U=3"},
      {spaces_number, 'R', true, "U=8,224"},
      {minus_one, 'K', false, "U=12,589"},
      {"", '-', true, "U=0"},  // too short to name a caller
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.mode) + c.text);
    write_file(path("PCBOARD.SYS"), c.bytes);
    // An earlier round may have deleted the batch file, and its error file could pass for this
    // round's report, so both are set up afresh.
    write_file(path("$DOOR.BAT"), "door");
    fs::remove(path("$door.err"));
    support::session_state().door_mode_letter = c.mode;
    EXPECT_DOOR_FATAL(session::load_host_record(),
                      std::string("Not Logged In or Invalid User Number in PCBOARD.SYS! ") + c.text);
    EXPECT_EQ(fs::exists(path("$DOOR.BAT")), !c.bat_deleted);
  }
  // A missing file takes another road than a short one: the open itself fails, with its own code.
  fs::remove(path("PCBOARD.SYS"));
  fs::remove(path("$door.err"));
  EXPECT_DOOR_FATAL(session::load_host_record(), "Error: [9,990] Can't open: ");
}

// A record with its logon at 2000 minutes and its time allowed in seconds:
// taken at the door's start (10:30 on the test's clock) in the form KELHOST
// names, and one line in the callers log for the call, however often the
// record is read again after a program.
TEST_F(SessionHostFilesTest, RecordTakenInTheHostsFormAndItsCorrectionLoggedOnce) {
  system_config().callers_log = path("CALLER").string();
  std::string b = host_bytes("2400 ", 'Y');
  b.replace(host::logon_minute, 2, std::string("\xD0\x07", 2));  // 2000
  b.replace(host::logon_time, 5, "33:20");
  b.replace(host::time_allowed, 2, std::string("\x7C\x0B", 2));  // 2940
  b.replace(host::full_name + 10, 15, std::string(15, '\0'));
  for (std::size_t off : {host::minutes_used, host::conf_add_time, host::credit_minutes})
    b.replace(off, 2, std::string(2, '\0'));
  write_file(path("PCBOARD.SYS"), b);
  struct Case {
    const char* kelhost;
    int allowed;
    std::string log;
  };
  const Case cases[] = {
      {nullptr, 1440, "PCBOARD.SYS fixed: logon minute, logon time, over a day, NULs"},
      {"WWIV", 49, ""},
      {"maximus", 1440, "PCBOARD.SYS fixed: logon minute, logon time, over a day, NULs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kelhost ? c.kelhost : "no KELHOST");
    if (c.kelhost) testlib::set_setting("KELHOST", c.kelhost);
    else testlib::unset_setting("KELHOST");
    reset_door_record();
    clock_.set(kToday);
    fs::remove(path("CALLER"));
    screen_.clear();
    session::load_host_record();
    session::log_host_corrections();
    clock_.advance_ms(5 * 60 * 1000);
    session::load_host_record();  // after a program, five minutes on
    EXPECT_EQ(host_record().i16(host::logon_minute), 630);
    EXPECT_EQ(host_record().field(host::logon_time, 5), "10:30");
    EXPECT_EQ(host_record().i16(host::time_allowed), c.allowed);
    EXPECT_EQ(host_record().field(host::full_name, 25), "JOHN SMITH" + std::string(15, ' '));
    std::string log = c.log.empty() ? "" : c.log + std::string(62 - c.log.size(), ' ') + "\r\n";
    EXPECT_EQ(read_file(path("CALLER")), log);
    const bool warned = screen_.find("Warning: KELHOST=maximus is not pcboard or wwiv") != std::string::npos;
    EXPECT_EQ(warned, c.kelhost && std::string(c.kelhost) == "maximus") << screen_;
  }
}

TEST_F(SessionHostFilesTest, AnImageNotReadWholeIsLeftAloneAndLogged) {
  system_config().callers_log = path("CALLER").string();
  // No load_host_record() has run in this test, so there is no whole image to write back.
  write_file(path("PCBOARD.SYS"), "untouched");
  session::save_host_record();
  EXPECT_EQ(read_file(path("PCBOARD.SYS")), "untouched");
  EXPECT_NE(read_file(path("CALLER")).find("PCBOARD.SYS not written back: it was not read whole"), std::string::npos);

  fs::remove(path("CALLER"));
  support::session_state().local_session = true;  // a local run has no host record to mention
  session::save_host_record(true);
  EXPECT_EQ(read_file(path("PCBOARD.SYS")), "untouched");
  EXPECT_FALSE(fs::exists(path("CALLER")));
}

TEST_F(SessionHostFilesTest, ConfigurationWarningsAreShown) {
  std::string dat = "*** PCBoard Version 15.0 data file ***\r\nTHE SYSOP\r\n";
  for (int line = 3; line <= 28; ++line) dat += "\r\n";
  dat += "C:\\MAIN\\USERS\r\n";
  write_file(path("PCBOARD.DAT"), dat);
  session::load_system_config();
  EXPECT_EQ(0u, screen_.find("Warning: not tested with this version of PCBoard!\r\nWarning: ")) << screen_;
  EXPECT_NE(screen_.find("PCBOARD.DAT ends before line 30: the lines after it are taken as empty\r\n"),
            std::string::npos) << screen_;

  fs::remove(path("PCBOARD.DAT"));
  EXPECT_DOOR_FATAL(session::load_system_config(), "[108] Can't open:");
  // An empty one is named, with what is wrong, not left to fail later as a
  // users file with no name; the report's header has no end-of-file marker
  // for a node.
  write_file(path("PCBOARD.DAT"), "");
  EXPECT_DOOR_FATAL(session::load_system_config(), "Error: PCBOARD.DAT is empty\r\n   " + path("PCBOARD.DAT").string());
  EXPECT_EQ(door_err().find('\x1a'), std::string::npos) << door_err();
  write_file(path("PCBOARD.DAT"), "*** PCBoard Version 15.0 data file ***\r\nTHE SYSOP\r\n");
  EXPECT_DOOR_FATAL(session::load_system_config(), "Error: PCBOARD.DAT names no users file (it ends before line 3)");
}

TEST_F(SessionHostFilesTest, ACallerInNoRecordIsFatal) {
  write_file(path("USERS"), std::string(reinterpret_cast<const char*>(make_user_record({.name = "SYSOP"}).at(0)),
                                        kUserRecordSize));
  system_config().users_file = path("USERS").string();
  host_record().set_u16(host::user_number, 1);
  host_record().set_field(host::full_name, 25, "John Doe");
  EXPECT_DOOR_FATAL(session::load_caller(), "Caller John Doe is not USERS record 1 (SYSOP), nor in the user index");

  // A caller past record 65,535: PCBOARD.SYS's number wrapped to record 1.
  UserRecord far = make_user_record({.name = "JOHN DOE"});
  {
    std::fstream f(path("USERS"), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(65536L * static_cast<long>(kUserRecordSize));
    f.write(reinterpret_cast<const char*>(far.at(0)), kUserRecordSize);
  }
  fs::remove(path("$door.err"));
  session::reset_fatal_road_for_tests();
  EXPECT_DOOR_FATAL(session::load_caller(),
                    "Caller John Doe is USERS record 65,537: past 65,535, the highest record PCBOARD.SYS and PCBNDX can name");
}

TEST_F(SessionHostFilesTest, CommandFileBecomesTheCommandLine) {
  terminal::input_state().cmd_line = "OLD";
  write_file(path("$DOOR.CMD"), "Y;S\r\n");
  // The first call uses up the file, so the second finds none and must clear the line; otherwise
  // "Y;S" would be run again.
  session::take_door_command();
  EXPECT_EQ(terminal::input_state().cmd_line, "Y;S");
  session::take_door_command();  // no command file
  EXPECT_EQ(terminal::input_state().cmd_line, "");
}

}  // namespace
}  // namespace hosttest
