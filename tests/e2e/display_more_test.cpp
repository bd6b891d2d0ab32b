// A long opening screen end to end: the real door under `pcbhost call` on a
// pseudo-terminal stops a 500-line display file at "More:" and, answered NS,
// runs through to its last line without another prompt.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

std::string numbered(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "line %03d", i);
  return buf;
}

class DisplayMoreTest : public testlib::SampleSystemTest {
 protected:
  DisplayMoreTest() : SampleSystemTest("display-more") {}
  void SetUp() override {
    SampleSystemTest::SetUp();
    if (HasFatalFailure()) return;
    std::string text;
    for (int i = 1; i <= 500; ++i) text += numbered(i) + " $YELLOW$of 500\r\n";
    // Both variants, so the test holds whatever graphics the caller has.
    put("GEN/WELCOME", text);
    put("GEN/WELCOMEG", text);
    // Opening screen, then back to the host (no comment).
    put("DOOR/VARDELO.CFG", "I\r\nC:\\GEN\\WELCOME\r\n\r\n");
  }
  void start_call() { ASSERT_TRUE(testlib::start_call(person_, dir_)); }

  testlib::PtyProcess person_;
};

TEST_F(DisplayMoreTest, StopsAtMoreAndRunsOnNonStop) {
  start_call();
  ASSERT_TRUE(person_.expect("More:", 10000)) << person_.output();
  std::string first_page = person_.output();
  EXPECT_NE(first_page.find(numbered(1)), std::string::npos);
  EXPECT_NE(first_page.find(numbered(15)), std::string::npos);
  EXPECT_EQ(first_page.find(numbered(30)), std::string::npos) << "no stop within a page";

  person_.send("ns\r");
  ASSERT_TRUE(person_.expect(numbered(500), 20000)) << person_.unmatched();
  ASSERT_TRUE(person_.expect("Press (Enter) to continue", 10000)) << person_.unmatched();
  std::string rest = person_.output().substr(first_page.size());
  EXPECT_EQ(rest.find("More:"), std::string::npos) << "a prompt after NS";
  // Every line arrived, once, in order.
  std::size_t pos = 0;
  int from = 0;
  for (int i = 1; i <= 500 && from == 0; ++i) {
    std::size_t hit = person_.output().find(numbered(i), pos);
    if (hit == std::string::npos) from = i;
    else pos = hit;
  }
  EXPECT_EQ(from, 0) << "line " << from << " missing or out of order";

  person_.send("\r");
  EXPECT_EQ(person_.wait_exit(20000), 0) << person_.unmatched();
}

}  // namespace
