// Hang-ups under a host that kills: the caller goes in the middle of a
// comment, the host sends SIGHUP at once and would send SIGTERM five seconds
// later.  On each kind of line the door must have ended by itself, with the
// comment saved and the caller's records written back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

class HangupE2E : public testlib::SampleSystemTest {
 protected:
  HangupE2E() : SampleSystemTest("hangup-e2e") {}
  void SetUp() override {
    if (access(testlib::vardelo_path().c_str(), X_OK) != 0 || access(testlib::pcbhost_path().c_str(), X_OK) != 0)
      GTEST_SKIP() << "the door or pcbhost is not built";
    SampleSystemTest::SetUp();
  }
};

TEST_F(HangupE2E, CallerHangsUpWithSixLinesTypedOnEveryKindOfLine) {
  const std::string users_before = file("MAIN/USERS");
  for (const char* kind : {"pty", "stdio", "socket"}) {
    SCOPED_TRACE(kind);
    testlib::PtyProcess person;
    ASSERT_TRUE(testlib::start_call(person, dir_, {"--user", "nora novak", "--line", kind, "--hangup-kill", "5"}));
    ASSERT_TRUE(testlib::answer(person, "Press (Enter) to continue", "\r"));
    ASSERT_TRUE(testlib::answer(person, "Subject:", "Gone soon\r"));
    ASSERT_TRUE(testlib::answer(person, "Visual Editor", "N\r"));
    for (int n = 1; n <= 6; ++n)
      ASSERT_TRUE(testlib::answer(person, std::to_string(n) + ": ", "Line " + std::to_string(n) + "\r"));
    ASSERT_TRUE(person.expect("7: ", 10000)) << person.unmatched();
    person.send("\x1d");  // Ctrl-]: the caller hangs up
    ASSERT_EQ(person.wait_exit(30000), 0) << person.output();
    const std::string& out = person.output();
    // Ended by itself: no SIGTERM, no SIGKILL needed.
    EXPECT_EQ(out.find("still running"), std::string::npos) << out;
    EXPECT_NE(out.find("The door ended with exit code 0"), std::string::npos) << out;
    EXPECT_NE(out.find("bytes 9-127 are blank: the door logged the caller off"), std::string::npos) << out;
    EXPECT_NE(out.find("from NORA NOVAK, subject \"Gone soon\""), std::string::npos) << out;
    EXPECT_NE(out.find("|      Carrier Lost ..."), std::string::npos) << out;
    EXPECT_NE(out.find("NORA NOVAK Off Abnormally"), std::string::npos) << out;
    EXPECT_NE(out.find("minutes used today"), std::string::npos) << out;  // the USERS record written back
  }
  // Record 2 only: nobody else's record moved.
  const std::string users_after = file("MAIN/USERS");
  ASSERT_EQ(users_after.size(), users_before.size());
  EXPECT_EQ(users_after.substr(0, 400), users_before.substr(0, 400));
  EXPECT_EQ(users_after.substr(800), users_before.substr(800));
}

}  // namespace
