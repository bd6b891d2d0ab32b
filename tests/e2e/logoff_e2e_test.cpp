// The door's own logoff and the programs it runs, end to end: the real door
// on two pseudo-terminals (console and caller's line) with the sample system,
// and the callers log, USERS, PCBOARD.SYS and the message base checked after.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

const std::string kStars(62, '*');

std::uint16_t get_u16(const std::string& s, std::size_t off) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[off]) |
                                    (static_cast<std::uint8_t>(s[off + 1]) << 8));
}
void put_u16(std::string& s, std::size_t off, std::uint16_t v) {
  s[off] = static_cast<char>(v & 0xFF);
  s[off + 1] = static_cast<char>(v >> 8);
}

int minute_of_day() {
  std::time_t t = std::time(nullptr);
  std::tm tm = *std::localtime(&t);
  return tm.tm_hour * 60 + tm.tm_min;
}

// The callers log split at CR LF; false when a line is not exactly 62 wide
// or the text does not end in CR LF.
bool log_lines(const std::string& log, std::vector<std::string>& out) {
  std::size_t p = 0;
  while (p < log.size()) {
    std::size_t e = log.find("\r\n", p);
    if (e == std::string::npos || e - p != 62) return false;
    out.push_back(log.substr(p, e - p));
    p = e + 2;
  }
  return true;
}
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class LogoffE2E : public testlib::SampleSystemTest {
 protected:
  LogoffE2E() : SampleSystemTest("logoff", true) {}
  void SetUp() override {
    SampleSystemTest::SetUp();
    if (HasFatalFailure()) return;
    sys_before_ = file("PCBOARD.SYS");
    ASSERT_GE(sys_before_.size(), 128u);
    log_before_ = file("MAIN/CALLER1");
    msgs_before_ = file("MAIN/MSGS");
  }

  bool exists(const std::string& rel) { return access((dir_ + "/" + rel).c_str(), F_OK) == 0; }
  void write_config(const std::string& third_line) {
    put("DOOR/VARDELO.CFG", "I\r\nC:\\GEN\\WELCOME\r\n" + third_line + "\r\n");
  }
  std::string user2() { return file("MAIN/USERS").substr(400, 400); }
  void set_user2(std::size_t off, const std::string& bytes) {
    std::string users = file("MAIN/USERS");
    users.replace(400 + off, bytes.size(), bytes);
    put("MAIN/USERS", users);
  }
  // What the door added to the callers log, line by line.
  std::vector<std::string> new_log_lines() {
    std::string log = file("MAIN/CALLER1");
    std::vector<std::string> lines;
    EXPECT_EQ(log.compare(0, log_before_.size(), log_before_), 0);
    EXPECT_TRUE(log_lines(log.substr(log_before_.size()), lines)) << log.substr(log_before_.size());
    return lines;
  }

  // The door with the caller on caller_ and the sysop's console on door_.
  void start() {
    ASSERT_TRUE(caller_.open());
    std::vector<std::string> env = testlib::door_env(dir_, caller_.slave_path());
    env.insert(env.end(), {"-CAPFILE", "-NOSAVE", "-COMSPEC"});
    env.insert(env.end(), extra_env_.begin(), extra_env_.end());
    ASSERT_TRUE(door_.start({testlib::vardelo_path(), "C:\\DOOR\\VARDELO.CFG", dir_}, env, dir_ + "/DOOR"));
  }
  void step(const std::string& wait_for, const std::string& type) {
    ASSERT_TRUE(testlib::answer(caller_, wait_for, type));
  }
  // Through the opening pause and the questions, to the line editor's line 1.
  void to_editor(const std::string& subject) {
    step("Press (Enter) to continue", "\r");
    step("Subject:", subject + "\r");
    step("Use Visual Editor:?", "n\r");
    step("lines maximum)", "");
  }
  void finish() {
    ASSERT_EQ(door_.wait_exit(20000), 0) << door_.output();
    // Under the sanitizers their reports reach the console without changing the exit code.
    EXPECT_EQ(door_.output().find("runtime error:"), std::string::npos) << door_.output();
    EXPECT_EQ(door_.output().find("Sanitizer"), std::string::npos) << door_.output();
  }
  void expect_record_blanked() {
    std::string now = file("PCBOARD.SYS");
    ASSERT_EQ(now.size(), sys_before_.size());
    EXPECT_EQ(now.substr(0, 9), sys_before_.substr(0, 9));
    EXPECT_EQ(now.substr(9, 119), std::string(119, ' '));
    EXPECT_EQ(now.substr(128, 14), sys_before_.substr(128, 14));
  }
  // The message base grew by one message whose text holds `text`.
  bool comment_saved(const std::string& text) {
    std::string msgs = file("MAIN/MSGS");
    return msgs.size() > msgs_before_.size() && msgs.find(text, msgs_before_.size()) != std::string::npos;
  }

  std::string sys_before_, log_before_, msgs_before_;
  std::vector<std::string> extra_env_;
  testlib::PtyChannel caller_;
  testlib::PtyProcess door_;
};

