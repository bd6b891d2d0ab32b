// External programs: the shell command built from the sysop's text and the
// caller's words, the length rule, and a real program run with the records
// handed over and its $DOOR.CMD answered by the next prompts.
#include <gtest/gtest.h>

#include "session/external.h"
#include "session/logoff_fixture.h"
#include "terminal/input.h"
#include "testlib/settings.h"

namespace {

TEST(ShellQuote, EveryByteStaysLiteral) {
  EXPECT_EQ(session::shell_quote("plain"), "'plain'");
  EXPECT_EQ(session::shell_quote("it's"), "'it'\\''s'");
  EXPECT_EQ(session::shell_quote(std::string_view("a\0b", 3)), "'ab'");
  EXPECT_EQ(session::shell_quote(""), "''");
}

class ExternalTest : public LogoffFixture {
 protected:
  // A program that writes each argument it gets on a line of ARGS.
  void SetUp() override {
    LogoffFixture::SetUp();
    write("ARGS.SH", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/ARGS\"\n");
    args_cmd_ = "sh " + path("ARGS.SH");
    testlib::set_setting("NOSAVE", "1");
  }
  std::string args_cmd_;
};

// Each caller text reaches the program as words of data, and nothing but the
// sysop's command runs: a command, redirection or substitution would create
// the file PWNED.
TEST_F(ExternalTest, CallerWordsNeverBecomeShellSyntax) {
  const std::string pwned = path("PWNED");
  const std::string cases[] = {
      "A; touch " + pwned,
      "A | touch " + pwned,
      "$(touch " + pwned + ")",
      "`touch " + pwned + "`",
      "' ; touch " + pwned + " ; '",
      "\" ; touch " + pwned + " ; \"",
      "A\ntouch " + pwned,
      "> " + pwned,
      "A&&touch " + pwned,
  };
  for (const auto& c : cases) {
    unlink(path("ARGS").c_str());
    ASSERT_TRUE(session::run_external(args_cmd_, c)) << c;
    EXPECT_FALSE(exists("PWNED")) << c;
    // The words arrive as typed (split at blanks only).
    std::string expect;
    std::size_t p = 0;
    while (p < c.size()) {
      while (p < c.size() && c[p] == ' ') ++p;
      if (p == c.size()) break;
      std::size_t e = c.find(' ', p);
      if (e == std::string::npos) e = c.size();
      expect += c.substr(p, e - p) + "\n";
      p = e;
    }
    EXPECT_EQ(read("ARGS"), expect) << c;
  }
  // 120 characters make the line too long for DOS: reported, nothing runs.
  unlink(path("ARGS").c_str());
  EXPECT_FALSE(session::run_external(args_cmd_, std::string(120, 'Z') + ";touch " + pwned));
  EXPECT_FALSE(exists("PWNED"));
  EXPECT_FALSE(exists("ARGS"));
}

TEST_F(ExternalTest, TokenValuesFromTheCallersRecordAreQuotedWords) {
  auto& u = hostfiles::current_user();
  u.full_name = "X'; touch " + path("PWNED") + "; echo '";
  u.record.set_field(hostfiles::user::name, 25, u.full_name.view().substr(0, 25));
  u.record.set_field(hostfiles::user::city, 24, "$(touch PWNED)");
  ASSERT_TRUE(session::run_external(args_cmd_ + " @CITY@ $NAME$"));
  EXPECT_FALSE(exists("PWNED"));
  std::string got = read("ARGS");
  EXPECT_NE(got.find("$(touch PWNED)\n"), std::string::npos) << got;
  EXPECT_NE(got.find("X'; touch"), std::string::npos) << got;
}

// A token inside the sysop's own quotes is still one word of data: its value
// arrives exactly, with no quote characters added, and nothing in it runs.
TEST_F(ExternalTest, TokensInsideTheSysopsQuotesStayData) {
  auto& u = hostfiles::current_user();
  const std::string city = "a\"$(touch " + path("PWNED") + ")'`touch " + path("PWNED") + "`";
  u.record.set_field(hostfiles::user::city, 24, city.substr(0, 24));
  const std::string value(hostfiles::current_user().record.field_trimmed(hostfiles::user::city, 24));
  u.full_name = "x;touch PWNED;echo";
  u.record.set_field(hostfiles::user::name, 25, u.full_name.view());
  const struct {
    std::string text;
    std::string args;  // what ARGS.SH writes, one argument a line
  } cases[] = {
      {args_cmd_ + " \"@CITY@\"", value + "\n"},
      {args_cmd_ + " \"in @CITY@ now\"", "in " + value + " now\n"},
      {args_cmd_ + " 'in @CITY@ now'", "in " + value + " now\n"},
      {args_cmd_ + " '$NAME$'", "x;touch PWNED;echo\n"},
      {args_cmd_ + " pre@CITY@", "pre" + value + "\n"},
      {args_cmd_ + " \\@CITY@", "@CITY@\n"},
  };
  for (const auto& c : cases) {
    unlink(path("ARGS").c_str());
    ASSERT_TRUE(session::run_external(c.text, "w;touch PWNED")) << c.text;
    EXPECT_FALSE(exists("PWNED")) << c.text;
    EXPECT_EQ(read("ARGS"), c.args + "w;touch\nPWNED\n") << c.text;
  }
}

TEST_F(ExternalTest, SysopCommandKeepsItsShellSyntax) {
  ASSERT_TRUE(session::run_external("echo one > " + path("OUT") + "; echo two >> " + path("OUT")));
  EXPECT_EQ(read("OUT"), "one\ntwo\n");
}

TEST_F(ExternalTest, CommandOf114RunsAnd115IsTooLong) {
  // "/e:1000 /c " is 11 characters: 115 makes the 126 that DOS cannot take.
  std::string base = "touch " + path("RAN") + " ";
  ASSERT_LT(base.size(), 114u);
  std::string ok = base + std::string(114 - base.size(), 'x');
  ASSERT_TRUE(session::run_external(ok));
  EXPECT_TRUE(exists("RAN"));

  unlink(path("RAN").c_str());
  std::string too_long = ok + "y";
  EXPECT_FALSE(session::run_external(too_long));
  EXPECT_FALSE(exists("RAN"));
  EXPECT_NE(screen.find("WARNING: COMMAND LINE TOO LONG!"), std::string::npos);
  EXPECT_NE(screen.find("/e:1000 /c " + too_long), std::string::npos);
  EXPECT_NE(screen.find("PLEASE RE-CONFIGURE TO USE SHORTER DIRECTORY NAMES."), std::string::npos);
  std::string log = read("CALLER");
  EXPECT_NE(log.find("WARNING: COMMAND LINE TOO LONG!"), std::string::npos);
}

TEST_F(ExternalTest, RecordsHandedOverAndDoorCmdAnswersTheNextPrompts) {
  testlib::unset_setting("NOSAVE");
  caller_on_disk();
  hostfiles::host_record().set_field(hostfiles::host::logon_time, 5, "09:15");
  // The program sees the record the door wrote, changes the caller's level
  // in USERS, and leaves its answers in $DOOR.CMD.
  write("PROG.SH",
        "d=$(dirname \"$0\")\n"
        "cp \"$d/PCBOARD.SYS\" \"$d/SEEN.SYS\"\n"
        "printf 'Y;S\\r\\n' > \"$d/\\$DOOR.CMD\"\n"
        "printf '\\144' | dd of=\"$d/USERS\" bs=1 seek=107 conv=notrunc 2>/dev/null\n");
  ASSERT_TRUE(session::run_external("sh " + path("PROG.SH")));
  EXPECT_EQ(read("SEEN.SYS").substr(56, 5), "09:15");
  EXPECT_EQ(hostfiles::current_user().security, 100);  // read back after the program
  EXPECT_FALSE(exists("$DOOR.CMD"));
  EXPECT_EQ(terminal::cmd_line().view(), "Y;S");
  terminal::take_word();
  EXPECT_EQ(terminal::cmd_word().view(), "Y");
  terminal::take_word();
  EXPECT_EQ(terminal::cmd_word().view(), "S");
}

TEST_F(ExternalTest, LongDoorCmdIsCutAndNothingBreaks) {
  write("PROG.SH", "printf '%01000d\\r\\n' 0 > \"$(dirname \"$0\")/\\$DOOR.CMD\"\n");
  ASSERT_TRUE(session::run_external("sh " + path("PROG.SH")));
  EXPECT_EQ(terminal::cmd_line().size(), 254u);
  EXPECT_FALSE(exists("$DOOR.CMD"));
}

TEST_F(ExternalTest, TransferListShownAndDeleted) {
  hostfiles::door_files().result_file = path("$DOOR.RES");
  write("PROG.SH", "printf 'FILE1.ZIP\\r\\n' > \"$(dirname \"$0\")/\\$DOOR.RES\"\n");
  ASSERT_TRUE(session::run_external("sh " + path("PROG.SH")));
  EXPECT_NE(screen.find("FILE1.ZIP"), std::string::npos);
  EXPECT_FALSE(exists("$DOOR.RES"));
}

TEST_F(ExternalTest, ComspecNamesTheInterpreter) {
  write("MYSHELL", "#!/bin/sh\necho \"$@\" > \"" + path("VIA") + "\"\n");
  chmod(path("MYSHELL").c_str(), 0755);
  testlib::set_setting("COMSPEC", path("MYSHELL"));
  ASSERT_TRUE(session::run_external("anything here"));
  EXPECT_EQ(read("VIA"), "-c anything here\n");
}

}  // namespace
