// The sysop's keys: their effect on the host and user records, typeahead,
// line_count, session_ending and the callers log, and the two roads by which
// they arrive (emit's keyboard poll and get_key's wait).
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "hostfiles/call_files.h"
#include "platform/fs.h"
#include "platform/line.h"
#include "platform/shell.h"
#include "status_fixture.h"
#include "sysop/keys.h"
#include "terminal/debug_file.h"
#include "terminal/printer.h"
#include "terminal/serial.h"
#include "testlib/fake_line.h"
#include "testlib/settings.h"

namespace {

using sysop::sysop_key;
namespace sc = sysop::scan;
namespace hh = hostfiles::host;

// Presses sysop keys, mostly by calling sysop_key with a scan code, and checks what changed in the
// shared state: the host and user records, the typeahead, the line counter, the session flags, the
// log and the screen rows. Later tests send escape sequences through the keyboard device instead,
// so the keys pass through emit and get_key first. The caller counts as local until remote_caller
// opens a line in memory, which the lock-out needs.
class KeysTest : public SysopFixture {
 protected:
  std::string host(std::size_t off, std::size_t w) const {
    return std::string(hostfiles::host_record().field(off, w));
  }
  std::int16_t& line_count() { return terminal::more_state().line_count; }
  // A caller on the line, carrier up.
  void remote_caller() {
    ASSERT_TRUE(terminal::com_open_line(std::make_unique<testlib::FakeLine>(), terminal::SerialConfig{}));
    support::session_state().local_caller = false;
  }
};

TEST_F(KeysTest, SwitchesToggle) {
  struct Case { std::uint8_t key; std::size_t offset; } cases[] = {
      {sc::F3, hh::printer}, {sc::F4, hh::page_bell}, {sc::F7, hh::caller_alarm}, {sc::F9, hh::display}};
  for (const auto& c : cases) {
    auto& rec = hostfiles::host_record();
    support::put_field(rec.at(c.offset), 2, "XY");   // anything not starting with "-" is off
    // The first press must write -1 over any value that does not start with a minus sign, and the
    // second must write a blank and a 0.
    sysop_key(c.key);
    EXPECT_EQ(host(c.offset, 2), "-1") << int(c.key);
    sysop_key(c.key);
    EXPECT_EQ(host(c.offset, 2), " 0") << int(c.key);
  }
  // Alt-N and Alt-X share the sysop-next flag.
  sysop_key(sc::AltN);
  EXPECT_EQ(host(hh::sysop_next, 1), "N");
  // Alt-X while the flag holds N replaces it with X. Only the key that set the flag clears it to a
  // blank, as the next press shows.
  sysop_key(sc::AltX);
  EXPECT_EQ(host(hh::sysop_next, 1), "X");
  sysop_key(sc::AltX);
  EXPECT_EQ(host(hh::sysop_next, 1), " ");
  sysop_key(sc::AltN);
  sysop_key(sc::AltN);
  EXPECT_EQ(host(hh::sysop_next, 1), " ");
  EXPECT_TRUE(log().empty());
}

TEST_F(KeysTest, TimeKeys) {
  auto& rec = hostfiles::host_record();
  struct Case { std::uint8_t key; std::int16_t left; int change; } cases[] = {
      {sc::Down, 4, -1}, {sc::Down, 5, -5}, {sc::Down, 0, -1}, {sc::Down, 120, -5}, {sc::Up, 1, 5}};
  // Down takes five minutes while at least five are left, otherwise one. From a credit of 10, 5
  // minutes left gives 5, but 4 minutes left gives 9. Up adds five even with one minute left.
  for (const auto& c : cases) {
    rec.set_i16(hh::credit_minutes, 10);
    rec.set_i16(hh::minutes_left, c.left);
    sysop_key(c.key);
    EXPECT_EQ(rec.i16(hh::credit_minutes), 10 + c.change) << int(c.key) << " with " << c.left;
  }
}

TEST_F(KeysTest, DownWithTheTimeLeftTheWatchdogComputed) {
  // 13:50 logon, 14:05 now, 19 minutes allowed: 4 left.
  auto& rec = hostfiles::host_record();
  rec.set_u16(hh::logon_minute, 13 * 60 + 50);
  rec.set_i16(hh::time_allowed, 19);
  for (auto off : {hh::minutes_used, hh::conf_add_time, hh::credit_minutes}) rec.set_i16(off, 0);
  // Logon at 13:50 plus 19 minutes ends at 14:09, which is 4 minutes from now. That is below five,
  // so Down takes one minute and 3 remain.
  ASSERT_EQ(terminal::time_left(), 4);
  sysop_key(sc::Down);
  EXPECT_EQ(rec.i16(hh::credit_minutes), -1);
  EXPECT_EQ(terminal::time_left(), 3);
}

TEST_F(KeysTest, LockOutOnlyForARemoteCaller) {
  sysop_key(sc::F2);   // the caller is at the console
  EXPECT_EQ(hostfiles::current_user().record.u8(hostfiles::user::security), 20);
  EXPECT_FALSE(support::session_state().session_ending);

  remote_caller();
  sysop_key(sc::F2);
  EXPECT_EQ(hostfiles::current_user().record.u8(hostfiles::user::security), 0);
  EXPECT_TRUE(support::session_state().session_ending);
  EXPECT_NE(line_.find("Automatic Lock-Out completed!"), std::string::npos);
  // The log line is padded with blanks to 62 characters before the line end: 6 of indent and 29 of
  // text make 35, so 27 blanks follow.
  EXPECT_EQ(log(), "      Automatic Lock-Out completed!" + std::string(62 - 35, ' ') + "\r\n");
}

TEST_F(KeysTest, DisconnectLogsWithoutShowing) {
  remote_caller();
  sysop_key(sc::F8);
  EXPECT_TRUE(support::session_state().session_ending);
  EXPECT_EQ(line_.find("Disconnect"), std::string::npos);
  EXPECT_EQ(log(), "      Automatic Disconnect Completed!" + std::string(62 - 37, ' ') + "\r\n");
  // From then on every wait answers at once.
  EXPECT_EQ(terminal::get_key(), terminal::KEY_CARRIER_LOST);
}

TEST_F(KeysTest, PrinterEchoTurnsGraphicsOff) {
  const std::string printer = dir_ + "/PRN";
  testlib::set_setting("KELPRN", printer);
  hostfiles::system_config().printer_port = 1;
  remote_caller();
  terminal::output_state().graphics = true;
  hostfiles::host_record().set_u8(hh::graphics, 'Y');
  sysop_key(sc::AltP);
  EXPECT_TRUE(terminal::output_state().printer_echo);
  EXPECT_FALSE(terminal::output_state().graphics);
  EXPECT_EQ(host(hh::graphics, 1), "N");
  terminal::emit("printed");
  terminal::printer_close();
  EXPECT_EQ(testlib::read_file_bytes(printer), "printed");
  // Off again: graphics stay off.
  sysop_key(sc::AltP);
  EXPECT_FALSE(terminal::output_state().printer_echo);
  EXPECT_FALSE(terminal::output_state().graphics);
  testlib::unset_setting("KELPRN");
}

TEST_F(KeysTest, MacrosGoIntoTypeaheadWithEnter) {
  auto& cfg = hostfiles::system_config();
  cfg.fkey_macros[0] = "hello";
  cfg.fkey_macros[9] = std::string(200, 'x');
  sysop_key(sc::ShiftF1);
  EXPECT_EQ(terminal::input_state().typeahead.str(), "hello\r");
  sysop_key(sc::ShiftF10);
  // The 200 characters are cut to 127 so that the closing Enter still fits into the 128 of the
  // typeahead.
  EXPECT_EQ(terminal::input_state().typeahead.size(), 128u);
  EXPECT_EQ(terminal::input_state().typeahead.str().back(), '\r');

  // Shift-F3 with an empty macro answers the current prompt with Enter.
  sysop_key(sc::ShiftF1 + 2);
  // A lone Enter shows that a macro replaces the typeahead and is not added to it; the long macro
  // from the previous key is gone.
  EXPECT_EQ(terminal::input_state().typeahead.str(), "\r");
  support::Str255 answer = "old";
  answer.clear();
  terminal::input_text(answer, 20);
  EXPECT_TRUE(answer.empty());
  EXPECT_TRUE(terminal::input_state().typeahead.empty());
}

TEST_F(KeysTest, KeysThatPrintRedrawThePrompt) {
  for (std::uint8_t key : {sc::F10, sc::AltM, sc::AltB}) {
    terminal::input_state().typeahead = "abc";
    line_count() = 1;
    // The chat runs until the sysop's ESC, so the ESC has to be queued before F10 is pressed, or
    // sysop_key would not return.
    if (key == sc::F10) device_->input = "\x1b";  // the sysop's ESC ends the chat
    sysop_key(key);
    // A line count of 2000 is how a key that printed something asks for the interrupted prompt to
    // be drawn again.
    EXPECT_EQ(line_count(), 2000) << int(key);
    EXPECT_TRUE(terminal::input_state().typeahead.empty()) << int(key);
  }
  // A switch prints nothing and leaves both alone.
  terminal::input_state().typeahead = "abc";
  line_count() = 1;
  sysop_key(sc::F4);
  EXPECT_EQ(line_count(), 1);
  EXPECT_EQ(terminal::input_state().typeahead.str(), "abc");
}

TEST_F(KeysTest, MemoryLine) {
  std::string m = sysop::memory_report();
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(m, parts, std::regex(R"(\[A(\d+)/B(\d+)/R(\d+)/T0/L0\](\d+)/(\d+))"))) << m;
  EXPECT_GT(std::stoull(parts[1]), 0u);   // free memory of the machine
  EXPECT_GT(std::stoull(parts[2]), 0u);   // resident
  // The R figure may equal the resident size, but must not be below it.
  EXPECT_GE(std::stoull(parts[3]), std::stoull(parts[2]));
  EXPECT_GT(std::stoull(parts[4]), 0u);   // stack in use
  terminal::scroll_window();
  terminal::goto_xy(1, 10);
  sysop_key(sc::AltB);
  // The report is written on the cursor's row and ends the line, so the cursor moves from row 10
  // to row 11.
  EXPECT_EQ(row(10).substr(0, 2), "[A");
  EXPECT_EQ(terminal::where_y(), 11);
  EXPECT_TRUE(line_.empty());   // the caller sees nothing of it
}

