// The comment to the sysop end to end: the real door under `pcbhost call` on a
// pseudo-terminal with the sample system, a person typing as the caller, and
// the message base, callers log and user record checked byte for byte after.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

using testlib::byte_at;
using testlib::mbf_value;

class CommentTest : public testlib::SampleSystemTest {
 protected:
  CommentTest() : SampleSystemTest("comment") {}
  void SetUp() override {
    SampleSystemTest::SetUp();
    if (HasFatalFailure()) return;
    msgs_before_ = file("MAIN/MSGS");
  }

  // Starts the call and goes through the opening pause.
  void start_call() {
    ASSERT_TRUE(testlib::start_call(person_, dir_));
    step("Press (Enter) to continue", "\r");
  }
  // Waits for a text from the door, then types.
  void step(const std::string& wait_for, const std::string& type) {
    ASSERT_TRUE(testlib::answer(person_, wait_for, type));
  }
  // The questions up to the line editor.
  void header(const std::string& subject) {
    step("Subject:", subject + "\r");
    step("Use Visual Editor:?", "n\r");
    step("lines maximum)", "");
  }
  void hang_up() { person_.send("\x1d"); }
  void finish() { ASSERT_EQ(person_.wait_exit(20000), 0) << person_.output(); }

  std::string msgs() { return testlib::read_file_bytes(dir_ + "/MAIN/MSGS"); }
  // The header record of message n, found through the index.
  std::string message(std::int32_t n, std::vector<std::string>* lines = nullptr) {
    return testlib::main_board_message(dir_, n, lines);
  }
  std::string log() { return testlib::read_file_bytes(dir_ + "/MAIN/CALLER1"); }
  std::string user(int n) { return testlib::read_file_bytes(dir_ + "/MAIN/USERS").substr((n - 1) * 400, 400); }

  std::string msgs_before_;
  testlib::PtyProcess person_;
};

// The whole road: wrap, edit, insert, delete, quote, list, save.
TEST_F(CommentTest, WrittenEditedQuotedAndSaved) {
  start_call();
  header("lower case subject");
  // 73 characters without Enter: the last word moves to line 2 by itself.
  const std::string first = "Dear sysop, this line is typed without pressing Enter and it wraps itsel";
  ASSERT_EQ(first.size() + 1, 73u);
  person_.send(first + "f");
  step("2: ", " on the next line\r");
  step("3: ", "teh spelling is wrong teh end\r");
  step("4: ", "a line to be deleted\r");
  step("5: ", "\r");
  step("Message Entry Command? ", "E\r");
  step("Edit Line number:", "3\r");
  step("? ", "teh;the\r");
  ASSERT_TRUE(person_.expect("the spelling is wrong teh end")) << person_.unmatched();
  step("? ", "\r");
  step("Message Entry Command? ", "I\r");
  step("Insert before Line number:", "1\r");
  step("1: ", "Inserted first line\r");
  step("Message Entry Command? ", "D\r");
  step("Delete Line number:", "5\r");
  step("Delete this line:", "y\r");
  step("Deleted.", "");
  // O)rig lists the capture with line numbers; 0 quotes nothing.
  step("Message Entry Command? ", "O\r");
  ASSERT_TRUE(person_.expect("  7: Hello Nora,")) << person_.unmatched();
  step("Starting line number for quote:", "0\r");
  step("Message Entry Command? ", "Q\r");
  step("Starting line number for quote:", "7\r");
  step("Ending line number:", "8\r");
  step("Message Entry Command? ", "L\r");
  ASSERT_TRUE(person_.expect("To: SYSOP")) << person_.unmatched();
  ASSERT_TRUE(person_.expect(">Hello Nora,")) << person_.unmatched();
  step("Message Entry Command? ", "S\r");
  ASSERT_TRUE(person_.expect("Comment Left: ")) << person_.unmatched();
  finish();

  std::vector<std::string> lines;
  std::string h = message(6, &lines);
  ASSERT_EQ(h.size(), 128u);
  EXPECT_EQ(h[0], '~');
  EXPECT_EQ(mbf_value(h, 1), 6);
  EXPECT_EQ(mbf_value(h, 5), 0);
  EXPECT_EQ(h.substr(23, 25), "SYSOP                    ");
  EXPECT_EQ(h[57], ' ');
  EXPECT_EQ(h.substr(58, 25), "NORA NOVAK               ");
  EXPECT_EQ(h.substr(83, 25), "LOWER CASE SUBJECT       ");
  EXPECT_EQ(h.substr(108, 12), std::string(12, ' '));
  EXPECT_EQ(byte_at(h, 120), 0xE1);
  EXPECT_EQ(h[121], ' ');
  EXPECT_EQ(h.substr(122, 6), std::string(6, ' '));
  const std::vector<std::string> want = {
      "Inserted first line",
      "Dear sysop, this line is typed without pressing Enter and it wraps",
      "itself on the next line",
      "the spelling is wrong teh end",
      "",
      ">Hello Nora,",
      ">",
  };
  ASSERT_GE(lines.size(), want.size() + 2);
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], want[i]) << "line " << i + 1;
  // Then the tear and via lines of the writer.
  EXPECT_NE(lines[want.size()].find("---"), std::string::npos);
  EXPECT_NE(lines[want.size() + 1].find("Via Vardelo"), std::string::npos);

  std::string base = msgs();
  EXPECT_EQ(mbf_value(base, 0), 6);                               // high
  EXPECT_EQ(mbf_value(base, 8), mbf_value(msgs_before_, 8) + 1);  // active count
  EXPECT_EQ(base.substr(16, 6).find_first_not_of(std::string("\0 ", 2)), std::string::npos);  // unlocked

  // The captured message was to the caller: now read, with today's date.
  std::string m1 = message(1);
  EXPECT_EQ(m1[0], '+');
  EXPECT_EQ(mbf_value(m1, 48), std::atoi(testlib::today_yymmdd().c_str()));
  EXPECT_EQ(m1[54], ':');

  EXPECT_NE(log().find("Comment Left: Main Board # 6"), std::string::npos) << log();
  std::string u = user(2);
  EXPECT_EQ(mbf_value(u, 225), 1);       // last read in the main board
  EXPECT_EQ(byte_at(u, 392) & 0x01, 0);  // a message to the caller was read
  EXPECT_NE(person_.output().find("PCBOARD.SYS: 144 bytes written, 144 read back"), std::string::npos);
  // The capture file went with the entry.
  EXPECT_EQ(std::system(("ls " + dir_ + " | grep -qi '[.]txt$'").c_str()) == 0, false);
}

