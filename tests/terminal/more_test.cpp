// The More prompt: when it comes for a page length, its answers and what they
// leave in cmd_line, the pause, and the prompt-line wipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostfiles/users.h"
#include "input_fixture.h"
#include "support/session_state.h"
#include "terminal/input.h"
#include "terminal/more.h"

namespace {

using terminal::input_state;
using terminal::more_state;

// Runs the More prompt with a page length of 6, against answers typed ahead with type. The tests
// steer it through line_count, which display_line moves on and more_check compares with the page:
// at 7, one past the page length, the prompt is due. What the caller was sent is then read back
// from line.
class MoreTest : public InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    page(6);
  }
  void page(int n) { hostfiles::current_user().record.set_u8(hostfiles::user::page_length, static_cast<std::uint8_t>(n)); }
  // Shows up to n lines as a listing does; the lines shown before it stopped.
  int listing(int n) {
    // The check comes before each line, so the index returned is the number of lines really shown;
    // n means the listing was never stopped.
    for (int i = 0; i < n; ++i) {
      if (terminal::more_check()) return i;
      terminal::display_line("text");
    }
    return n;
  }
  int count(const std::string& hay, const std::string& needle) {
    int c = 0;
    for (auto p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++c;
    return c;
  }
};

TEST_F(MoreTest, PageLengthFiveNeverPromptsSixPromptsAfterTheSeventhLine) {
  page(5);
  EXPECT_EQ(listing(100), 100);
  EXPECT_EQ(line.find("More:"), std::string::npos);

  page(6);
  line.clear();
  // The hundred lines above have moved the count on, and it must start from 0 for the prompt to
  // come after exactly seven lines.
  more_state().line_count = 0;
  type("n\r");
  EXPECT_EQ(listing(100), 7);
  ASSERT_NE(line.find("More:"), std::string::npos);
  EXPECT_EQ(count(line.substr(0, line.find("More:")), "text"), 7);
  EXPECT_EQ(more_state().line_count, 1000);
  // A listing stopped by N stays stopped until a word is taken.
  EXPECT_TRUE(terminal::more_check());
  // Taking a word puts the count back from 1000 to 1, which lets the next listing run again.
  terminal::take_word();
  EXPECT_EQ(more_state().line_count, 1);
}

// An ending session stops listings, but not the logoff's own output.
TEST_F(MoreTest, EndingSessionStopsOutputButNotTheLogoffs) {
  support::session_state().session_ending = true;
  // A count of 1 is far from a full page, so the stop can only come from the ending session.
  more_state().line_count = 1;
  EXPECT_TRUE(terminal::more_check());
  more_state().line_count = terminal::kLinesLogoff;
  EXPECT_EQ(listing(300), 300);
  EXPECT_EQ(line.find("More:"), std::string::npos);
}

TEST_F(MoreTest, PromptsOffRunsThrough) {
  support::session_state().more_prompts_off = true;
  EXPECT_EQ(listing(500), 500);
  EXPECT_EQ(line.find("More:"), std::string::npos);
}

TEST_F(MoreTest, Answers) {
  struct Case {
    std::string typed;
    bool stop;
    std::int16_t line_count;
    std::string cmd_line;  // cmd_line was "KEEP" before the prompt
    int prompts;
  };
  // N stops by setting the count to 1000, while NS sets it far below zero so that the prompt stays
  // away. R stops and leaves itself in cmd_line, and "n;r" does the same with the part after the
  // semicolon. "f" and "?x" are not accepted, so the prompt comes a second time and takes the "y".
  const std::vector<Case> cases = {
      {"\r", false, 1, "KEEP", 1},      {"y\r", false, 1, "KEEP", 1},
      {"n\r", true, 1000, "KEEP", 1},   {"ns\r", false, -30000, "KEEP", 1},
      {"r\r", true, 1000, "R", 1},      {"n;r\r", true, 1000, "R", 1},
      {"f\ry\r", false, 1, "KEEP", 2},  {"?x\ry\r", false, 1, "KEEP", 2},
  };
  for (const auto& c : cases) {
    line.clear();
    // 7 is one more than the page length, so more_check asks at once without any lines being shown
    // first.
    more_state().line_count = 7;
    input_state().cmd_line = "KEEP";
    type(c.typed);
    EXPECT_EQ(terminal::more_check(), c.stop) << c.typed;
    EXPECT_EQ(more_state().line_count, c.line_count) << c.typed;
    EXPECT_EQ(input_state().cmd_line, c.cmd_line) << c.typed;
    EXPECT_EQ(count(line, "More:"), c.prompts) << c.typed;
    // Nothing typed may be left over, which shows that the cases with two answers really read
    // both.
    EXPECT_TRUE(caller->incoming.empty()) << c.typed;
  }
  EXPECT_NE(line.find("More: (Enter) or (Y)es, (N)o, (NS)non-stop? "), std::string::npos);
  EXPECT_NE(line.find("left) "), std::string::npos);  // the time-used line
  EXPECT_FALSE(support::session_state().session_ending);
}

