// The console module on a fake terminal: the start-up choices, direct video
// and BIOS output, the keyboard with its Esc wait, shell suspension, diagnostics.
#include "terminal/console.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/clock.h"
#include "support/errout.h"
#include "testlib/door_state.h"
#include "testlib/fake_clock.h"
#include "testlib/fake_console.h"
#include "testlib/settings.h"

namespace {

using testlib::FakeConsoleDevice;

// Every test runs on the fake clock and a console held in global state, so TearDown resets the
// console first and then detaches the clock, which is destroyed together with the fixture.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { testlib::fresh_door_state(clock_); }
  void TearDown() override {
    terminal::reset_console_for_tests();
    platform::set_clock(nullptr);
  }
  // The console takes ownership of the device and the caller keeps a bare pointer for inspection,
  // valid only until console_shutdown or reset_console_for_tests. The height is set before the
  // hand-over because the model's row count is settled during initialisation.
  FakeConsoleDevice* start(bool direct, int height = 25) {
    auto dev = std::make_unique<FakeConsoleDevice>();
    dev->height = height;
    FakeConsoleDevice* p = dev.get();
    terminal::console_init_with(std::move(dev), direct);
    return p;
  }
  testlib::FakeClock clock_;
};

TEST_F(ConsoleTest, ChoosesVideoAndHeadlessFromTheEnvironment) {
  // Null means the variable is not set, which differs from set but empty: an empty OVCRT already
  // turns direct video off. Headless comes from KELCONSOLE=none, KELCOMM=stdio or the lack of a
  // tty, and in none of those rows does it change the direct video choice.
  struct Case {
    const char* pcb; const char* ovcrt; const char* kelconsole; const char* kelcomm; bool tty;
    bool direct, headless;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, true, true, false},
      {"/NOSUBS /BIO", nullptr, nullptr, nullptr, true, false, false},
      {"/bio", nullptr, nullptr, nullptr, true, true, false},     // the switch is upper case
      {nullptr, "", nullptr, nullptr, true, false, false},        // OVCRT set to anything
      {nullptr, nullptr, "none", nullptr, true, true, true},
      {nullptr, nullptr, nullptr, "stdio", true, true, true},
      {nullptr, nullptr, nullptr, "/dev/ttyS0", true, true, false},
      {nullptr, nullptr, nullptr, nullptr, false, true, true},
  };
  for (const auto& c : cases) {
    auto r = terminal::choose_console(c.pcb, c.ovcrt, c.kelconsole, c.kelcomm, c.tty);
    EXPECT_EQ(r.direct_video, c.direct) << (c.pcb ? c.pcb : "-");
    EXPECT_EQ(r.headless, c.headless) << (c.kelcomm ? c.kelcomm : "-");
  }
}

TEST_F(ConsoleTest, StatusTopFollowsTheTerminalHeightWithDirectVideo) {
  // With direct video the top is the height less 2, kept between 23 and 250: 43 gives 41, 10 is
  // raised to 23 and 2000 is cut to 250. BIOS output stays at 23 even on 50 lines.
  struct Case { int height; bool direct; int top; } cases[] = {
      {25, true, 23}, {50, true, 48}, {43, true, 41}, {10, true, 23}, {50, false, 23}, {2000, true, 250}};
  for (const auto& c : cases) {
    start(c.direct, c.height);
    EXPECT_EQ(terminal::status_top(), c.top) << c.height;
    // Two status rows lie below the scrolling part, so the largest model has 250 + 2 = 252 rows.
    EXPECT_EQ(terminal::console_screen().rows(), c.top + 2);
    terminal::reset_console_for_tests();
  }
}

TEST_F(ConsoleTest, DirectVideoDrawsTheModel) {
  FakeConsoleDevice* dev = start(true);
  terminal::scroll_window();
  terminal::console_write("\x1b[2J\x1b[1;33mHello");
  EXPECT_EQ(dev->row_chars(1).substr(0, 5), "Hello");
  // SGR 33 is PC colour 6 and bold adds the intensity bit 8, giving 0x0E on background 0.
  EXPECT_EQ(dev->picture[0].attr, 0x0E);
  EXPECT_EQ(dev->cursor_col, 6);
  EXPECT_TRUE(dev->cursor_visible);
  EXPECT_TRUE(dev->through.empty());
  // The status rows stay out of the window: a clear leaves them alone.
  terminal::full_window();
  // Row 25 is outside the scroll window, so the full window must be selected before the move and
  // the scroll window put back before the erase below.
  terminal::goto_xy(1, 25);
  terminal::colour_reverse();
  terminal::console_write("status");
  terminal::scroll_window();
  terminal::console_write("\x1b[J");
  EXPECT_EQ(dev->row_chars(25).substr(0, 6), "status");
  // Cells are stored row by row, 80 to a row, so index 24 * 80 is column 1 of row 25.
  EXPECT_EQ(dev->picture[24 * 80].attr, 0x70);
  terminal::hide_cursor();
  EXPECT_FALSE(dev->cursor_visible);
  // Hiding the cursor lasts only until the next output, which shows it again.
  terminal::console_write("x");
  EXPECT_TRUE(dev->cursor_visible);
}

