// The whole door under faults: the caller hangs up at each prompt of the
// comment, types a megabyte of random bytes, holds XOFF with the output ring
// full and hangs up, and saves onto a full disk.  Each time the door ends,
// and the main board's base is sound by the door's own reader and by the
// rules every reader relies on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "testlib/base_check.h"
#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

using testlib::mbf_value;

class DoorFaultTest : public testlib::SampleSystemTest {
 protected:
  DoorFaultTest() : SampleSystemTest("faults") {}

  std::string msgs_path() const { return dir_ + "/MAIN/MSGS"; }
  std::int32_t high() const { return mbf_value(file("MAIN/MSGS"), 0); }
  void step(const std::string& wait_for, const std::string& type) {
    ASSERT_TRUE(testlib::answer(person_, wait_for, type));
  }
  void hang_up() { person_.send("\x1d"); }
  // From the pause to the line editor's next line number after `count`
  // lines of `text`, with the empty line that ends them typed.
  void write_lines(const std::string& subject, int count, const std::string& text) {
    step("Press (Enter) to continue", "\r");
    step("Subject:", subject + "\r");
    step("Use Visual Editor:?", "n\r");
    for (int i = 1; i <= count; ++i) step(std::to_string(i) + ": ", text + "\r");
    step(std::to_string(count + 1) + ": ", "\r");
  }
  // The door has ended (the call's report is printed) and the base is sound,
  // both by the rules and through the door's own reader.
  void expect_ended_and_sound(int timeout_ms = 30000) {
    EXPECT_EQ(person_.wait_exit(timeout_ms), 0) << person_.output().substr(person_.output().size() > 3000 ? person_.output().size() - 3000 : 0);
    EXPECT_EQ("", testlib::check_message_base(msgs_path()));
    std::string listing;
    EXPECT_EQ(0, testlib::run_pcbhost({"messages", dir_}, &listing)) << listing;
    EXPECT_EQ(std::string::npos, listing.find("Repack needed")) << listing;
  }

  testlib::PtyProcess person_;
};

