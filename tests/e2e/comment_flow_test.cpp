// The comment to the sysop end to end: the real door under `pcbhost call` on a
// pseudo-terminal with the sample system, a person typing as the caller, and
// the message base, callers log and user record checked byte for byte after.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "testlib/pty_driver.h"

namespace {

const std::string kPcbhost = std::string(VARDELO_BIN_DIR) + "/pcbhost";

std::uint8_t at(const std::string& s, std::size_t off) { return static_cast<std::uint8_t>(s[off]); }

// MBF single as written by the host's BASIC (whole numbers only here).
std::int32_t mbf(const std::string& s, std::size_t off) {
  int e = at(s, off + 3);
  if (e == 0) return 0;
  std::uint32_t m = 0x800000u | (static_cast<std::uint32_t>(at(s, off + 2) & 0x7F) << 16) |
                    (static_cast<std::uint32_t>(at(s, off + 1)) << 8) | at(s, off);
  int shift = e - 152;
  double v = shift >= 0 ? static_cast<double>(m) * (1u << shift) : static_cast<double>(m) / (1u << -shift);
  return static_cast<std::int32_t>((at(s, off + 2) & 0x80) ? -v : v);
}

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (static_cast<std::uint8_t>(c) == 0xE3) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;  // what follows the last line end is block padding
}

std::string today_yymmdd() {
  std::time_t t = std::time(nullptr);
  char buf[8];
  std::strftime(buf, sizeof buf, "%y%m%d", std::localtime(&t));
  return buf;
}

class CommentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(kPcbhost.c_str(), X_OK), 0) << "build the pcbhost target first";
    dir_ = testlib::make_temp_dir("comment");
    std::string cmd = kPcbhost + " init " + dir_ + " --with-confinfo >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    msgs_before_ = testlib::read_file_bytes(dir_ + "/MAIN/MSGS");
  }
  void TearDown() override {
    if (!dir_.empty()) testlib::remove_tree(dir_);
  }

  // Starts the call and goes through the opening pause.
  void start_call() {
    ASSERT_TRUE(person_.start({"/bin/sh", "-c", "stty sane; exec \"$0\" call \"$1\"", kPcbhost, dir_}));
    for (int i = 0; i < 300; ++i) {
      pollfd p{person_.master_fd(), POLLIN, 0};
      poll(&p, 1, 0);
      if (!(p.revents & POLLHUP)) break;
      usleep(10000);
    }
    step("Press (Enter) to continue", "\r");
  }
  // Waits for a text from the door, then types.
  void step(const std::string& wait_for, const std::string& type) {
    ASSERT_TRUE(person_.expect(wait_for, 10000)) << "waiting for: " << wait_for << "\n---\n"
                                                 << person_.unmatched();
    person_.send(type);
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
    std::string base = msgs();
    std::string ndx = testlib::read_file_bytes(dir_ + "/MAIN/MSGS.NDX");
    std::int32_t low = mbf(base, 4);
    std::size_t pos = static_cast<std::size_t>(n - low) * 4;
    if (pos + 4 > ndx.size()) return {};
    std::int32_t rec = mbf(ndx, pos) - 1;
    if (rec < 1) return {};
    std::string h = base.substr(static_cast<std::size_t>(rec) * 128, 128);
    if (lines) {
      std::size_t blocks = at(h, 9) - 1;
      *lines = text_lines(base.substr(static_cast<std::size_t>(rec + 1) * 128, blocks * 128));
    }
    return h;
  }
  std::string log() { return testlib::read_file_bytes(dir_ + "/MAIN/CALLER1"); }
  std::string user(int n) { return testlib::read_file_bytes(dir_ + "/MAIN/USERS").substr((n - 1) * 400, 400); }

  std::string dir_;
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
  EXPECT_EQ(mbf(h, 1), 6);
  EXPECT_EQ(mbf(h, 5), 0);
  EXPECT_EQ(h.substr(23, 25), "SYSOP                    ");
  EXPECT_EQ(h[57], ' ');
  EXPECT_EQ(h.substr(58, 25), "NORA NOVAK               ");
  EXPECT_EQ(h.substr(83, 25), "LOWER CASE SUBJECT       ");
  EXPECT_EQ(h.substr(108, 12), std::string(12, ' '));
  EXPECT_EQ(at(h, 120), 0xE1);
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
  EXPECT_EQ(mbf(base, 0), 6);                       // high
  EXPECT_EQ(mbf(base, 8), mbf(msgs_before_, 8) + 1);  // active count
  EXPECT_EQ(base.substr(16, 6).find_first_not_of(std::string("\0 ", 2)), std::string::npos);  // unlocked

  // The captured message was to the caller: now read, with today's date.
  std::string m1 = message(1);
  EXPECT_EQ(m1[0], '+');
  EXPECT_EQ(mbf(m1, 48), std::atoi(today_yymmdd().c_str()));
  EXPECT_EQ(m1[54], ':');

  EXPECT_NE(log().find("Comment Left: Main Board # 6"), std::string::npos) << log();
  std::string u = user(2);
  EXPECT_EQ(mbf(u, 225), 1);                // last read in the main board
  EXPECT_EQ(at(u, 392) & 0x01, 0);          // a message to the caller was read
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
      EXPECT_EQ(mbf(msgs(), 0), 5);
    }
  }
}

// A hang-up in the middle of typing still saves the finished lines.
TEST_F(CommentTest, HangUpMidLineSavesTheLinesBefore) {
  start_call();
  header("mid line");
  for (int i = 1; i <= 5; ++i) step(std::to_string(i) + ": ", "line " + std::to_string(i) + "\r");
  step("6: ", "half a li");
  usleep(200000);
  hang_up();
  finish();
  std::vector<std::string> lines;
  ASSERT_EQ(message(6, &lines).size(), 128u);
  EXPECT_EQ(lines[4], "line 5");
  EXPECT_EQ(lines[5].find("half"), std::string::npos);
}

TEST_F(CommentTest, BlankSubjectSavesNothing) {
  start_call();
  step("Subject:", "\r");
  finish();
  EXPECT_EQ(mbf(msgs(), 0), 5);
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
  EXPECT_EQ(mbf(msgs(), 0), 5);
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
  for (int i = 0; i < 60; ++i) words += "word ";
  person_.send(words + "\r");
  step("6: ", "ctl\x01\x07" "end\r");
  step("7: ", "\r");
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
  ASSERT_GE(lines.size(), 6u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[i], fourteen) << i;
  EXPECT_EQ(lines[4], "word word word word ");
  EXPECT_EQ(lines[5], "ctlend");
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
  EXPECT_EQ(mbf(user(2), 225), 5);
}

}  // namespace