// "MG": one comment, then the door logs the caller off itself.
TEST_F(LogoffE2E, CommentThenAutomaticLogoff) {
  write_config("MG");
  set_user2(87, "900101");              // last call long ago
  set_user2(93, "00:00");
  set_user2(183, std::string("\x2c\x01", 2));  // 300 minutes that day: reset by the new date
  std::string today = testlib::now_text("%y%m%d");
  start();
  to_editor("logoff test");
  step("1: ", "a comment before leaving\r");
  step("2: ", "\r");
  step("Message Entry Command? ", "S\r");
  ASSERT_TRUE(caller_.expect("Comment Left: ")) << caller_.unmatched();
  ASSERT_TRUE(caller_.expect("Minutes Used: ")) << caller_.unmatched();
  finish();

  EXPECT_TRUE(comment_saved("a comment before leaving"));
  // A quick logoff: no logoff screen.
  EXPECT_EQ(caller_.output().find("thanks for calling"), std::string::npos);

  std::vector<std::string> lines = new_log_lines();
  ASSERT_GE(lines.size(), 3u);
  const std::string& used = lines[lines.size() - 3];
  const std::string& off = lines[lines.size() - 2];
  EXPECT_TRUE(trimmed(used) == "      Minutes Used: 1" || trimmed(used) == "      Minutes Used: 2") << used;
  // MM-DD-YY (HH:MM) (node) NAME Off Automatically
  EXPECT_EQ(off.substr(0, 9), testlib::now_text("%m-%d-%y") + " ");
  EXPECT_EQ(off[9], '(');
  EXPECT_EQ(off[15], ')');
  EXPECT_NE(off.find(" NORA NOVAK Off Automatically"), std::string::npos) << off;
  EXPECT_EQ(lines.back(), kStars);
  bool comment_logged = false;
  for (const auto& l : lines) comment_logged |= l.find("Comment Left: Main Board # 6") != std::string::npos;
  EXPECT_TRUE(comment_logged);

  expect_record_blanked();
  std::string u = user2();
  EXPECT_EQ(u.substr(87, 6), today);
  EXPECT_EQ(u.substr(93, 5), sys_before_.substr(56, 5));  // the logon time of this call
  EXPECT_LE(get_u16(u, 183), 2);                            // only this call's minutes
  EXPECT_GE(get_u16(u, 183), 1);
}

// A caller whose allowance ran out before the door started: the time limit
// ends the session at once, the logoff screen is shown, the log says
// "Abnormally".
TEST_F(LogoffE2E, TimeLimitEndsTheSessionAbnormally) {
  write_config("M");
  std::string sys = sys_before_;
  int start_minute = (minute_of_day() + 1440 - 90) % 1440;  // on for 90 of 60 minutes
  put_u16(sys, 52, static_cast<std::uint16_t>(start_minute));
  char hhmm[16];
  std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", start_minute / 60, start_minute % 60);
  sys.replace(56, 5, hhmm);
  put_u16(sys, 61, 60);
  put("PCBOARD.SYS", sys);
  sys_before_ = sys;
  start();
  ASSERT_TRUE(caller_.expect("Time Limit Exceeded!")) << caller_.output();
  // The graphics variant of the logoff screen (the caller has graphics).
  ASSERT_TRUE(caller_.expect(", thanks for calling ")) << caller_.unmatched();
  ASSERT_TRUE(caller_.expect("You were on for ")) << caller_.unmatched();
  ASSERT_TRUE(caller_.expect("Minutes Used: 9")) << caller_.unmatched();
  finish();

  EXPECT_NE(caller_.output().find("\x1b["), std::string::npos);
  EXPECT_EQ(file("MAIN/MSGS").size(), msgs_before_.size());  // no comment

  std::vector<std::string> lines = new_log_lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(trimmed(lines[lines.size() - 4]), "      Time Limit Exceeded!");
  for (const auto& l : lines) EXPECT_EQ(l.find("Comment Left"), std::string::npos) << l;
  std::string used = trimmed(lines[lines.size() - 3]);
  EXPECT_TRUE(used == "      Minutes Used: 91" || used == "      Minutes Used: 92") << used;
  EXPECT_NE(lines[lines.size() - 2].find(" NORA NOVAK Off Abnormally"), std::string::npos)
      << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), kStars);
  expect_record_blanked();
  EXPECT_EQ(user2().substr(93, 5), std::string(hhmm));
}

