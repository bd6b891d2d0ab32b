// Display files: the variant search, line treatments by kind, chunked reading,
// long lines, help topics, DISP requests and the transfer list.
#include "display/display_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hostfiles/call_files.h"
#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/clock.h"
#include "platform/line.h"
#include "support/session_state.h"
#include "support/files.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/serial.h"
#include "testlib/door_state.h"
#include "testlib/fake_clock.h"
#include "testlib/fake_line.h"
#include "testlib/pty_driver.h"
#include "testlib/vterm_screen.h"
#include "wiring.h"

namespace {

const std::string kDefault = "\x1b[0m";  // colour 0 before the system configuration

// Each test runs inside its own temporary directory, so display calls find files by bare name, and
// it reads results from two captured streams: screen for the local console and line for the
// caller. Display calls run to their end in one go, so keys must be queued beforehand. Security 10
// is why the expected security forms start with "010".
class DisplayTest : public ::testing::Test {
 protected:
  // The directory must be current before anything is shown, because the tests pass relative names.
  // The sinks and the idle callback capture this, so they are valid just as long as the fixture.
  void SetUp() override {
    dir_ = testlib::make_temp_dir("display");
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    testlib::fresh_door_state(clock_);
    // A test whose keys run out must fail, not wait for ever.
    clock_.on_idle = [this](int) {
      // The count runs over the whole test, not per display: the 501st idle call sets
      // session_ending, which makes a waiting prompt unwind.
      if (++idles_ > 500) support::session_state().session_ending = true;
    };
    terminal::set_local_screen_sink([this](std::string_view s) { screen += s; });
    terminal::set_serial_sink([this](std::string_view s) { line += s; });
    terminal::output_state().graphics = true;
    hostfiles::current_user().security = 10;
  }
  // The old directory is restored first, since dir_ is about to be removed. The sinks and the
  // clock point into this fixture, so they are detached before its members go.
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    testlib::remove_tree(dir_);
    terminal::serial_reset_for_tests();
    terminal::set_local_screen_sink({});
    terminal::set_serial_sink({});
    platform::set_clock(nullptr);
  }
  void write(const std::string& name, std::string_view bytes) { testlib::write_file_bytes(dir_ + "/" + name, bytes); }
  // Queues the answers as typeahead; "\r" ends one answer, so "exit\rnow\r\r" is three answers,
  // the last one empty.
  void keys(std::string_view k) {
    for (char c : k) terminal::add_typeahead(c);
  }
  // Output after the leading default colour.
  std::string shown() const {
    std::string s = screen;
    if (s.rfind(kDefault, 0) == 0) s.erase(0, kDefault.size());
    return s;
  }
  static std::size_t at(const std::string& hay, std::string_view needle, std::size_t from = 0) {
    return hay.find(needle, from);
  }

  testlib::FakeClock clock_;
  int idles_ = 0;
  std::string screen;
  std::string line;  // the caller's side
  std::string dir_;
  std::filesystem::path old_cwd_;
};

// ---- Variants -------------------------------------------------------------------

struct VariantCase {
  const char* what;
  bool graphics;
  int security;
  const char* language;
  const char* base;
  std::vector<std::string> files;
  const char* expected;
};

