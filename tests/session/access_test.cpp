// The access list and the level-and-password check: which line decides, the
// name shown, NOTIME and FREE, the masked password in the log, bad lists.
#include <gtest/gtest.h>

#include "session/access.h"
#include "session/logoff_fixture.h"

namespace {

TEST(AccessLine, FieldsOfOneLine) {
  // When rule is false the parser has to return no value, and the remaining columns are not looked
  // at.
  struct Case { const char* line; bool rule; const char* dir; const char* pattern; int level; const char* pw; };
  const Case cases[] = {
      {"c:\\dl\\,*.zip,50,secret", true, "C:\\DL", "*.ZIP", 50, "SECRET"},
      {"  ,NEWS,0,NOTIME", true, "", "NEWS", 0, "NOTIME"},
      {"C:\\DL,*.ZIP", true, "C:\\DL", "*.ZIP", 0, ""},           // short: the rest is empty
      {"C:\\DL,*.*,99999,", true, "C:\\DL", "*.*", 32767, ""},     // saturates, never wraps
      {"C:\\DL,*.*,1x2,", true, "C:\\DL", "*.*", 12, ""},
      {"# a comment", false, "", "", 0, ""},
      {"   ", false, "", "", 0, ""},
  };
  for (const auto& c : cases) {
    // The rows expect upper-cased text, a directory without its trailing backslash, and a level
    // made of the digits alone, so "1x2" gives 12.
    auto r = session::parse_access_line(c.line);
    ASSERT_EQ(r.has_value(), c.rule) << c.line;
    if (!r) continue;
    EXPECT_EQ(r->directory.view(), c.dir) << c.line;
    EXPECT_EQ(r->pattern.view(), c.pattern) << c.line;
    EXPECT_EQ(r->level, c.level) << c.line;
    EXPECT_EQ(r->password.view(), c.pw) << c.line;
  }
}

// Gives each test a caller of level 20 and a fresh FSEC list. Level 20 lies between the levels
// used in the list: too low for the ZIP line at 50, enough for the lines at 10, so those go on to
// the password field.
class AccessTest : public LogoffFixture {
 protected:
  void SetUp() override {
    LogoffFixture::SetUp();
    open_fake_line();
    hostfiles::current_user().security = 20;
    // Expert: no pause after a refusal.
    hostfiles::current_user().record.set_u8(hostfiles::user::expert, 'Y');
    // The order of the lines is part of the tests. The first two name the same directory, once
    // with and once without the trailing backslash.
    write("FSEC",
          "# download security\r\n"
          "C:\\DL\\,*.ZIP,50,\r\n"
          "C:\\DL,*.TXT,10,NOTIME\r\n"
          "C:\\DL,*.TXT,10,SECRET\r\n"  // never reached: the line above decides
          "C:\\PRIV,*.*,10,SWORDFISH\r\n"
          "broken line without commas\r\n"
          ",BULLET*,0,FREE\r\n");
    list_ = path("FSEC");
  }
  bool allowed(const char* file) { return session::file_access_allowed(file, list_); }
  std::string list_;
};

TEST_F(AccessTest, LevelRefusalShowsThePattern) {
  EXPECT_FALSE(allowed("C:\\DL\\GAME.ZIP"));
  EXPECT_NE(line.find("Insufficient Download Security for (*.ZIP)"), std::string::npos) << line;
  EXPECT_NE(read("CALLER").find("      Insufficient Download Security for (*.ZIP)"), std::string::npos);
  // Exactly the level of the line is enough; it need not be higher.
  hostfiles::current_user().security = 50;
  EXPECT_TRUE(allowed("C:\\DL\\GAME.ZIP"));
}

TEST_F(AccessTest, FirstMatchingLineDecidesAndNoMatchAllows) {
  EXPECT_TRUE(allowed("C:\\DL\\README.TXT"));     // NOTIME: no password asked
  // README.TXT also fits the SECRET line, so a prompt here would mean that the search went on past
  // the NOTIME line.
  EXPECT_EQ(line.find("Enter password"), std::string::npos);
  EXPECT_TRUE(allowed("C:\\OTHER\\GAME.ZIP"));    // other directory, no rule
  EXPECT_TRUE(allowed("C:\\GEN\\BULLET1"));        // any directory, FREE
  EXPECT_TRUE(allowed("c:\\dl\\game.arc"));        // no pattern matches
}

TEST_F(AccessTest, WrongPasswordIsLoggedMaskedOnly) {
  // The answer is queued before the check runs, since the prompt reads it during the call.
  type("hunter2\r");
  EXPECT_FALSE(allowed("C:\\PRIV\\PLANS.DOC"));
  EXPECT_NE(line.find("Enter password for (PLANS.DOC) access: "), std::string::npos);
  std::string log = read("CALLER");
  // One dot for each character typed: seven for hunter2.
  EXPECT_NE(log.find("Incorrect password (.......) for (PLANS.DOC)"), std::string::npos) << log;
  EXPECT_EQ(log.find("hunter2"), std::string::npos);
  // Passwords compare without regard to case, so an upper-cased copy of the answer must not reach
  // the log either.
  EXPECT_EQ(log.find("HUNTER2"), std::string::npos);
  EXPECT_EQ(line.find("hunter2"), std::string::npos);
  EXPECT_EQ(screen.find("hunter2"), std::string::npos);
}

TEST_F(AccessTest, RightPasswordInAnyCaseAndEmptyAnswer) {
  type("swordfish\r");
  EXPECT_TRUE(allowed("C:\\PRIV\\PLANS.DOC"));
  // Drops the output of the first call, so that the search below sees only what the empty answer
  // caused.
  line.clear();
  type("\r");
  // An empty answer is refused like a wrong one, but without the "Incorrect" message.
  EXPECT_FALSE(allowed("C:\\PRIV\\PLANS.DOC"));
  EXPECT_EQ(line.find("Incorrect"), std::string::npos);
}

TEST_F(AccessTest, MissingListIsFatal701) {
  // The fast style forks without starting the test program again, so the child goes straight on
  // with the fixture as set up here.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The exit happens in the child. The empty pattern accepts whatever it prints to standard error;
  // the message is checked in $door.err, which the child leaves on disk for the parent to read.
  EXPECT_EXIT(session::file_access_allowed("C:\\DL\\X.ZIP", path("NOLIST")), ::testing::ExitedWithCode(99),
              "");
  std::string err = read("$door.err");
  EXPECT_NE(err.find("[701] Can't open:"), std::string::npos) << err;
}

}  // namespace