TEST_F(ConsoleTest, BiosOutputPassesTextThroughAndKeepsTheModel) {
  FakeConsoleDevice* dev = start(false);
  EXPECT_FALSE(terminal::direct_video());
  // Drops whatever initialisation sent, so the searches below can match only the write under test.
  dev->through.clear();
  terminal::console_write("\x1b[5;10H\x1b[1;31mHi\xc4");
  EXPECT_EQ(dev->draws, 0);
  EXPECT_NE(dev->through.find("\x1b[5;10H"), std::string::npos);
  EXPECT_NE(dev->through.find("Hi\xe2\x94\x80"), std::string::npos);   // CP437 0xC4 as UTF-8
  // A colour change goes out as a complete attribute, reset first and background included, and not
  // as the 1;31 that came in, so the terminal's earlier state cannot leak into it.
  EXPECT_NE(dev->through.find("\x1b[0;1;31;40m"), std::string::npos);
  EXPECT_EQ(terminal::console_screen().at(10, 5).ch, 'H');
  // The text starts in column 10 and fills three cells, so the cursor ends in column 13. The line
  // character counts once although it leaves as three UTF-8 bytes.
  EXPECT_EQ(terminal::where_x(), 13);
  EXPECT_EQ(terminal::where_y(), 5);
  EXPECT_TRUE(terminal::screen_moved());
  terminal::clear_screen_moved();
  EXPECT_FALSE(terminal::screen_moved());
}

TEST_F(ConsoleTest, KeysDecodeAndALoneEscWaitsForItsSequence) {
  FakeConsoleDevice* dev = start(true);
  // ESC O P is F1, delivered in the BIOS manner as two reads: a 0, then the scan code 0x3B.
  dev->input = "a\x1bOP";
  ASSERT_TRUE(terminal::local_key_waiting());
  EXPECT_EQ(terminal::local_read_key(), 'a');
  EXPECT_EQ(terminal::local_read_key(), 0);
  EXPECT_EQ(terminal::local_read_key(), 0x3B);
  EXPECT_FALSE(terminal::local_key_waiting());
  // A lone ESC is held until the rest of a sequence would have come.
  dev->input = "\x1b";
  // The poll itself takes the ESC off the device and starts its wait. That is why the next input
  // can be assigned over the old string without losing the ESC.
  EXPECT_FALSE(terminal::local_key_waiting());
  clock_.advance_ms(20);
  dev->input = "[A";                            // the rest arrives in time
  ASSERT_TRUE(terminal::local_key_waiting());
  EXPECT_EQ(terminal::local_read_key(), 0);
  EXPECT_EQ(terminal::local_read_key(), 0x48);
  dev->input = "\x1b";
  EXPECT_FALSE(terminal::local_key_waiting());
  // 60 ms without a follow-up is past the wait, whereas the 20 ms above was still within it, so
  // now the ESC counts as a key of its own.
  clock_.advance_ms(60);
  ASSERT_TRUE(terminal::local_key_waiting());
  EXPECT_EQ(terminal::local_read_key(), 0x1B);
  // No key at all: a bounded wait, then 0xFF.
  EXPECT_EQ(terminal::local_read_key(), 0xFF);
  EXPECT_GT(clock_.idled_ms(), 0);
}

TEST_F(ConsoleTest, KeyBurstIsHeldBackNotLost) {
  FakeConsoleDevice* dev = start(true);
  dev->input = std::string(5000, 'k');
  int got = 0;
  // The bound of 6000 ends the loop even if keys were delivered twice; the count after it shows
  // both loss and duplication.
  while (terminal::local_key_waiting() && got < 6000) {
    EXPECT_EQ(terminal::local_read_key(), 'k');
    ++got;
  }
  EXPECT_EQ(got, 5000);
}

TEST_F(ConsoleTest, HeadlessKeepsTheModelAndHasNoKeys) {
  // A null device makes the console headless: output still updates the model, but there is nothing
  // to draw on and no keyboard to poll.
  terminal::console_init_with(nullptr, true);
  EXPECT_TRUE(terminal::console_headless());
  terminal::console_write("\x1b[3;4Hok");
  EXPECT_EQ(terminal::console_screen().at(4, 3).ch, 'o');
  EXPECT_FALSE(terminal::local_key_waiting());
  EXPECT_EQ(terminal::local_read_key(), 0xFF);
  terminal::console_shutdown();
  terminal::console_shutdown();
}

