// Long names in the host's files, end to end: a main board whose message
// base has a name longer than CONFINFO's field, where the first 31
// characters of that name are another conference's base.  The comment goes
// into the main board's own base, or, when the conference configuration no
// longer holds the whole name, the door stops before the caller writes
// anything; the other conference's base is never touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

// The main board's base: 31 characters that are conference 1's base, then
// more, past the 49 the configuration reader keeps and the 64 DOS allowed.
const std::string kLongBase = "C:\\CONF\\MSGS-ARCHIVE1-MAIN-2027-KEPT-FOR-THE-WHOLE-YEAR-AND-THE-ONE-AFTER-IT";
const std::string kCutBase = kLongBase.substr(0, 31);

class LongPathTest : public testlib::SampleSystemTest {
 protected:
  LongPathTest() : SampleSystemTest("longpath") {}
  void SetUp() override {
    SampleSystemTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(kCutBase, "C:\\CONF\\MSGS-ARCHIVE1-MAIN-2027");
    std::filesystem::create_directory(dir_ + "/CONF");
    // Conference 1's base at the cut name, the main board's at the whole one.
    put(linux_name(kCutBase), file("SUPPORT/MSGS"));
    put(linux_name(kCutBase) + ".NDX", file("SUPPORT/MSGS.NDX"));
    put(linux_name(kLongBase), file("MAIN/MSGS"));
    put(linux_name(kLongBase) + ".NDX", file("MAIN/MSGS.NDX"));
    set_cnames_base(0, kLongBase);
    set_cnames_base(1, kCutBase);
    // CONFINFO as a build from that configuration leaves it: 31 characters each.
    std::string table = file("MAIN/CONFINFO");
    for (std::size_t c : {0u, 1u}) {
      std::string field(32, '\0');
      field[0] = 31;
      field.replace(1, 31, kCutBase);
      table.replace(c * 473 + 20, 32, field);
    }
    put("MAIN/CONFINFO", table);
    other_before_ = file(linux_name(kCutBase));
    main_before_ = file(linux_name(kLongBase));
  }

  static std::string linux_name(const std::string& dos) {
    std::string n = dos.substr(3);
    for (char& c : n)
      if (c == '\\') c = '/';
    return n;
  }
  void step(const std::string& wait_for, const std::string& type) {
    ASSERT_TRUE(testlib::answer(person_, wait_for, type));
  }

  std::string other_before_, main_before_;
  testlib::PtyProcess person_;
};

TEST_F(LongPathTest, TheCommentGoesIntoTheBaseTheWholeNameNames) {
  ASSERT_TRUE(testlib::start_call(person_, dir_));
  step("Press (Enter) to continue", "\r");
  step("Subject:", "long names\r");
  step("Use Visual Editor:?", "n\r");
  step("1: ", "into the main board\r");
  step("2: ", "\r");
  step("Message Entry Command? ", "S\r");
  ASSERT_TRUE(person_.expect("Comment Left: ")) << person_.unmatched();
  ASSERT_EQ(person_.wait_exit(20000), 0) << person_.output();

  EXPECT_EQ(file(linux_name(kCutBase)), other_before_) << "the comment went into conference 1's base";
  const std::string main_now = file(linux_name(kLongBase));
  EXPECT_GT(main_now.size(), main_before_.size());
  EXPECT_NE(main_now.find("LONG NAMES"), std::string::npos);

  // The host's tools look where the door wrote.
  std::string out;
  EXPECT_EQ(0, testlib::run_pcbhost({"check", dir_}, &out)) << out;
  EXPECT_NE(out.find(dir_ + "/" + linux_name(kLongBase) + ": 6 messages indexed, high 6"), std::string::npos) << out;
  EXPECT_EQ(0, testlib::run_pcbhost({"messages", dir_}, &out)) << out;
  EXPECT_NE(out.find("Subj: LONG NAMES"), std::string::npos) << out;
}

// CNAMES changed since CONFINFO was built: the cut name is all the door has,
// so it says which conference, what both files hold and what to do, and
// stops before the caller writes.
TEST_F(LongPathTest, ANameNoLongerInTheConfigurationStopsTheDoor) {
  set_cnames_base(0, "C:\\MAIN\\MSGS");
  ASSERT_TRUE(testlib::start_call(person_, dir_, {"--hangup-kill", "1"}));
  step("Press (Enter) to continue", "\r");
  ASSERT_TRUE(person_.expect("Fatal Error!", 20000)) << person_.unmatched();
  person_.send("\x1d");  // the caller hangs up; the host ends the door's pause
  EXPECT_EQ(person_.wait_exit(30000), 99) << person_.output();
  EXPECT_EQ(person_.output().find("Subject:"), std::string::npos);
  const std::string err = file("DOOR/$door.err");
  EXPECT_NE(err.find("CONFINFO holds conference 0's message base cut to 31 characters"), std::string::npos) << err;
  EXPECT_NE(person_.output().find("delete CONFINFO so the next call builds it"), std::string::npos) << person_.output();
  EXPECT_EQ(file(linux_name(kCutBase)), other_before_);
  EXPECT_EQ(file(linux_name(kLongBase)), main_before_);
}

}  // namespace