TEST_F(KeysTest, DebugCopySwitch) {
  const std::string debug = dir_ + "/DEBUG.OUT";
  hostfiles::door_files().debug_file = debug;
  sysop_key(sc::AltF);
  EXPECT_TRUE(support::session_state().debug_copy);
  EXPECT_TRUE(terminal::debug_file_open());
  EXPECT_NE(row(25).find("  ()F"), std::string::npos) << row(25);
  terminal::emit("copied");
  sysop_key(sc::AltF);
  EXPECT_FALSE(support::session_state().debug_copy);
  EXPECT_FALSE(terminal::debug_file_open());
  terminal::emit("not copied");
  // Only the text sent between the two presses may be in the file; the second emit ran after the
  // copy was closed.
  EXPECT_EQ(testlib::read_file_bytes(debug), "copied");
}

TEST_F(KeysTest, InputFromFile) {
  const std::string good = dir_ + "/KEYS.TXT";
  // The explicit length 5 keeps the NUL and the bytes after it. Without it the string would end
  // after "ab".
  testlib::write_file_bytes(good, std::string("ab\0\xE3\r", 5));
  remote_caller();
  terminal::cmd_line() = "R;25";   // stacked commands of the interrupted prompt

  // A missing file, then nothing typed: no input file.
  for (std::string typed : {dir_ + "/MISSING\r", std::string("\r"), dir_ + "\r"}) {
    // The typeahead answers the file name prompt, so no key has to arrive. The third name is the
    // test directory itself, which must be refused like a missing file.
    terminal::input_state().typeahead = typed;
    sysop_key(sc::AltI);
    EXPECT_FALSE(terminal::input_state().input_from_file) << typed;
    EXPECT_EQ(line_count(), 2000);
  }
  EXPECT_NE(line_.find("Input from what file: (Enter)=none? "), std::string::npos);

  terminal::input_state().typeahead = good + "\r";
  sysop_key(sc::AltI);
  ASSERT_TRUE(terminal::input_state().input_from_file);
  // Asking for the file name reads a line of its own, yet the stacked commands must still be there
  // for the interrupted prompt.
  EXPECT_EQ(terminal::cmd_line().str(), "R;25");
  EXPECT_TRUE(terminal::input_state().typeahead.empty());
  EXPECT_EQ(terminal::get_key(), 'a');
  EXPECT_EQ(terminal::get_key(), 'b');
  // Alt-I while a file is read stops it.
  sysop_key(sc::AltI);
  EXPECT_FALSE(terminal::input_state().input_from_file);
}