// A console nobody sees follows its output only when something reads or
// changes the model: every read and every change still comes after the
// writes made before it.
TEST_F(ConsoleTest, UnseenConsoleAnswersAsIfItFollowedAtOnce) {
  testlib::set_setting("KELCONSOLE", "none");
  terminal::console_init();
  ASSERT_TRUE(terminal::console_headless());
  terminal::console_write("abc");
  terminal::goto_xy(10, 5);                  // after the text, not before it
  EXPECT_EQ(terminal::where_x(), 10);
  terminal::console_write("de\r\n");
  EXPECT_EQ(terminal::where_x(), 1);
  EXPECT_EQ(terminal::where_y(), 6);
  terminal::console_write("\x1b[1;31m");
  // Were the pending colour applied after this call, it would overwrite 0x07 with 0x0C.
  terminal::set_text_attribute(0x07);        // after the colour
  EXPECT_EQ(terminal::text_attribute(), 0x07);
  terminal::console_write("\x1b[1;31m");
  // Saving reads the attribute, so the held-back colour must be applied first: red 4 plus
  // intensity 8 makes 0x0C.
  terminal::save_attribute();
  EXPECT_EQ(terminal::text_attribute(), 0x0C);
  terminal::clear_screen_moved();
  terminal::console_write("plain text\r\n");
  EXPECT_FALSE(terminal::screen_moved());
  terminal::console_write("\x1b[3;3H");
  terminal::clear_screen_moved();            // clears the move before it
  EXPECT_FALSE(terminal::screen_moved());
  terminal::console_write("x\x1b[2A");
  EXPECT_TRUE(terminal::screen_moved());
  // The x written at column 3 moves the cursor to column 4, and moving up two rows keeps that
  // column.
  EXPECT_EQ(terminal::where_x(), 4);
  // A sequence cut between writes is read on.
  terminal::console_write("\x1b[");
  // Asking for the parser state also applies the held text, and the unfinished sequence stays open
  // for the next write.
  EXPECT_TRUE(terminal::console_ansi().in_escape);
  terminal::console_write("5;7H");
  EXPECT_EQ(terminal::where_x(), 7);
  EXPECT_EQ(terminal::where_y(), 5);
  // Far more than is held back unread.
  for (int i = 0; i < 2000; ++i) terminal::console_write("0123456789\r\n");
  EXPECT_EQ(terminal::where_y(), 25);
  EXPECT_EQ(terminal::where_x(), 1);
}

TEST_F(ConsoleTest, ShutdownOnceSuspendResumeRepaint) {
  FakeConsoleDevice* dev = start(true);
  terminal::console_write("abc");
  terminal::console_suspend();
  EXPECT_EQ(dev->suspends, 1);
  int draws = dev->draws;
  terminal::console_write("def");             // while away the model still changes
  EXPECT_EQ(dev->draws, draws);
  // While suspended the keyboard is left alone, as the terminal is on loan to the shell.
  EXPECT_FALSE(terminal::local_key_waiting());
  terminal::console_resume();
  EXPECT_EQ(dev->resumes, 1);
  EXPECT_EQ(dev->row_chars(1).substr(0, 6), "abcdef");
  dev->resize_pending = true;
  draws = dev->draws;
  // Polling for a key is also where a pending resize is noticed; nothing else in the test would
  // trigger the repaint.
  terminal::local_key_waiting();
  EXPECT_GT(dev->draws, draws);                // a resize repaints
  // The device is released on the first shutdown; later calls do nothing.
  terminal::console_shutdown();
  terminal::console_shutdown();
  // From here on dev points at a released device and must not be used.
  EXPECT_TRUE(terminal::console_headless());
}

TEST_F(ConsoleTest, DiagnosticChannelFollowsTheDebugSink) {
  start(true);
  support::file_error_output("[5W] Can't open: X");
  EXPECT_EQ(terminal::console_screen().row_text(1).substr(0, 18), "[5W] Can't open: X");
  std::string debug;
  // The sink holds a reference to the local string, so it has to be taken out again before the
  // test ends. While it is set it receives the text without a line end, and the console gets
  // nothing.
  terminal::set_diagnostic_sink([&](std::string_view s) { debug.append(s); });
  terminal::diagnostic_line("heap low");
  EXPECT_EQ(debug, "heap low");
  EXPECT_EQ(terminal::console_screen().row_text(2).substr(0, 8), std::string(8, ' '));
  terminal::set_diagnostic_sink({});
  terminal::diagnostic_line("back");
  EXPECT_EQ(terminal::console_screen().row_text(2).substr(0, 4), "back");
}

TEST_F(ConsoleTest, ColourModesAndSavedAttribute) {
  start(true);
  terminal::console_write("\x1b[1;32m");
  terminal::save_attribute();
  terminal::colour_reverse();
  EXPECT_EQ(terminal::text_attribute(), 0x70);
  terminal::colour_blink();
  // Blink is the reverse attribute 0x70 with the top bit 0x80 added.
  EXPECT_EQ(terminal::text_attribute(), 0xF0);
  terminal::colour_normal();
  EXPECT_EQ(terminal::text_attribute(), 0x07);
  terminal::restore_attribute();
  // The attribute saved before the mode changes comes back: green 2 plus intensity 8 is 0x0A.
  EXPECT_EQ(terminal::text_attribute(), 0x0A);
}

}  // namespace