// A scheduled event closer than the caller's time: the door shortens the
// time as it starts, tells the caller once, and ends the call at the event.
class EventE2E : public LogoffE2E {
 protected:
  // An event `minutes` after callers must be gone (5 minutes of lead), a
  // caller who has just started with 60 minutes, and an opening screen that
  // shows the time left.  Started early in a minute, so that the minute the
  // door counts is the one this set-up used.
  void schedule_event(int minutes) {
    for (int i = 0; i < 200 && std::atoi(testlib::now_text("%S").c_str()) > 45; ++i) usleep(100000);
    int now = minute_of_day();
    int event = (now + 5 + minutes) % 1440;
    char hhmm[16];
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", event / 60, event % 60);
    set_pcboard_dat_line(112, "-1");
    set_pcboard_dat_line(113, hhmm);
    set_pcboard_dat_line(114, "5");
    set_pcboard_dat_line(116, "0");
    std::string sys = sys_before_;
    put_u16(sys, 52, static_cast<std::uint16_t>(now));
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", now / 60, now % 60);
    sys.replace(56, 5, hhmm);
    put_u16(sys, 54, 0);
    put_u16(sys, 61, 60);
    put_u16(sys, 76, 0);
    put_u16(sys, 78, 0);
    put("PCBOARD.SYS", sys);
    sys_before_ = sys;
    put("GEN/EVTEST", "Left: @TIMELEFT@ minutes\r\n");
    put("DOOR/VARDELO.CFG", "I\r\nC:\\GEN\\EVTEST\r\n\r\n");
  }
  static std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(EventE2E, EventInThirtyMinutesShortensTheTimeOnce) {
  schedule_event(30);
  start();
  ASSERT_TRUE(caller_.expect("Time limit reduced from (")) << caller_.output();
  ASSERT_TRUE(caller_.expect(" because an event is scheduled in 30 minutes.")) << caller_.unmatched();
  ASSERT_TRUE(caller_.expect("Left: 30 minutes")) << caller_.unmatched();
  step("Press (Enter) to continue", "\r");
  finish();
  EXPECT_EQ(count(caller_.output(), "Time limit reduced"), 1u) << caller_.output();
  EXPECT_EQ(caller_.output().find("Time Limit Exceeded"), std::string::npos);

  // The call goes back to the host with the shortened time.
  std::string sys = file("PCBOARD.SYS");
  ASSERT_EQ(sys.size(), sys_before_.size());
  EXPECT_EQ(static_cast<std::int16_t>(get_u16(sys, 76)), -30);
  int left = static_cast<std::int16_t>(get_u16(sys, 109));
  EXPECT_TRUE(left == 30 || left == 29) << left;  // 29 when a minute passed during the call
  EXPECT_EQ(sys.substr(9, 10), sys_before_.substr(9, 10));  // not logged off
}

TEST_F(EventE2E, EventDueNowEndsTheCallAtOnce) {
  schedule_event(0);
  start();
  ASSERT_TRUE(caller_.expect("because an event is scheduled in 0 minutes.")) << caller_.output();
  ASSERT_TRUE(caller_.expect("Time Limit Exceeded!")) << caller_.unmatched();
  finish();
  EXPECT_EQ(count(caller_.output(), "Time limit reduced"), 1u) << caller_.output();
  std::vector<std::string> lines = new_log_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 2].find(" NORA NOVAK Off Abnormally"), std::string::npos)
      << lines[lines.size() - 2];
  expect_record_blanked();
}