TEST_F(KeysTest, ShellRunsAndComesBack) {
  const std::string home = dir_;
  const std::string before = platform::fs_current_dir();
  support::session_state().home_dir = home;
  testlib::set_setting("COMSPEC", "/bin/true");
  terminal::input_state().typeahead = "x";
  sysop_key(sc::F5);
  testlib::unset_setting("COMSPEC");
  EXPECT_EQ(device_->suspends, 1);
  EXPECT_EQ(device_->resumes, 1);
  EXPECT_EQ(platform::fs_current_dir(), home);
  platform::change_dir(before);
  EXPECT_EQ(line_count(), 2000);
  EXPECT_TRUE(terminal::input_state().typeahead.empty());
  std::string l = log();
  EXPECT_NE(l.find("      Sysop exited to DOS at 14:05"), std::string::npos) << l;
  EXPECT_NE(l.find("      Sysop back from DOS at 14:05"), std::string::npos) << l;
  EXPECT_EQ(row(24).substr(0, 8), " (2400E)");   // the status area drawn again
}

TEST_F(KeysTest, ShellDoesNotGetTheDoorsFiles) {
  // The child sees only standard input, output and error.
  const std::string out = dir_ + "/fds";
  const std::string script = dir_ + "/count.sh";
  testlib::write_file_bytes(script, "#!/bin/sh\nls /proc/self/fd > " + out + "\n");
  std::string chmod = "chmod +x " + script;
  ASSERT_EQ(std::system(chmod.c_str()), 0);
  int err = 0;
  int kept[4];
  // These four handles stay open in the parent while the shell runs. If the child inherited them,
  // the listing would show more numbers than 0 to 3.
  for (int& fd : kept) fd = platform::fs_open(script, 0, err);
  EXPECT_EQ(platform::run_interactive_shell(script), 0);
  for (int fd : kept) platform::fs_close(fd);
  // 0-2, and 3 for the listing's own directory handle.
  EXPECT_EQ(testlib::read_file_bytes(out), "0\n1\n2\n3\n");
  // 127 is the usual shell exit code for a command that cannot be found.
  EXPECT_EQ(platform::run_interactive_shell(dir_ + "/no-such-shell"), 127);
}