TEST_F(MoreTest, HelpAnswerShowsTheHelpAndAsksAgain) {
  std::vector<std::string> shown;
  terminal::more_hooks().show_help = [&](std::string_view name) { shown.emplace_back(name); };
  more_state().line_count = 7;
  // The first answer calls the hook, and the empty second one goes on with the listing.
  type("?\r\r");
  EXPECT_FALSE(terminal::more_check());
  EXPECT_EQ(shown, std::vector<std::string>{"KELMORE"});
}

TEST_F(MoreTest, TwentyAnswersEndTheSession) {
  std::string many;
  // More answers are typed than the limit of 20, so it is the limit that ends the asking and not a
  // lack of input.
  for (int i = 0; i < 25; ++i) many += "?\r";
  type(many);
  more_state().line_count = 7;
  EXPECT_TRUE(terminal::more_check());
  EXPECT_EQ(count(line, "More:"), 20);
  EXPECT_TRUE(support::session_state().session_ending);
  EXPECT_NE(screen.find("Excessive Input Errors!"), std::string::npos);
}

TEST_F(MoreTest, LocalRunShowsNoTimeLine) {
  support::session_state().door_mode_letter = 'K';
  more_state().line_count = 7;
  type("\r");
  EXPECT_FALSE(terminal::more_check());
  EXPECT_EQ(line.find("left)"), std::string::npos);
}

TEST_F(MoreTest, CtrlKDuringAListingStopsIt) {
  more_state().line_count = 3;
  terminal::flush_io();  // the caller's Ctrl-K while a line was going out
  line.clear();
  // The pending Ctrl-K is shown ahead of the line, and the line itself still goes out whole. Only
  // the count jumps, so the next more_check stops the listing before it shows anything.
  terminal::display_line("text");
  EXPECT_EQ(line, "^K\r\ntext\r\n");
  EXPECT_GE(more_state().line_count, 2000);
  EXPECT_EQ(listing(10), 0);
}

TEST_F(MoreTest, EraseThePromptLine) {
  terminal::display("0123456789");
  line.clear();
  terminal::erase_prompt_line(38);
  // The ten characters already on the line and the 38 passed in make the 48 blanks. With graphics
  // on, an erase sequence follows the return instead.
  EXPECT_EQ(line, "\r" + std::string(48, ' ') + "\r");
  terminal::output_state().graphics = true;
  line.clear();
  terminal::erase_prompt_line(38);
  EXPECT_EQ(line.substr(0, 4), "\r\x1b[K");
}

TEST_F(MoreTest, PauseWaitsForEnterAndNoviceRule) {
  type("abc\r");
  terminal::more_pause();
  EXPECT_NE(line.find("Press (Enter) to continue: "), std::string::npos);
  EXPECT_TRUE(caller->incoming.empty());
  EXPECT_EQ(more_state().line_count, 1);
  EXPECT_EQ(input_state().cmd_line, "ABC");  // the answer is a command line like any other

  line.clear();
  // more_pause has just left the count at 1, which counts as an empty page, so there is no pause
  // even before the expert flag matters.
  terminal::pause_if_novice();  // nothing on the page
  EXPECT_EQ(line, "");
  more_state().line_count = 4;
  hostfiles::current_user().record.set_u8(hostfiles::user::expert, 'Y');
  terminal::pause_if_novice();
  EXPECT_EQ(line, "");
  hostfiles::current_user().record.set_u8(hostfiles::user::expert, 'N');
  type("\r");
  terminal::pause_if_novice();
  EXPECT_NE(line.find("Press (Enter)"), std::string::npos);

  line.clear();
  std::string captured;
  terminal::output_state().capture_write = [&](std::string_view t) { captured += t; return true; };
  terminal::output_state().capture_active = true;
  // No answer has been typed for this call: it has to return without waiting, and only a line end
  // reaches the capture.
  terminal::more_pause();  // nothing asked while output is captured
  terminal::output_state().capture_active = false;
  EXPECT_EQ(line, "");
  EXPECT_EQ(captured, "\r\n");
}

TEST_F(MoreTest, ForceMoreMakesThePromptDue) {
  // Sets the count to the page length plus one, 6 + 1 = 7, so the next more_check asks whatever
  // was shown before.
  terminal::force_more();
  EXPECT_EQ(more_state().line_count, 7);
  type("n\r");
  EXPECT_TRUE(terminal::more_check());
}

}  // namespace