// A LOCAL run whose opening pause runs a program (KELXMORE): the door never
// read a host record, so it writes none for the program and reads none back,
// whether or not another caller's PCBOARD.SYS lies in the system directory.
class LocalRunE2E : public LogoffE2E {
 protected:
  // The door LOCAL, the sysop at its console (BIOS output: plain text).
  void start_local() {
    std::vector<std::string> env = testlib::door_env(dir_, "");
    env.insert(env.end(), {"-KELCOMM", "-CAPFILE", "-NOSAVE", "-COMSPEC"});
    ASSERT_TRUE(door_.start({testlib::vardelo_path(), "C:\\DOOR\\VARDELO.CFG", dir_, "LOCAL"}, env,
                            dir_ + "/DOOR"));
  }
  void run_local() {
    put("RUN.SH", "#!/bin/sh\necho ran >> '" + dir_ + "/RAN'\n");
    ASSERT_EQ(chmod((dir_ + "/RUN.SH").c_str(), 0755), 0);
    put("DOOR/KELXMORE", "0 RUN EXEC-" + dir_ + "/RUN.SH\r\n");
    write_config("");
    start_local();
    // The pause ends with the program's "/" and the door with it.
    step_local("Press (Enter) to continue", "run\r");
    ASSERT_EQ(door_.wait_exit(20000), 0) << door_.output();
    EXPECT_EQ(file("RAN"), "ran\n");
    EXPECT_EQ(door_.output().find("Fatal"), std::string::npos) << door_.output();
  }
  void step_local(const std::string& wait_for, const std::string& type) {
    ASSERT_TRUE(testlib::answer(door_, wait_for, type));
  }
};

// The sysop's local session counts real minutes from the local allowance.
TEST_F(LocalRunE2E, TimeLeftIsTheLocalAllowance) {
  put("GEN/EVTEST", "Left: @TIMELEFT@ minutes\r\n");
  put("DOOR/VARDELO.CFG", "I\r\nC:\\GEN\\EVTEST\r\n\r\n");
  start_local();
  step_local("Left: ", "");
  step_local(" minutes", "\r");
  ASSERT_EQ(door_.wait_exit(20000), 0) << door_.output();
  std::size_t at = door_.output().find("Left: ");
  EXPECT_EQ(door_.output().substr(at, 17), "Left: 120 minutes") << door_.output();
}

TEST_F(LocalRunE2E, WithoutAHostRecord) {
  ASSERT_EQ(unlink((dir_ + "/PCBOARD.SYS").c_str()), 0);
  std::string users = file("MAIN/USERS");
  run_local();
  EXPECT_FALSE(exists("PCBOARD.SYS"));
  EXPECT_EQ(file("MAIN/USERS").substr(400), users.substr(400));  // only the sysop's record may change
}

TEST_F(LocalRunE2E, AnotherCallersHostRecordIsLeftAlone) {
  std::string users = file("MAIN/USERS");
  run_local();
  EXPECT_EQ(file("PCBOARD.SYS"), sys_before_);
  EXPECT_EQ(file("MAIN/USERS").substr(400), users.substr(400));  // NORA NOVAK's record untouched
  EXPECT_EQ(door_.output().find("NORA"), std::string::npos) << door_.output();
}

// A word at the entry command prompt mapped to a program by KELXENTR.
class ExecTranslationE2E : public LogoffE2E {
 protected:
  // The program: notes its arguments, the door record as it finds it and the
  // door's open descriptors, talks to the caller, and leaves `door_cmd` (when
  // not empty) as the door's next command.
  void write_program(const std::string& door_cmd) {
    std::string d = dir_;
    std::string s = "#!/bin/sh\n";
    s += "D='" + d + "'\n";
    s += "cp \"$D/PCBOARD.SYS\" \"$D/SEEN.SYS\"\n";
    s += "for a in \"$@\"; do printf '<%s>' \"$a\" >> \"$D/ARGS\"; done\n";
    s += "printf '\\n' >> \"$D/ARGS\"\n";
    s += "for f in /proc/$(cat \"$D/DOORPID\")/fd/*; do readlink \"$f\"; done > \"$D/FDS\"\n";
    s += "printf 'the program speaks\\r\\n' > \"$KELCOMM\"\n";
    if (!door_cmd.empty()) s += "printf '" + door_cmd + "\\r\\n' > \"$D/\\$DOOR.CMD\"\n";
    put("RUN.SH", s);
    ASSERT_EQ(chmod((dir_ + "/RUN.SH").c_str(), 0755), 0);
    put("DOOR/KELXENTR", "; the entry prompt's own words\r\n0 RUN EXEC-" + dir_ + "/RUN.SH\r\n");
  }
  void start_and_note_pid() {
    start();
    put("DOORPID", std::to_string(door_.pid()));
  }
};

