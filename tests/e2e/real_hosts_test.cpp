// The door under hosts other than PCBoard: the caller's line as such hosts
// hand it over, their hang-ups (SIGHUP, then SIGTERM), their drop files, and
// user numbers that are not the USERS file's.  The caller writes a comment
// through pcbhost, and the report says what the door wrote back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

class RealHostsE2E : public testlib::SampleSystemTest {
 protected:
  RealHostsE2E() : SampleSystemTest("real-hosts") {}
  void SetUp() override {
    if (!testlib::door_programs_built())
      GTEST_SKIP() << "the door or pcbhost is not built";
    SampleSystemTest::SetUp();
  }
  // One comment by a caller of the sample system (the line editor), saved
  // with S; what pcbhost reported.
  ::testing::AssertionResult comment(const std::vector<std::string>& args, std::string& out) {
    testlib::PtyProcess person;
    if (!testlib::start_call(person, dir_, args)) return ::testing::AssertionFailure() << "pcbhost did not start";
    for (auto [wait_for, type] : std::vector<std::pair<std::string, std::string>>{
             {"Press (Enter) to continue", "\r"}, {"Subject:", "From a real host\r"}, {"Visual Editor", "N\r"},
             {"1: ", "Hello sysop\r"}, {"2: ", "\r"}, {"Command?", "S\r"}}) {
      auto r = testlib::answer(person, wait_for, type, 15000);
      if (!r) return r;
    }
    int code = person.wait_exit(20000);
    out = person.output();
    if (code != 0) return ::testing::AssertionFailure() << "exit code " << code << "\n" << out;
    return ::testing::AssertionSuccess();
  }
  // A caller who types six lines of a comment in the line editor (`line`
  // and the line's number), then at the seventh hangs up, or first saves and
  // hangs up once the door says the base is busy.  The door must end by
  // itself (no SIGTERM or SIGKILL needed) with the caller's records written
  // back; what pcbhost reported.
  ::testing::AssertionResult six_lines_then_hang_up(const std::vector<std::string>& args, const std::string& subject,
                                                    const std::string& line, bool save_in_a_busy_base,
                                                    std::string& out) {
    testlib::PtyProcess person;
    if (!testlib::start_call(person, dir_, args)) return ::testing::AssertionFailure() << "pcbhost did not start";
    std::vector<std::pair<std::string, std::string>> steps = {
        {"Press (Enter) to continue", "\r"}, {"Subject:", subject + "\r"}, {"Visual Editor", "N\r"}};
    for (int n = 1; n <= 6; ++n) steps.push_back({std::to_string(n) + ": ", line + std::to_string(n) + "\r"});
    if (save_in_a_busy_base) steps.insert(steps.end(), {{"7: ", "\r"}, {"Command?", "S\r"}});
    steps.push_back({save_in_a_busy_base ? "Network Delay - Message File Busy" : "7: ", "\x1d"});  // Ctrl-]: hang up
    for (const auto& [wait_for, type] : steps) {
      auto r = testlib::answer(person, wait_for, type, 10000);
      if (!r) return r;
    }
    int code = person.wait_exit(30000);
    out = person.output();
    for (const char* must : {"The door ended with exit code 0", "bytes 9-127 are blank: the door logged the caller off",
                             "minutes used today"})  // the last: the USERS record written back
      if (out.find(must) == std::string::npos) return ::testing::AssertionFailure() << "no \"" << must << "\"\n" << out;
    if (code != 0 || out.find("still running") != std::string::npos)
      return ::testing::AssertionFailure() << "exit code " << code << "\n" << out;
    return ::testing::AssertionSuccess();
  }
  // The lines of the report's PCBOARD.SYS part after its first line.
  static std::string host_changes(const std::string& out) {
    std::size_t at = out.find("PCBOARD.SYS: ");
    std::size_t end = out.find("USERS record", at);
    if (at == std::string::npos || end == std::string::npos) return "";
    at = out.find('\n', at) + 1;
    return out.substr(at, end - at);
  }
};