// A hang-up at each question of the comment: the call ends, and the comment
// is kept only when it has more than four lines, whole.
TEST_F(DoorFaultTest, HangUpAtEachPrompt) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> steps;  // wait for, then type
    bool saved;
  };
  std::vector<std::pair<std::string, std::string>> five;
  for (int i = 1; i <= 5; ++i) five.push_back({std::to_string(i) + ": ", "line " + std::to_string(i) + "\r"});
  auto with = [](std::vector<std::pair<std::string, std::string>> a, const std::vector<std::pair<std::string, std::string>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<std::pair<std::string, std::string>> head = {
      {"Press (Enter) to continue", "\r"}, {"Subject:", "faults\r"}, {"Use Visual Editor:?", "n\r"}};
  const Case cases[] = {
      {{{"Press (Enter) to continue", ""}}, false},
      {{{"Press (Enter) to continue", "\r"}, {"Subject:", ""}}, false},
      {{{"Press (Enter) to continue", "\r"}, {"Subject:", "faults\r"}, {"Use Visual Editor:?", ""}}, false},
      {with(head, {{"1: ", ""}}), false},
      {with(head, with(five, {{"6: ", ""}})), true},
      {with(head, with(five, {{"6: ", "\r"}, {"Message Entry Command? ", ""}})), true},
      {with(head, with(five, {{"6: ", "\r"}, {"Message Entry Command? ", "A\r"}, {"Abort message entry:", ""}})), true},
      {{{"Press (Enter) to continue", "\r"}, {"Subject:", "visual\r"}, {"Use Visual Editor:?", "y\r"}, {"Ctrl-Z", ""}},
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("hang-up after step " + c.steps.back().first + " (case " + std::to_string(++n) + ")");
    if (n > 1) {
      TearDown();
      SetUp();
    }
    const std::int32_t before = high();
    ASSERT_TRUE(testlib::start_call(person_, dir_));
    for (const auto& [wait_for, type] : c.steps) step(wait_for, type);
    hang_up();
    expect_ended_and_sound();
    EXPECT_EQ(before + (c.saved ? 1 : 0), high());
    if (c.saved) {
      std::vector<std::string> lines;
      ASSERT_EQ(128u, testlib::main_board_message(dir_, before + 1, &lines).size());
      ASSERT_GE(lines.size(), 5u);
      EXPECT_EQ("line 5", lines[4]);
    }
  }
}

// A caller who hangs up at the pause gets the logoff and nothing more: on a
// first call (no conference table yet) neither the ten waits for another
// node's table nor a table built, and no base or capture file touched (a FIFO
// in the base's place and a directory in the capture file's would be
// reported if they were).
TEST_F(DoorFaultTest, HangUpAtThePauseOnlyLogsOff) {
  ASSERT_EQ(0, std::remove((dir_ + "/MAIN/CONFINFO").c_str()));
  ASSERT_EQ(0, std::remove(msgs_path().c_str()));
  ASSERT_EQ(0, mkfifo(msgs_path().c_str(), 0600));
  ASSERT_EQ(0, mkdir((dir_ + "/2.TXT").c_str(), 0700));  // the capture file of user 2
  const std::string log_before = file("MAIN/CALLER1");
  ASSERT_TRUE(testlib::start_call(person_, dir_));
  step("Press (Enter) to continue", "");
  hang_up();
  // The waits alone would take ten seconds.
  EXPECT_EQ(person_.wait_exit(9000), 0) << person_.output();
  EXPECT_NE(file("MAIN/CALLER1").find("Carrier Lost"), std::string::npos);
  EXPECT_EQ(file("MAIN/CALLER1").find("not available", log_before.size()), std::string::npos);
  struct stat st {};
  EXPECT_NE(0, stat((dir_ + "/MAIN/CONFINFO").c_str(), &st));
}

// A megabyte of random bytes typed at the subject prompt (everything but the
// line ends, which would answer it, and the person's own hang-up key), then
// a hang-up: the door takes it all without ending on its own, then ends.
TEST_F(DoorFaultTest, MegabyteOfRandomBytesThenHangUp) {
  ASSERT_TRUE(testlib::start_call(person_, dir_));
  step("Press (Enter) to continue", "\r");
  step("Subject:", "");
  std::mt19937 rng(19);
  std::string chunk(4096, '\0');
  int sent = 0;
  for (; sent < 256 && person_.running(); ++sent) {
    for (char& b : chunk) {
      do b = static_cast<char>(rng() & 0xFF);
      while (b == '\r' || b == '\n' || b == '\x1d');
    }
    person_.send(chunk);
    person_.pump(0);
  }
  EXPECT_EQ(256, sent);
  EXPECT_TRUE(person_.running());
  hang_up();
  expect_ended_and_sound(60000);
}

// The caller holds output with XOFF while the door lists a long message,
// filling the output ring, and hangs up: the door does not wait on the
// held output, and the comment (more than four lines) is saved.
TEST_F(DoorFaultTest, XoffWithAFullRingThenHangUp) {
  const std::int32_t before = high();
  ASSERT_TRUE(testlib::start_call(person_, dir_));
  write_lines("xoff", 50, std::string(70, 'x'));
  step("Message Entry Command? ", "\x13L\r");
  hang_up();
  expect_ended_and_sound();
  EXPECT_EQ(before + 1, high());
}

// A disk that fills up during the save: the caller is told, the base stays
// as it was, the text is kept at the menu, and after the hang-up the save
// on the way out fails the same way without damage, the text then kept in
// a file of its own.
TEST_F(DoorFaultTest, FullDiskDuringTheSave) {
  const std::string before = file("MAIN/MSGS");
  const std::string ndx_before = file("MAIN/MSGS.NDX");
  // Files may grow to just past the message file's end: the host's other
  // files are smaller, the new comment does not fit.
  const rlim_t limit = (before.size() / 512 + 1) * 512;
  ASSERT_LT(limit - before.size(), 1024u);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit lim{limit, old.rlim_max};
  auto old_handler = signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &lim));
  bool started = testlib::start_call(person_, dir_);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(started);
  const std::string text(70, 'd');
  write_lines("full disk", 10, text);
  step("Message Entry Command? ", "S\r");
  step("Write to message base failed - message not saved", "");
  step("Message Entry Command? ", "L\r");
  ASSERT_TRUE(person_.expect("10: ")) << person_.unmatched();
  ASSERT_TRUE(person_.expect(text)) << person_.unmatched();
  hang_up();
  expect_ended_and_sound();
  // As it was (but for the read mark the capture puts on a message to the caller).
  const std::string after = file("MAIN/MSGS");
  EXPECT_EQ(before.size(), after.size());
  EXPECT_EQ(before.substr(0, 128), after.substr(0, 128));
  EXPECT_EQ(ndx_before, file("MAIN/MSGS.NDX"));
  EXPECT_EQ(std::string::npos, file("MAIN/CALLER1").find("Comment Left"));
  EXPECT_NE(std::string::npos, file("MAIN/CALLER1").find("Write to message base failed"));
  EXPECT_NE(std::string::npos, file("MAIN/CALLER1").find("Comment kept in KEPT0001.MSG"));
  EXPECT_NE(std::string::npos, file("DOOR/KEPT0001.MSG").find(text + "\r\n"));
}

// A FIFO where a host file belongs never holds the door in open(): the
// opening screen is skipped as unreadable, a message base that is no file is
// not used, and the call goes on to its end.
TEST_F(DoorFaultTest, FifoInPlaceOfAHostFileIsRefused) {
  struct Case {
    const char* rel;
    const char* then;  // what the caller sees next
  };
  const Case cases[] = {{"GEN/WELCOMEG", "Subject:"},
                        {"MAIN/MSGS", "Sorry, (C:\\MAIN\\MSGS) is not available."}};
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    const std::string path = dir_ + "/" + c.rel;
    ASSERT_EQ(0, std::remove(path.c_str()));
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    ASSERT_TRUE(testlib::start_call(person_, dir_));
    step("Press (Enter) to continue", "\r");
    ASSERT_TRUE(person_.expect(c.then, 30000)) << person_.unmatched();
    hang_up();
    EXPECT_EQ(person_.wait_exit(60000), 0);
  }
}

}  // namespace
