// Command translation files: line parsing, the language variant, levels,
// DISP- and EXEC- replacements, and a caller's words that stay data.
#include <gtest/gtest.h>

#include "display/display_file.h"
#include "session/access.h"
#include "terminal/more.h"
#include "session/logoff_fixture.h"
#include "sysop/translate.h"
#include "terminal/debug_file.h"
#include "terminal/input.h"
#include "testlib/settings.h"
#include "wiring.h"

namespace {

// Tests translation in two stages: the line parser by itself, then translate_command working on
// the global command line with real files. Most of the later tests go through after, which stores
// the typed text, translates it with KELXENTR and returns what the command line has become. Other
// effects are checked where they land: shown files and refusals in screen, a started script in the
// file RAN, the debug note in DEBUG.OUT.
TEST(TranslationLine, Columns) {
  struct Case { const char* line; bool entry; int level; const char* from; const char* repl; };
  // A comma separates like a blank, and blanks inside a replacement are kept, but a trailing
  // comment goes with the blanks before it. The level 99999 is capped at 32767; cut to 16 signed
  // bits it would be -31073, a level every caller reaches.
  const Case cases[] = {
      {"0 SV S", true, 0, "SV", "S"},
      {"   50,X   EXEC-game.sh  A B", true, 50, "X", "EXEC-game.sh  A B"},
      {"0 NEWS DISP-NEWS L   ; shows the news", true, 0, "NEWS", "DISP-NEWS L"},
      {"; only a comment", false, 0, "", ""},
      {"", false, 0, "", ""},
      {"10", false, 0, "", ""},                     // no word to translate
      {"99999 Q QUIT", true, 32767, "Q", "QUIT"},   // a level nobody has, not a negative one
      {"0 sv s", true, 0, "sv", "s"},
  };
  for (const auto& c : cases) {
    auto t = sysop::parse_translation_line(c.line);
    ASSERT_EQ(t.has_value(), c.entry) << c.line;
    if (!t) continue;
    EXPECT_EQ(t->level, c.level) << c.line;
    EXPECT_EQ(t->from.view(), c.from) << c.line;
    EXPECT_EQ(t->replacement.view(), c.repl) << c.line;
  }
}

class TranslateTest : public LogoffFixture {
 protected:
  void SetUp() override {
    LogoffFixture::SetUp();
    testlib::set_setting("NOSAVE", "1");
    // Below the 50 that the X entry asks for, so EXEC is refused until a test raises it.
    hostfiles::current_user().security = 20;
    // Writes each argument on its own line to RAN beside the script, so the tests see exactly how
    // the words were split.
    write("RUN.SH", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/RAN\"\n");
    write("KELXENTR",
          "; entry command translations\r\n"
          "0 SV S\r\n"
          "0 bye G\r\n"
          "50 X EXEC-sh " + path("RUN.SH") + "\r\n"
          "0 NEWS DISP-" + path("NEWS") + " L\r\n"
          "0 " + std::string(200, 'W') + "\r\n"
          "0 LONG " + std::string(150, 'R') + "\r\n");
    write("NEWS", "Today's news\r\n");
  }
  std::string after(const std::string& typed) {
    terminal::cmd_line() = typed;
    sysop::translate_command("KELXENTR");
    return std::string(terminal::cmd_line().view());
  }
};

TEST_F(TranslateTest, PlainReplacementAndUntranslatedWords) {
  EXPECT_EQ(after("SV"), "S");
  // Only the first word is looked up; the rest of the line follows the replacement.
  EXPECT_EQ(after("SV MORE"), "S MORE");
  EXPECT_EQ(after("A"), "A");
  EXPECT_EQ(after("BYE"), "BYE");  // typed lines are upper case: lower-case entries never match
  EXPECT_EQ(after(""), "");
  // "0 LONG " takes 7 of the 128 characters, which leaves 121 of the 150 R's.
  EXPECT_EQ(after("LONG"), std::string(121, 'R'));  // 128 characters of the line are read
}

TEST_F(TranslateTest, LanguageVariantFirstAndNoFileMeansNoTranslation) {
  // The language value carries its own dot and is added to the file name as it stands.
  write("KELXENTR.FRE", "0 SV SAUVE\r\n");
  hostfiles::door_record().language = ".FRE";
  EXPECT_EQ(after("SV"), "SAUVE");
  hostfiles::door_record().language = ".GER";  // no such variant: the plain file
  EXPECT_EQ(after("SV"), "S");
  terminal::cmd_line() = "SV";
  sysop::translate_command("NOSUCH");
  EXPECT_EQ(terminal::cmd_line().view(), "SV");
}

TEST_F(TranslateTest, ExecNeedsItsLevelAndRunsWithTheCallersWordsQuoted) {
  // A refused entry leaves the command line as typed instead of emptying it.
  EXPECT_EQ(after("X ONE"), "X ONE");
  EXPECT_FALSE(exists("RAN"));

  hostfiles::current_user().security = 50;
  EXPECT_EQ(after("X ONE;$(touch PWNED)|`id`"), "/");
  // The blank makes two arguments; the semicolon, $(, bar and backquotes arrive as plain
  // characters, not run by a shell.
  EXPECT_EQ(read("RAN"), "ONE;$(touch\nPWNED)|`id`\n");
  EXPECT_FALSE(exists("PWNED"));
}

TEST_F(TranslateTest, DispShowsTheFileThenTheRestIsTheCommand) {
  display::display_hooks().download_allowed = {};
  EXPECT_EQ(after("NEWS"), "L");
  EXPECT_NE(screen.find("Today's news"), std::string::npos);
}

TEST_F(TranslateTest, DispGoesThroughTheAccessList) {
  wiring::install_translate_hooks();
  session::access_settings().list_name = path("FSEC");
  // NEWS now needs level 50 and the caller has 20.
  write("FSEC", "," + std::string("NEWS") + ",50,\r\n");
  // The refusal stops only the display: the L after the file name still becomes the command.
  EXPECT_EQ(after("NEWS"), "L");
  EXPECT_EQ(screen.find("Today's news"), std::string::npos);
  EXPECT_NE(screen.find("Insufficient Download Security for (NEWS)"), std::string::npos);
}

TEST_F(TranslateTest, DebugCopyNamesTheTranslation) {
  support::session_state().debug_copy = true;
  std::string seen;
  // The debug file is the test's own.
  testlib::set_setting("CAPFILE", path("DEBUG.OUT"));
  // The names are set again after CAPFILE has been changed and before the file is opened, so that
  // the copy goes to the test's directory.
  hostfiles::set_door_file_names(support::session_state().system_dir);
  terminal::open_debug_file();
  EXPECT_EQ(after("SV NOW"), "S NOW");
  terminal::close_debug_file();
  testlib::unset_setting("CAPFILE");
  // The note gives the matched word alone, but the whole resulting line after "to=".
  EXPECT_NE(read("DEBUG.OUT").find("[xlat: from=SV to=S NOW]"), std::string::npos) << read("DEBUG.OUT");
}

// The More prompt's answer goes through KELXMORE once the door's hooks are in.
TEST_F(TranslateTest, MorePromptAnswerIsTranslated) {
  write("KELXMORE", "0 GO NS\r\n");
  wiring::install_translate_hooks();
  open_fake_line();
  // Typed in lower case, yet it has to match the upper-case GO entry; the test never calls
  // translate_command itself, so NS can only come through the installed hook.
  type("go\r");
  terminal::more_prompt_line("More:", "");
  EXPECT_EQ(terminal::cmd_line().view(), "NS");
}

}  // namespace