// A Synchronet-style record (144 bytes, 15 minutes used so far as -15,
// connect speed "Telne") and an ICY-style one (148 bytes, "Local" for a
// remote caller, 32767 minutes allowed, DTE 57600, the password in it) on
// the lines such hosts hand over: the caller sees the door, the comment is
// saved, and the record goes back the length it came with only the minutes
// left changed.
TEST_F(RealHostsE2E, DropFilesOfOtherHostsOnTheirLines) {
  struct Case {
    const char* form;
    const char* line;
    const char* size_line;
    const char* minutes;  // how the minutes left read back
  };
  const Case cases[] = {
      {"sync", "socket", "PCBOARD.SYS: 144 bytes written, 144 read back", "minutes remaining: 60 -> 45"},
      {"icy", "stdio", "PCBOARD.SYS: 148 bytes written, 148 read back", ""},
      {"icy", "pty", "PCBOARD.SYS: 148 bytes written, 148 read back", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " on " + c.line);
    std::string out;
    ASSERT_TRUE(comment({"--user", "nora novak", "--drop-file", c.form, "--line", c.line}, out));
    EXPECT_NE(out.find("Lakeside, ON"), std::string::npos) << out;  // greeted with her city
    EXPECT_NE(out.find("from NORA NOVAK, subject \"From a real host\""), std::string::npos) << out;
    EXPECT_NE(out.find(c.size_line), std::string::npos) << out;
    std::string changes = host_changes(out);
    // Nothing but the minutes left, which may also stay as they were.
    for (std::size_t at = 0; at < changes.size();) {
      std::size_t nl = changes.find('\n', at);
      std::string line = changes.substr(at, nl - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      EXPECT_TRUE(line.find("minutes remaining") != std::string::npos || line == "  no field changed") << line;
      at = nl == std::string::npos ? changes.size() : nl + 1;
    }
    EXPECT_NE(changes.find(c.minutes), std::string::npos) << changes;
    EXPECT_EQ(out.find("SECRET"), std::string::npos) << "the host's password shown";
  }
}

// The record number in PCBOARD.SYS is another user's (ERIK STRAND is record
// 3), or beyond the file: the door finds the caller by name, greets and signs
// as him, and writes back his record only.  A name the index does not know
// ends the door before it reads or writes anything of anybody.
TEST_F(RealHostsE2E, RecordNumberOfAnotherUserFindsTheCallerByName) {
  const std::string users = file("MAIN/USERS");
  for (const char* record : {"3", "250"}) {
    SCOPED_TRACE(record);
    std::string out;
    ASSERT_TRUE(comment({"--user", "Nora Novak", "--record", record}, out));
    EXPECT_NE(out.find("Lakeside, ON"), std::string::npos) << out;  // greeted with her city
    EXPECT_NE(out.find("from NORA NOVAK, subject \"From a real host\""), std::string::npos) << out;
    EXPECT_EQ(file("MAIN/USERS").substr(800, 400), users.substr(800, 400)) << "ERIK STRAND's record written";
    EXPECT_EQ(file("MAIN/USERS").size(), users.size());
  }

  const std::string users_now = file("MAIN/USERS");
  // The caller cannot see the report (the line is not open yet); the sysop
  // finds it in the callers log.  The caller then hangs up, which also ends
  // the pause the report makes for the sysop.
  testlib::PtyProcess person;
  ASSERT_TRUE(testlib::start_call(person, dir_, {"--user", "John Doe", "--record", "3", "--hangup-kill", "5"}));
  const std::string report = "Caller John Doe is not USERS record 3 (ERIK STRAND), nor in the user index";
  for (int i = 0; i < 300 && file("MAIN/CALLER1").find("Caller John Doe is not USERS") == std::string::npos; ++i)
    person.pump(100);
  person.send("\x1d");
  EXPECT_EQ(person.wait_exit(30000), 99) << person.output();
  const std::string& out = person.output();
  EXPECT_NE(out.find(report), std::string::npos) << out;
  EXPECT_NE(out.find("USERS record 3: unchanged"), std::string::npos) << out;
  EXPECT_NE(out.find("no field changed"), std::string::npos) << out;
  EXPECT_EQ(file("MAIN/USERS"), users_now);
}

// Hang-ups under a host that kills: the caller goes in the middle of a
// comment, the host sends SIGHUP at once and would send SIGTERM five seconds
// later.  On each kind of line, and for a telnet client whose terminal goes,
// the door must have ended by itself, with the comment saved and the caller's
// records written back.
TEST_F(RealHostsE2E, CallerHangsUpWithSixLinesTypedOnEveryKindOfLine) {
  const std::string users_before = file("MAIN/USERS");
  const std::vector<std::vector<std::string>> lines = {
      {"--line", "pty"}, {"--line", "stdio"}, {"--line", "socket"}, {"--telnet"}};
  for (const auto& line : lines) {
    SCOPED_TRACE(line.back());
    std::vector<std::string> args = {"--user", "nora novak", "--hangup-kill", "5"};
    args.insert(args.end(), line.begin(), line.end());
    std::string out;
    ASSERT_TRUE(six_lines_then_hang_up(args, "Gone soon", "Line ", false, out));
    EXPECT_NE(out.find("from NORA NOVAK, subject \"Gone soon\""), std::string::npos) << out;
    EXPECT_NE(out.find("|      Carrier Lost ..."), std::string::npos) << out;
    EXPECT_NE(out.find("NORA NOVAK Off Abnormally"), std::string::npos) << out;
  }
  // Record 2 only: nobody else's record moved.
  const std::string users_after = file("MAIN/USERS");
  ASSERT_EQ(users_after.size(), users_before.size());
  EXPECT_EQ(users_after.substr(0, 400), users_before.substr(0, 400));
  EXPECT_EQ(users_after.substr(800), users_before.substr(800));
}

// The same hang-up while another node holds the message base (its lock field
// says LOCKED; the sample system would wait 20 times 2 seconds): at the
// seventh line, where the door tries the base once on its way out, or after
// S, in the door's wait for the base; under a host that sends SIGHUP and one
// that only closes the line.  The door ends by itself with the records
// written back, the base untouched, and the comment in a kept file of its
// own, named in the callers log; a later one never overwrites it.
TEST_F(RealHostsE2E, HangUpWhileAnotherNodeHoldsTheBaseKeepsTheComment) {
  std::string msgs = file("MAIN/MSGS");
  msgs.replace(16, 6, "LOCKED");
  put("MAIN/MSGS", msgs);
  const std::string ndx = file("MAIN/MSGS.NDX");
  struct Case {
    const char* line;
    bool in_the_wait;  // else at the seventh line
    bool killing_host;
  };
  const Case cases[] = {{"pty", false, true}, {"stdio", true, false}, {"socket", true, true}, {"socket", false, false}};
  std::vector<std::string> kept;  // the kept files so far, as written
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + (c.in_the_wait ? ", in the wait" : ", at line 7") +
                 (c.killing_host ? ", SIGHUP" : ", line closed"));
    std::vector<std::string> args = {"--user", "nora novak", "--line", c.line};
    if (c.killing_host) args.insert(args.end(), {"--hangup-kill", "5"});
    const std::string tag = "call " + std::to_string(++n);
    std::string out;
    ASSERT_TRUE(six_lines_then_hang_up(args, "Busy base", tag + " line ", c.in_the_wait, out));
    EXPECT_NE(out.find("Message base busy at hang-up - message not saved"), std::string::npos) << out;
    auto kept_name = [](int k) {
      char name[24];
      std::snprintf(name, sizeof name, "KEPT%04d.MSG", k);
      return std::string(name);
    };
    EXPECT_NE(out.find("|      Comment kept in " + kept_name(n)), std::string::npos) << out;
    // The base as it was, but for the read mark the capture puts on a message
    // to the caller.
    const std::string now = file("MAIN/MSGS");
    EXPECT_EQ(now.size(), msgs.size());
    EXPECT_TRUE(now.substr(0, 128) == msgs.substr(0, 128));
    EXPECT_TRUE(file("MAIN/MSGS.NDX") == ndx);
    const std::string text = file("DOOR/" + kept_name(n));
    EXPECT_NE(text.find("From: NORA NOVAK\r\nTo: SYSOP\r\nSubject: Busy base\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n\r\n" + tag + " line 1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(tag + " line 6\r\n"), std::string::npos) << text;
    kept.push_back(text);
    for (std::size_t k = 0; k < kept.size(); ++k)
      EXPECT_EQ(kept[k], file("DOOR/" + kept_name(static_cast<int>(k) + 1))) << k + 1;
  }
}

// WWIV 5.x's PCBOARD.SYS (seconds left, the caller's total time online in
// place of the logon time, 600 hours of it here, a NUL-padded name) through
// a whole call, read as KELHOST names the host and without it: the caller is
// shown sane minutes left and never ends at once, today's minutes grow by
// this call's only, the last-call time is a time of day, no NUL reaches the
// node file, and a WWIV record goes back byte for byte.
TEST_F(RealHostsE2E, WwivDropFileThroughAWholeCall) {
  struct Case {
    const char* kelhost;
    const char* seconds;
    const char* shown;
    const char* logged;  // the correction's line in the callers log
  };
  const Case cases[] = {
      {"wwiv", "2940", "Security level 20, 49 minutes left today.", nullptr},
      {"wwiv", "297", "Security level 20, 4 minutes left today.", nullptr},
      {nullptr, "297", "Security level 20, 297 minutes left today.", "PCBOARD.SYS fixed: logon minute, logon time, NULs"},
      {nullptr, "2940", "Security level 20, 1,440 minutes left today.",
       "PCBOARD.SYS fixed: logon minute, logon time, over a day, NULs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kelhost ? c.kelhost : "no KELHOST") + " " + c.seconds);
    const std::string user_before = file("MAIN/USERS").substr(400, 400);
    const std::string log_before = file("MAIN/CALLER1");
    testlib::PtyProcess person;
    std::vector<std::string> env;
    if (c.kelhost) env.push_back(std::string("KELHOST=") + c.kelhost);
    ASSERT_TRUE(testlib::start_call(person, dir_,
                                    {"--user", "nora novak", "--drop-file", "wwiv", "--seconds", c.seconds,
                                     "--no-graphics"},
                                    env));
    ASSERT_TRUE(testlib::answer(person, c.shown, ""));
    ASSERT_TRUE(testlib::answer(person, "Press (Enter) to continue", "\r"));
    ASSERT_TRUE(testlib::answer(person, "Subject:", "From WWIV\r"));  // no graphics: the line editor
    ASSERT_TRUE(testlib::answer(person, "1: ", "Hello sysop\r"));
    ASSERT_TRUE(testlib::answer(person, "2: ", "\r"));
    ASSERT_TRUE(testlib::answer(person, "Command?", "S\r"));
    ASSERT_EQ(person.wait_exit(20000), 0) << person.output();
    const std::string& out = person.output();
    EXPECT_EQ(out.find("Time Limit Exceeded"), std::string::npos) << out;
    EXPECT_EQ(out.find(std::string("NORA NOVAK\0", 11)), std::string::npos);

    const std::string user = file("MAIN/USERS").substr(400, 400);
    auto today = [](const std::string& u) { return testlib::byte_at(u, 183) | testlib::byte_at(u, 184) << 8; };
    const int before = user.substr(87, 6) == user_before.substr(87, 6) ? today(user_before) : 0;
    EXPECT_LE(today(user), before + 2) << "minutes used today";
    const std::string last_time = user.substr(93, 5);
    EXPECT_TRUE(last_time[2] == ':' && last_time < "24:00" && last_time.substr(3) < "60") << last_time;

    const std::string node = file("MAIN/USERNET.DAT").substr(4, 25);
    EXPECT_EQ(node, "NORA NOVAK" + std::string(15, ' '));

    const std::string log = file("MAIN/CALLER1").substr(log_before.size());
    EXPECT_EQ(log.find("PCBOARD.SYS fixed") != std::string::npos, c.logged != nullptr) << log;
    if (c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    if (c.kelhost) {
      EXPECT_NE(out.find("no field changed"), std::string::npos) << out;
    }
  }
}

}  // namespace
