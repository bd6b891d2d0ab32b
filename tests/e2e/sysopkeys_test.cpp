// The sysop's keys on a real terminal while a remote caller waits: the console
// drawn by ncursesw is read back through libvterm, the caller's line is a
// second pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"
#include "testlib/vterm_screen.h"

#ifdef VARDELO_HAVE_VTERM

namespace {

namespace fs = std::filesystem;

std::string console_text(const std::string& output) {
  testlib::VtermScreen screen(25, 80, testlib::VtermScreen::Bytes::Utf8);
  screen.feed(output);
  return screen.text();
}

std::string console_row(const std::string& output, int r) {
  testlib::VtermScreen screen(25, 80, testlib::VtermScreen::Bytes::Utf8);
  screen.feed(output);
  return screen.row(r);
}

// Waits until the console's row r shows `text`.
::testing::AssertionResult row_shows(testlib::PtyProcess& door, int r, const std::string& text) {
  if (door.wait_until([&](const std::string& o) { return console_row(o, r).find(text) != std::string::npos; }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "row " << r << " never showed " << text << ":\n"
                                       << console_text(door.output());
}

// The door on a 25-row console in a pty, the caller on a second pty, both
// waiting at the opening screen's pause.
void start_at_the_pause(const std::string& dir, testlib::PtyChannel& caller, testlib::PtyProcess& door) {
  const std::string bin = VARDELO_BIN_DIR;
  ASSERT_TRUE(caller.open());
  ASSERT_TRUE(door.start({bin + "/vardelo", "C:\\DOOR\\VARDELO.CFG", dir},
                         {"TERM=xterm-256color", "KELDRIVES=C=" + dir, "EXTUSER=C:\\MAIN\\EXTUSER",
                          "CONFINFO=C:\\MAIN\\CONFINFO", "KELCOMM=" + caller.slave_path(), "-KELCONSOLE",
                          "-PCB", "-OVCRT", "-NOCD", "-COMSPEC"},
                         dir + "/DOOR", 25, 80));
  ASSERT_TRUE(caller.expect("Press (Enter) to continue", 15000))
      << caller.output() << "\nconsole:\n" << console_text(door.output());
}

TEST(SysopKeys, UpF9TwiceAndF8WhileTheCallerWaits) {
  const std::string bin = VARDELO_BIN_DIR;
  if (!fs::exists(bin + "/vardelo") || !fs::exists(bin + "/pcbhost"))
    GTEST_SKIP() << "the door or pcbhost is not built";
  std::string why;
  const std::string dir = testlib::make_sample_system("sysopkeys", &why);
  ASSERT_FALSE(dir.empty()) << why;
  ASSERT_EQ(testlib::prepare_call(dir, {"--user", "nora novak", "--speed", "2400"}, &why), 0) << why;
  testlib::write_file_bytes(dir + "/DOOR/KELDUMP", "The sysop has ended your call.\r\n");

  testlib::PtyChannel caller;
  testlib::PtyProcess door;
  start_at_the_pause(dir, caller, door);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(row_shows(door, 23, "(2400) NORA NOVAK - "));
  ASSERT_TRUE(row_shows(door, 24, "(Home)=Help"));

  // Up: five more minutes, nothing for the caller to see.  F9 after it blanks
  // the local screen; once that shows, Up has been taken too.
  std::size_t caller_seen = caller.output().size();
  door.send("\x1b[A");
  // F9: the local screen goes blank.
  door.send("\x1b[20~");
  EXPECT_TRUE(door.wait_until([](const std::string& o) { return console_text(o).empty(); }))
      << console_text(door.output());
  caller.pump(0);
  // (The prompt's wait may set its colour again; no text reaches the caller.)
  std::string after = caller.output().substr(caller_seen);
  for (std::size_t esc; (esc = after.find("\x1b[")) != std::string::npos;) {
    std::size_t end = after.find_first_of("ABCDHJKfmsu", esc + 2);
    after.erase(esc, end == std::string::npos ? std::string::npos : end - esc + 1);
  }
  EXPECT_EQ(after, "") << caller.output().substr(caller_seen);

  // F9 again: the status area is back (the caller's text returns as output goes on).
  door.send("\x1b[20~");
  EXPECT_TRUE(row_shows(door, 23, "NORA NOVAK"));

  // F8: KELDUMP for the caller, the session ends and the door leaves.
  door.send("\x1b[19~");
  EXPECT_TRUE(caller.expect("The sysop has ended your call.", 10000)) << caller.output();
  EXPECT_EQ(door.wait_exit(20000), 0) << console_text(door.output());

  std::string log;
  for (const auto& e : fs::directory_iterator(dir + "/MAIN"))
    if (e.path().filename().string().rfind("CALLER", 0) == 0) log += testlib::read_file_bytes(e.path().string());
  EXPECT_NE(log.find("      Automatic Disconnect Completed!"), std::string::npos) << log;
  std::string sys = testlib::read_file_bytes(dir + "/PCBOARD.SYS");
  ASSERT_GE(sys.size(), 128u);
  EXPECT_EQ(sys.substr(0, 2), "-1");                    // F9 twice: the display is on again
  // The caller is gone from the node (65, the conference, is refreshed from the user record).
  EXPECT_EQ(sys.substr(9, 56), std::string(56, ' '));
  EXPECT_EQ(sys.substr(66, 62), std::string(62, ' '));
  testlib::remove_tree(dir);
}

// F10 at the sysop's terminal: the two type to each other until the sysop's
// ESC, and the caller's pause comes back.
TEST(SysopKeys, F10ChatFromTheConsole) {
  const std::string bin = VARDELO_BIN_DIR;
  if (!fs::exists(bin + "/vardelo") || !fs::exists(bin + "/pcbhost"))
    GTEST_SKIP() << "the door or pcbhost is not built";
  std::string why;
  const std::string dir = testlib::make_sample_system("sysopchat", &why);
  ASSERT_FALSE(dir.empty()) << why;
  ASSERT_EQ(testlib::prepare_call(dir, {"--user", "nora novak"}, &why), 0) << why;

  testlib::PtyChannel caller;
  testlib::PtyProcess door;
  start_at_the_pause(dir, caller, door);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(row_shows(door, 23, "NORA NOVAK"));

  door.send("\x1b[21~");
  ASSERT_TRUE(caller.expect("Sysop CHAT active at", 10000)) << caller.output();
  door.send("hello there");
  // Each key comes in the colour of the one who typed it.
  ASSERT_TRUE(caller.wait_until([](const std::string& o) {
    return testlib::without_colours(o).find("hello there") != std::string::npos;
  }))
      << caller.output();
  caller.send("hi sysop");
  EXPECT_TRUE(door.wait_until([](const std::string& o) { return console_text(o).find("hi sysop") != std::string::npos; }))
      << console_text(door.output());
  door.send("\x1b");
  ASSERT_TRUE(caller.expect("Sysop CHAT ended at", 10000)) << caller.output();
  ASSERT_TRUE(caller.expect("Press (Enter) to continue", 10000)) << caller.output();
  testlib::remove_tree(dir);
}

}  // namespace

#endif