TEST_F(ExecTranslationE2E, ProgramGetsTheLineAndRecordAndItsCommandIsNext) {
  write_config("M");
  write_program("L");
  // A stale figure the door replaces as soon as it counts the time left.
  std::string sys = sys_before_;
  put_u16(sys, 109, 0x7777);
  put("PCBOARD.SYS", sys);
  start_and_note_pid();
  to_editor("exec test");
  step("1: ", "text before the program\r");
  step("2: ", "\r");
  step("Message Entry Command? ", "run\r");
  ASSERT_TRUE(caller_.expect("the program speaks")) << caller_.unmatched();
  // The program's answer L lists the text, then the door asks again.
  ASSERT_TRUE(caller_.expect("text before the program")) << caller_.unmatched();
  step("Message Entry Command? ", "S\r");
  finish();

  EXPECT_EQ(caller_.output().find("not understood"), std::string::npos) << caller_.output();
  EXPECT_TRUE(comment_saved("text before the program"));
  EXPECT_EQ(file("ARGS"), "\n");  // nothing after the word
  EXPECT_FALSE(exists("$DOOR.CMD"));

  // The door had let go of the caller's line while the program ran.  Whole
  // lines are compared: /dev/pts/1 is the start of /dev/pts/12, the console's
  // path when the system has handed out that many.
  std::string fds = file("FDS");
  EXPECT_FALSE(fds.empty());
  std::istringstream paths(fds);
  for (std::string path; std::getline(paths, path);) EXPECT_NE(path, caller_.slave_path()) << fds;

  // The record the program read is the door's current one, written for it.
  std::string seen = file("SEEN.SYS");
  ASSERT_EQ(seen.size(), sys.size());
  EXPECT_NE(get_u16(seen, 109), 0x7777);
  EXPECT_LE(get_u16(seen, 109), 60);
  EXPECT_EQ(seen.substr(84, 25), sys.substr(84, 25));
  EXPECT_EQ(seen.substr(144), sys.substr(144));
}

// Shell syntax typed after the word reaches the program as plain words.
TEST_F(ExecTranslationE2E, CallerTextAfterTheWordIsNeverShellSyntax) {
  write_config("M");
  write_program("");
  // Typed lines are upper-cased, so give the upper-case name a real meaning:
  // had the shell seen the caller's text, TOUCH would create the file.
  ASSERT_EQ(mkdir((dir_ + "/BIN").c_str(), 0755), 0);
  ASSERT_EQ(symlink("/usr/bin/touch", (dir_ + "/BIN/TOUCH").c_str()), 0);
  const char* path = std::getenv("PATH");
  extra_env_ = {"PATH=" + dir_ + "/BIN:" + (path ? path : "/usr/bin:/bin")};
  start_and_note_pid();
  to_editor("injection");
  step("1: ", "some text\r");
  step("2: ", "\r");
  step("Message Entry Command? ", "run x; touch HACKED\r");
  ASSERT_TRUE(caller_.expect("the program speaks")) << caller_.unmatched();
  step("Message Entry Command? ", "run $(touch HACKED2) `touch HACKED3` 'a'\"b\r");
  ASSERT_TRUE(caller_.expect("the program speaks")) << caller_.unmatched();
  step("Message Entry Command? ", "S\r");
  finish();

  EXPECT_EQ(file("ARGS"), "<X;><TOUCH><HACKED>\n<$(TOUCH><HACKED2)><`TOUCH><HACKED3`><'A'\"B>\n");
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_, ec)) {
    std::string name = e.path().filename().string();
    EXPECT_EQ(name.find("HACKED"), std::string::npos) << e.path();
    EXPECT_EQ(name.find("hacked"), std::string::npos) << e.path();
  }
  EXPECT_TRUE(comment_saved("some text"));
}

}  // namespace