TEST_F(KeysTest, KeysArriveThroughEmitAndTheKeyWait) {
  // F9 typed while output runs: emit's keyboard poll hands it over.
  device_->input = "\x1b[20~";
  terminal::emit("text");
  EXPECT_EQ(host(hh::display, 2), " 0");
  // Up typed at a prompt: the caller's key wait sees no key.
  hostfiles::host_record().set_i16(hh::credit_minutes, 0);
  device_->input = "\x1b[A";
  // The Up key is used up by the sysop's side: the wait returns KEY_NONE and five minutes are
  // credited.
  EXPECT_EQ(terminal::get_key(), terminal::KEY_NONE);
  EXPECT_EQ(hostfiles::host_record().i16(hh::credit_minutes), 5);
  // With the keys disabled (the visual editor) the 0 reaches the caller.
  terminal::input_state().sysop_keys_enabled = false;
  device_->input = "\x1b[A";
  // A function key reaches the caller as two keys in DOS manner, first 0 and then the scan code,
  // so it takes two reads.
  EXPECT_EQ(terminal::get_key(), 0);
  EXPECT_EQ(terminal::get_key(), sc::Up);
}

TEST_F(KeysTest, EveryKeyAtOnceOnGarbageRecords) {
  testlib::set_setting("COMSPEC", "/bin/true");
  // Alt-F's debug file and the shell's return land in the test's own directory.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  support::session_state().home_dir = dir_;
  hostfiles::current_user().record.fill('\x1b');
  hostfiles::host_record().fill('\xff');
  hostfiles::conference_state().highest = 5000;
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 256; ++k) {
      device_->input = "\x1b[6~\x1b[19~\x1b[20~";   // more keys queued behind this one
      sysop_key(static_cast<std::uint8_t>(k));
      EXPECT_EQ(terminal::console_screen().win_bottom(), 23) << k;
      EXPECT_LE(terminal::where_y(), 23) << k;
    }
  }
  testlib::unset_setting("COMSPEC");
  std::filesystem::current_path(before);
  EXPECT_TRUE(support::session_state().session_ending);   // F8 ran
}

}  // namespace