// Losing the line at the menu keeps a text of more than 4 lines only.
TEST_F(CommentTest, HangUpKeepsFiveLinesDropsFour) {
  for (int count : {5, 4}) {
    SCOPED_TRACE(count);
    TearDown();
    SetUp();
    start_call();
    header("Hang up");
    for (int i = 1; i <= count; ++i) step(std::to_string(i) + ": ", "line " + std::to_string(i) + "\r");
    step(std::to_string(count + 1) + ": ", "\r");
    step("Message Entry Command? ", "");
    hang_up();
    finish();
    std::vector<std::string> lines;
    std::string h = message(6, &lines);
    if (count == 5) {
      ASSERT_EQ(h.size(), 128u);
      EXPECT_EQ(h.substr(83, 7), "Hang up");  // a capital first: kept as typed
      ASSERT_GE(lines.size(), 5u);
      EXPECT_EQ(lines[4], "line 5");
    } else {
      EXPECT_TRUE(h.empty());
      EXPECT_EQ(mbf_value(msgs(), 0), 5);
    }
  }
}

// A hang-up in the middle of typing still saves the finished lines.
TEST_F(CommentTest, HangUpMidLineSavesTheLinesBefore) {
  start_call();
  header("mid line");
  for (int i = 1; i <= 5; ++i) step(std::to_string(i) + ": ", "line " + std::to_string(i) + "\r");
  step("6: ", "half a li");
  // The door has echoed it: it has every key.
  ASSERT_TRUE(person_.wait_until([](const std::string& o) {
    return testlib::without_colours(o).find("6: half a li") != std::string::npos;
  })) << person_.unmatched();
  hang_up();
  finish();
  std::vector<std::string> lines;
  ASSERT_EQ(message(6, &lines).size(), 128u);
  EXPECT_EQ(lines[4], "line 5");
  EXPECT_EQ(lines[5].find("half"), std::string::npos);
}

// An expert whose flags choose the visual editor without asking, calling
// without graphics: the line editor, also for V at the menu, and not one
// cursor code on the caller's screen.
TEST_F(CommentTest, CallerWithoutGraphicsGetsTheLineEditor) {
  ASSERT_TRUE(testlib::start_call(person_, dir_, {"--user", "erik strand", "--no-graphics"}));
  step("Press (Enter) to continue", "\r");
  step("Subject:", "plain terminal\r");
  step("lines maximum)", "");
  step("1: ", "typed on a plain terminal\r");
  step("2: ", "\r");
  step("Message Entry Command? ", "V\r");
  step(" 1: typed on a plain terminal", "\r");  // line entry goes on at the last line
  step("2: ", "and a second line\r");
  step("3: ", "\r");
  step("Message Entry Command? ", "S\r");
  finish();
  EXPECT_EQ(person_.output().find("Use Visual Editor"), std::string::npos);
  EXPECT_EQ(person_.output().find("\x1b["), std::string::npos) << person_.output();
  std::vector<std::string> lines;
  ASSERT_EQ(message(6, &lines).size(), 128u);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "typed on a plain terminal");
  EXPECT_EQ(lines[1], "and a second line");
}