// For KELENTR at level 10 the security form swaps the first three letters for the level, 010ENTR,
// and the graphics form adds a G, 010ENTRG. The first four cases take away the winner one at a
// time, which fixes the order: security with G, G, security, base. The last case returns the name
// as asked for, HELLO, not the spelling on disk.
TEST_F(DisplayTest, VariantSearchOrder) {
  const std::vector<VariantCase> cases = {
      {"security graphics form first", true, 10, "", "KELENTR", {"010ENTRG", "KELENTRG", "010ENTR", "KELENTR"}, "010ENTRG"},
      {"then the graphics file", true, 10, "", "KELENTR", {"KELENTRG", "010ENTR", "KELENTR"}, "KELENTRG"},
      {"then the security form", true, 10, "", "KELENTR", {"010ENTR", "KELENTR"}, "010ENTR"},
      {"then the base", true, 10, "", "KELENTR", {"KELENTR"}, "KELENTR"},
      {"no graphics skips G", false, 10, "", "KELENTR", {"010ENTRG", "KELENTRG", "KELENTR"}, "KELENTR"},
      {"graphics with language first", true, 10, ".SPA", "KELENTR", {"KELENTRG.SPA", "KELENTRG", "KELENTR.SPA"}, "KELENTRG.SPA"},
      {"language before the base", false, 10, ".SPA", "KELENTR", {"010ENTR.SPA", "KELENTR"}, "010ENTR.SPA"},
      {"three letters get no security form", true, 10, "", "NEW", {"010", "010G", "NEWG", "NEW"}, "NEWG"},
      {"four letters do", true, 10, "", "NEWS", {"010SG", "NEWSG"}, "010SG"},
      {"digit third keeps the name", false, 10, "", "AB1CD", {"010CD", "AB1CD"}, "AB1CD"},
      {"three-digit level", false, 255, "", "WELCOME", {"255COME", "WELCOME"}, "255COME"},
      {"nothing exists", true, 10, "", "MISSING", {"OTHER"}, ""},
      {"name of other case on disk", false, 10, "", "HELLO", {"hello"}, "HELLO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The directory is emptied for each case, since a leftover file would win: 010ENTRG from the
    // first case would hide KELENTRG in the second. It cannot stay current while it is removed, so
    // the test steps out and enters the new one.
    std::filesystem::current_path(old_cwd_);
    testlib::remove_tree(dir_);
    std::filesystem::create_directory(dir_);
    std::filesystem::current_path(dir_);
    for (const auto& f : c.files) write(f, "x\n");
    // The search is given just the base name; graphics, security level and language come from
    // shared state and are set anew for each case.
    terminal::output_state().graphics = c.graphics;
    hostfiles::current_user().security = static_cast<std::uint16_t>(c.security);
    hostfiles::door_record().language = c.language;
    EXPECT_EQ(display::resolve_display_file(c.base), c.expected);
  }
}

// Only the file name part changes: NEWS.TXT becomes 010S.TXT behind the same path, with either
// kind of slash. A name with nothing left after its first three letters has no security form,
// which is reported as an empty string.
TEST_F(DisplayTest, SecurityFormKeepsDirectoryAndExtension) {
  EXPECT_EQ(display::security_form("C:\\PCB\\GEN\\NEWS.TXT", false, "010"), "C:\\PCB\\GEN\\010S.TXT");
  EXPECT_EQ(display::security_form("GEN/BULLET1", false, "020"), "GEN/020LET1");
  // The G variant needs a name part of five: base names of three never get one.
  EXPECT_EQ(display::security_form("ABCG", true, "010"), "");
  // The G counts towards the length: ABCDG is ABCD with its G and gives 010DG, while ABCG is the
  // three-letter ABC and gives nothing.
  EXPECT_EQ(display::security_form("ABCDG", true, "010"), "010DG");
  EXPECT_EQ(display::security_form("C:\\X.TXT", false, "010"), "");
}

// ---- Line treatments ------------------------------------------------------------

struct KindCase {
  const char* what;
  int kind;
  std::string file;
  std::string expected;  // after the leading default colour
};

TEST_F(DisplayTest, LineTreatmentByKind) {
  const std::vector<KindCase> cases = {
      {"kind 1 expands and ends lines", 1, "A $YES$\r\nB\r\n", "A YES\r\nB\r\n"},
      {"empty lines stay", 1, "A\n\nB\n", "A\r\n\r\nB\r\n"},
      {"a token after a colour and plain text", 1, "\x1b[0;1;31mtext $YES$ more\nplain\n",
       "\x1b[0;1;31mtext YES more\r\nplain\r\n"},
      {"a token right after an @", 1, "a@$YES$\n", "a@YES\r\n"},
      {"last line without a line feed", 1, "A\nlast", "A\r\nlast\r\n"},
      {"Ctrl-Z ends the file", 1, "A\nB\x1amore\nhidden\n", "A\r\nB\r\n"},
      {"$NOMACS$ toggles and is not shown", 1, "$YES$\n$NOMACS$\n$YES$ $NO$\n$NOMACS$\n$NO$\n",
       "YES\r\n$YES$ $NO$\r\nNO\r\n"},
      {"@X at the line end even without macros", 1, "$NOMACS$\nab@X1Fc\n", "ab\x1b[0;1;44mc\r\n"},
      {"@X with a letter stays", 1, "$NOMACS$\n@XZ1\n", "@XZ1\r\n"},
      {"kind 2 blanks a leading semicolon", 2, ";Bye $YES$\n;\n", " Bye YES\r\n \r\n"},
      {"kind 3 numbers without macros", 3, "first $YES$\nsecond\n", "  1: first $YES$\r\n  2: second\r\n"},
      {"kind 5 cuts paths to file names", 5, "C:/DL/FILE.ZIP  Sent OK\nD:\\X\\Y.TXT\n",
       "FILE.ZIP  Sent OK \r\nY.TXT \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    screen.clear();
    write("SHOWN", c.file);
    display::show_display_file("SHOWN", c.kind);
    // Checked apart from the text because shown() would accept output without the leading colour.
    EXPECT_EQ(screen.substr(0, kDefault.size()), kDefault);
    EXPECT_EQ(shown(), c.expected);
  }
}

TEST_F(DisplayTest, NothingShownWhenStoppedMissingOrUnnamed) {
  write("SHOWN", "A\n");
  display::show_file("");
  display::show_file("ABSENT");
  // Set last, because a stopped display hides everything: set earlier, it would make the empty and
  // the missing name pass without testing them.
  terminal::more_state().line_count = terminal::kLinesStopped;
  display::show_file("SHOWN");
  EXPECT_EQ(screen, "");
}

// The rows come to 11680 bytes, so the file spans the chunk ends at 4096 and 8192. The first falls
// in row 253, between its last digit and its CR.
TEST_F(DisplayTest, ChunkBoundariesLoseNothing) {
  // Lines and colour codes cross the 4096-byte chunks.
  std::string file, expected;
  // In @X1F the first digit is the background, 1 for blue (ANSI 44), and the second the
  // foreground, F for bright white, sent as bold after a reset: "\x1b[0;1;44m".
  for (int i = 0; i < 700; ++i) {
    std::string n = std::to_string(i);
    file += "row " + n + " @X1F" + n + "\r\n";
    expected += "row " + n + " \x1b[0;1;44m" + n + "\r\n";
  }
  write("BIG", file);
  display::show_file("BIG");
  EXPECT_EQ(shown(), expected);

  // Exactly one chunk without a final line feed: the empty read ends it.
  screen.clear();
  std::string exact(4095, 'a');
  // Two bytes for "x\n" and 4094 letters make exactly 4096, so the file's end does not show until
  // the next read.
  exact = "x\n" + exact.substr(0, 4094);
  ASSERT_EQ(exact.size(), 4096u);
  write("EXACT", exact);
  display::show_file("EXACT");
  EXPECT_EQ(shown(), "x\r\n" + std::string(4094, 'a') + "\r\n");
}

// A colour code wholly inside a chunk is taken in one step, one cut by the
// chunk's end byte by byte: both give the same, near the line's limit too.
TEST_F(DisplayTest, ColourCodesCutByAChunkComeOutAsWholeOnes) {
  terminal::output_state().graphics = true;
  hostfiles::current_user().record.set_u8(hostfiles::user::page_length, 0);  // no More prompts
  // The lengths from 245 to 252 put the first code close to the line's limit; the small ones keep
  // it well away from there.
  for (std::size_t k : {0u, 1u, 100u, 245u, 246u, 247u, 248u, 249u, 250u, 251u, 252u}) {
    // Besides a plain code, the text holds an @ directly before a code, an @X with no digits
    // followed by a whole code, and a code cut short by the line's end.
    const std::string text = std::string(k, 'b') + "@X1F" + "t@@X0Eu@X" + "@XFFv@X1\n";
    terminal::more_state().line_count = 1;
    screen.clear();
    write("WHOLE", text);
    display::show_file("WHOLE");
    const std::string whole = shown();
    for (std::size_t cut = 1; cut <= 4; ++cut) {
      // Lines before it so that the code's "@" is `cut` bytes before the chunk's end.
      const std::size_t before = 4096 - k - cut;
      std::string filler;
      while (filler.size() + 100 <= before) filler += std::string(99, 'f') + "\n";
      if (filler.size() < before) filler += std::string(before - filler.size() - 1, 'g') + "\n";
      ASSERT_EQ(filler.size(), before);
      terminal::more_state().line_count = 1;
      screen.clear();
      write("FILLER", filler);
      // The filler is also shown alone, so the expected output is its text followed by that of the
      // uncut run. This adds up because shown() removes the one default colour that leads each
      // display.
      display::show_file("FILLER");
      const std::string filler_shown = shown();
      terminal::more_state().line_count = 1;
      screen.clear();
      write("CUT", filler + text);
      display::show_file("CUT");
      EXPECT_EQ(shown(), filler_shown + whole) << k << " " << cut;
    }
  }
}

#ifdef VARDELO_HAVE_VTERM
// The caller's line leaves out colour sequences that change nothing; a
// display file looks the same on the caller's screen cell for cell.
TEST_F(DisplayTest, RepeatedColoursLeftOutKeepTheCallersScreen) {
  std::string file = "@CLS@\x1b[0;1;44m  A banner  \x1b[0m\r\n";
  for (int i = 0; i < 60; ++i) {
    // Two rows out of three start with the same code and the rows repeat @X0E inside, so there are
    // colours that change nothing. The screen clears after rows 19, 39 and 59 check that leaving
    // codes out also holds across a cleared screen.
    const char* code = i % 3 == 0 ? "@X0E" : i % 3 == 1 ? "@X0E" : "@X1F";
    file += std::string(code) + "Line " + std::to_string(i) + " @X0Eof @X0Ethe @X07file\x1b[K\r\n";
    if (i % 20 == 19) file += "\x1b[2J\x1b[1;1H@X4F top @X07\r\n";
  }
  write("COLOURS", file);
  std::vector<std::string> pieces;
  support::session_state().local_caller = false;
  terminal::SerialConfig cfg;
  cfg.comm_port = 1;
  cfg.bios_driver = false;
  ASSERT_TRUE(terminal::com_open_line(std::make_unique<testlib::FakeLine>(), cfg));  // carrier up
  hostfiles::current_user().record.set_u8(hostfiles::user::page_length, 0);  // no More prompts
  // Replaces the fixture's sink, because the comparison takes the output piece by piece as it was
  // sent rather than as one string.
  terminal::set_serial_sink([&](std::string_view p) { pieces.emplace_back(p); });
  display::show_file("COLOURS");
  ASSERT_GT(pieces.size(), 60u);
  testlib::LineFilteredRun run = testlib::run_line_filtered(pieces);
  EXPECT_EQ(run.difference, "");
  // Equal screens alone would also pass if nothing were left out; fewer bytes show that something
  // was.
  EXPECT_LT(run.filtered_bytes, run.plain_bytes);
}
#endif

TEST_F(DisplayTest, LongLinesComeOutInPiecesWithoutLineEnds) {
  write("LONG", std::string(600, 'a') + "\n");
  display::show_file("LONG");
  EXPECT_EQ(shown(), std::string(600, 'a') + "\r\n");

  // A colour code completed near the limit keeps its whole sequence.
  screen.clear();
  terminal::output_state().graphics = true;
  // The four bytes of the code become nine, so the line grows from 252 bytes read to 257 sent. The
  // sequence must not be split or dropped there.
  write("EDGE", std::string(248, 'b') + "@X1F" + "tail\n");
  display::show_file("EDGE");
  EXPECT_EQ(shown(), std::string(248, 'b') + "\x1b[0;1;44m" + "tail\r\n");

  // A numbered listing numbers the line once.
  screen.clear();
  // The 300 letters go out in pieces, yet the next line is still number 2: a piece is not a line.
  write("NUM", std::string(300, 'c') + "\nd\n");
  display::show_display_file("NUM", 3);
  EXPECT_EQ(shown(), "  1: " + std::string(300, 'c') + "\r\n  2: d\r\n");
}

TEST_F(DisplayTest, MoreAnswerNoEndsTheDisplay) {
  hostfiles::current_user().record.set_u8(hostfiles::user::page_length, 6);
  std::string file;
  for (int i = 1; i <= 20; ++i) file += "line " + std::to_string(i) + "\n";
  write("PAGES", file);
  keys("N\r");
  display::show_file("PAGES");
  EXPECT_NE(at(screen, "line 7\r\n"), std::string::npos);
  EXPECT_NE(at(screen, "More:"), std::string::npos);
  EXPECT_EQ(at(screen, "line 8"), std::string::npos);
  // The refusal stays in line_count as the stopped state, which keeps files shown after it silent
  // too.
  EXPECT_GE(terminal::more_state().line_count, terminal::kLinesStopped);
}

TEST_F(DisplayTest, EndRefreshesStatusAndResetsAnInterruptedCount) {
  write("SHOWN", "A\n");
  // The status refresh stands in for a sysop key that printed over the display.
  terminal::input_hooks().draw_status = [this](int view) {
    screen += "<status " + std::to_string(view) + ">";
    terminal::more_state().line_count = 2500;
  };
  display::show_file("SHOWN");
  // The refresh comes once, after the last line, and asks for view 0.
  EXPECT_EQ(shown(), "A\r\n<status 0>");
  // The hook left 2500 behind; the end of the display must put the count back to 1, or the next
  // file would start with it.
  EXPECT_EQ(terminal::more_state().line_count, 1);
}

// ---- Help topics ----------------------------------------------------------------

const char* const kHelp =
    "Main page\r\n"
    "~\r\n"
    ":EDIT\r\n"
    "Editing text\r\n"
    "~~\r\n"
    ":EXIT\r\n"
    "Leaving\r\n"
    "~\r\n"
    ":EXIT NOW\r\n"
    "Leaving now\r\n"
    "~\r\n";

// The keys must be exactly those that the prompts use up. The in_order texts are looked for one
// after the other, and the absent ones must not appear anywhere.
struct HelpCase {
  const char* what;
  const char* cmd_line;
  const char* keys;
  std::vector<std::string> in_order;  // texts expected one after the other
  std::vector<std::string> absent;
};

// In the help file a ":NAME" line labels a page and is not shown. "~" ends a page with a topic
// prompt, and "~~" ends it with a pause, after which the main page is shown again. An empty answer
// at a topic prompt leaves the help.
TEST_F(DisplayTest, HelpTopics) {
  // "E" fits both EDIT and EXIT and gives EDIT, the first in the file. After "exit" the answer
  // "now" is joined to the topic and finds EXIT NOW, whatever its case; "LATER" makes EXIT LATER,
  // which is not there, so the apology and the main page follow.
  const std::vector<HelpCase> cases = {
      {"first page, empty answer ends", "", "\r", {"Main page\r\n", "Topic:"}, {"Editing", "Leaving", ":EDIT", "~"}},
      {"topic requested by the command line", "E", "\r\r",
       {"Editing text\r\n", "Press (Enter) to continue:", "Main page\r\n", "Topic:"}, {"Leaving", "Sorry"}},
      {"unknown topic", "Q", "\r", {"Sorry, help topic not available.\r\n", "Main page\r\n", "Topic:"}, {"Editing"}},
      {"answer then subtopic", "", "exit\rnow\r\r",
       {"Main page", "Topic:", "Leaving\r\n", "[EXIT] Subtopic:", "Leaving now\r\n", "[EXIT NOW] Subtopic:"},
       {"Editing", "Sorry"}},
      {"subtopic not in the file", "", "EXIT\rLATER\r\r",
       {"[EXIT] Subtopic:", "Sorry, help topic not available.", "Main page", "Topic:"}, {}},
  };
  write("KELENTR", kHelp);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    screen.clear();
    // Keys left by a failed case would answer the prompts of the next one.
    terminal::reset_input_for_tests();
    terminal::more_state().line_count = 1;
    terminal::cmd_line() = c.cmd_line;
    keys(c.keys);
    display::show_help("KELENTR");
    std::size_t pos = 0;
    for (const auto& t : c.in_order) {
      std::size_t hit = at(screen, t, pos);
      EXPECT_NE(hit, std::string::npos) << "missing in order: " << t << "\n" << screen;
      // A missing text leaves the position where it was, so the texts after it are still looked
      // for and reported on their own.
      if (hit != std::string::npos) pos = hit + t.size();
    }
    for (const auto& t : c.absent) EXPECT_EQ(at(screen, t), std::string::npos) << t;
    EXPECT_TRUE(terminal::input_state().typeahead.empty()) << "keys left over";
    // Too few keys would idle until the session is ended, and too many would stay in the
    // typeahead; the two checks together fix the number of prompts.
    EXPECT_FALSE(support::session_state().session_ending);
  }
}

TEST_F(DisplayTest, HelpfileLineTurnsAnOrdinaryFileIntoHelp) {
  write("MIXED", "$YES$\n$HELPFILE$\n:HIDDEN\nplain $YES$\n~\n");
  keys("\r");
  display::show_file("MIXED");
  EXPECT_EQ(at(screen, "$HELPFILE$"), std::string::npos);
  EXPECT_EQ(at(screen, ":HIDDEN"), std::string::npos);
  // The two texts must be adjacent: neither the $HELPFILE$ line nor the label may leave even an
  // empty line between them. Tokens are still expanded after the switch.
  EXPECT_NE(at(screen, "YES\r\nplain YES\r\n"), std::string::npos);
  EXPECT_NE(at(screen, "Topic:"), std::string::npos);
}

// With capture on, the pause leaves an empty line instead of a prompt and the help ends there. No
// key is queued, and an idle count of 0 shows that none was waited for.
TEST_F(DisplayTest, CapturedHelpPauseEnds) {
  // A pause that asks nothing must not re-read the file for ever.
  std::string captured;
  terminal::output_state().capture_active = true;
  terminal::output_state().capture_write = [&](std::string_view t) {
    captured += t;
    return true;
  };
  write("LOOP", "text\n~~\n");
  display::show_help("LOOP");
  EXPECT_EQ(captured, "text\r\n\r\n");
  EXPECT_EQ(idles_, 0);
}

// ---- DISP requests and the transfer list ---------------------------------------

TEST_F(DisplayTest, DispRequest) {
  write("NEWS", "news text\n");
  std::vector<std::string> checked;
  display::disp_request("NEWS");
  EXPECT_NE(at(screen, "news text"), std::string::npos);

  screen.clear();
  display::disp_request("NOSUCH");
  EXPECT_NE(at(screen, "Rejected DISP request: NOSUCH"), std::string::npos);

  screen.clear();
  display::display_hooks().download_allowed = [&](std::string_view p) {
    checked.emplace_back(p);
    return false;
  };
  display::disp_request("NEWS");
  EXPECT_EQ(at(screen, "news text"), std::string::npos);
  EXPECT_NE(at(screen, "Rejected DISP request: NEWS"), std::string::npos);
  // The check was asked once, with the name as it stood in the request.
  EXPECT_EQ(checked, std::vector<std::string>{"NEWS"});
}

// The result file is shown with paths cut to file names, as kind 5 does, then an empty line. The
// caller's line gets a bell first, which the local screen does not show. Deleting the file is what
// makes the second call silent, down to the default colour.
TEST_F(DisplayTest, TransferListShownOnceAndDeleted) {
  hostfiles::door_files().result_file = "$DOOR.RES";
  write("$DOOR.RES", "C:\\DL\\A.ZIP ok\n");
  // A caller on the line, carrier up.
  ASSERT_TRUE(terminal::com_open_line(std::make_unique<testlib::FakeLine>(), terminal::SerialConfig{}));
  support::session_state().local_caller = false;
  display::show_transfer_list();
  EXPECT_EQ(line.substr(0, 1), "\a");
  EXPECT_EQ(screen, kDefault + "A.ZIP ok \r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/$DOOR.RES"));
  screen.clear();
  display::show_transfer_list();
  EXPECT_EQ(screen, "");
}

TEST_F(DisplayTest, MorePromptQuestionMarkShowsKelmore) {
  // The More prompt reaches the help display just through this hook, so the test installs that one
  // group of the door's wiring.
  wiring::install_display_hooks();
  hostfiles::current_user().record.set_u8(hostfiles::user::page_length, 6);
  write("KELMORE", "more help\n");
  std::string file;
  for (int i = 1; i <= 8; ++i) file += "line " + std::to_string(i) + "\n";
  write("PAGES", file);
  keys("?\r\r");
  display::show_file("PAGES");
  std::size_t help = at(screen, "more help\r\n");
  ASSERT_NE(help, std::string::npos);
  EXPECT_LT(at(screen, "line 7"), help);
  EXPECT_GT(at(screen, "line 8"), help);
}

}  // namespace