TEST_F(CommentTest, BlankSubjectSavesNothing) {
  start_call();
  step("Subject:", "\r");
  finish();
  EXPECT_EQ(mbf_value(msgs(), 0), 5);
  EXPECT_EQ(msgs().size(), msgs_before_.size());
  EXPECT_EQ(log().find("Comment Left"), std::string::npos);
}

TEST_F(CommentTest, AbortSavesNothingAndIsLogged) {
  start_call();
  header("abort me");
  step("1: ", "some text\r");
  step("2: ", "\r");
  step("Message Entry Command? ", "A\r");
  step("Abort message entry:", "y\r");
  ASSERT_TRUE(person_.expect("Text entry aborted ...")) << person_.unmatched();
  finish();
  EXPECT_EQ(mbf_value(msgs(), 0), 5);
  EXPECT_NE(log().find("Text entry aborted ..."), std::string::npos);
}

// A main board without its message file: the "Sorry" line and no comment.
TEST_F(CommentTest, MissingMessageFileIsNotAvailable) {
  ASSERT_EQ(unlink((dir_ + "/MAIN/MSGS").c_str()), 0);
  start_call();
  ASSERT_TRUE(person_.expect("Sorry, (C:\\MAIN\\MSGS) is not available.")) << person_.unmatched();
  finish();
  EXPECT_NE(log().find("Sorry, (C:\\MAIN\\MSGS) is not available."), std::string::npos) << log();
}

// A conference that always echoes: flag "E" without a question.
TEST_F(CommentTest, EchoModeTwoEchoesWithoutAsking) {
  std::string conf = testlib::read_file_bytes(dir_ + "/MAIN/CONFINFO");
  ASSERT_GT(conf.size(), 13u);
  conf[13] = 2;  // conference 0's echo mode
  testlib::write_file_bytes(dir_ + "/MAIN/CONFINFO", conf);
  start_call();
  header("echoed");
  step("1: ", "echo text\r");
  step("2: ", "\r");
  step("Message Entry Command? ", "S\r");
  finish();
  std::string h = message(6);
  ASSERT_EQ(h.size(), 128u);
  EXPECT_EQ(h[121], 'E');
  EXPECT_EQ(person_.output().find("Echo to Other Systems"), std::string::npos);
}

// What a caller may type anywhere: tokens in the subject, control bytes and
// 0xFF in the text, a long run of words, stacked and out-of-range answers,
// an unknown command, and then nine empty answers, which end the call; the
// text of more than 4 lines is kept.
TEST_F(CommentTest, HostileInputAndExcessiveErrors) {
  start_call();
  header("hi $RED$there @X1Fnow");
  std::string words;
  for (int i = 0; i < 200; ++i) words += "word ";  // 1,000 characters with no Enter
  person_.send(words + "\r");
  // U+00A0 is what the terminal types for code page 437's 0xFF: it is no
  // key, and the key after it is kept.
  step("16: ", "ctl\x01\x07\xc2\xa0" "end\r");
  step("17: ", "\r");
  step("Message Entry Command? ", "E;99\r");
  step("Message Entry Command? ", "Z\r");
  step("(Z) not understood", "");
  for (int i = 0; i < 9; ++i) step("Message Entry Command? ", "\r");
  ASSERT_TRUE(person_.expect("Excessive Input Errors!")) << person_.unmatched();
  finish();
  std::vector<std::string> lines;
  std::string h = message(6, &lines);
  ASSERT_EQ(h.size(), 128u);
  EXPECT_EQ(h.substr(83, 25), "HI (deleted)THERE (delete");
  std::string fourteen = "word";
  for (int i = 1; i < 14; ++i) fourteen += " word";
  ASSERT_GE(lines.size(), 16u);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(lines[i], fourteen) << i;
  EXPECT_EQ(lines[14], "word word word word ");
  EXPECT_EQ(lines[15], "ctlend");
}

// A reading position at the 300-line message: it is captured whole and
// quoted from far down; the pointer and the read mark follow it.
TEST_F(CommentTest, LongCapturedMessageQuotedFromLine250) {
  std::string users = testlib::read_file_bytes(dir_ + "/MAIN/USERS");
  const char five[4] = {0, 0, 0x20, static_cast<char>(0x83)};
  users.replace(400 + 225, 4, five, 4);
  testlib::write_file_bytes(dir_ + "/MAIN/USERS", users);
  start_call();
  header("long");
  step("1: ", "see below\r");
  step("2: ", "\r");
  step("Message Entry Command? ", "Q\r");
  step("Starting line number for quote:", "250\r");
  step("Ending line number:", "251\r");
  step("Message Entry Command? ", "S\r");
  finish();
  std::vector<std::string> lines;
  ASSERT_EQ(message(6, &lines).size(), 128u);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "see below");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], ">Line 244 of the long one.");
  EXPECT_EQ(lines[3], ">Line 245 of the long one.");
  EXPECT_EQ(message(5)[0], '-');
  EXPECT_EQ(mbf_value(user(2), 225), 5);
}

}  // namespace
