// emit's channels and their order, the bell rule, capture, the abort rule
// and line counting.
#include <gtest/gtest.h>

#include <cstdlib>

#include "terminal/output_fixture.h"
#include "testlib/settings.h"

namespace {

using terminal::emit;

// Drives the terminal output calls and compares what reaches the fixture's two strings, `screen`
// for the local screen and `line` for the caller. A test that skips `remote_caller` runs as a
// local session, so its output shows up only in `screen`. Several tests clear `screen` between
// steps, because the sinks only append.
class OutputTest : public OutputFixture {};

TEST_F(OutputTest, RemoteCallerGetsTextBeforeTheLocalScreen) {
  remote_caller();
  std::string order;
  // Both sinks are replaced by ones writing to a single string, since the fixture's separate
  // strings can't show which channel was served first.
  terminal::set_serial_sink([&](std::string_view s) { order += "L:" + std::string(s) + ";"; });
  terminal::set_local_screen_sink([&](std::string_view s) { order += "S:" + std::string(s) + ";"; });
  emit("hi");
  EXPECT_EQ(order, "L:hi;S:hi;");
}

TEST_F(OutputTest, LocalCallerGetsNothingOnTheLine) {
  emit("hi");
  EXPECT_EQ(line, "");
  EXPECT_EQ(screen, "hi");
}

TEST_F(OutputTest, DisplayFlagOffKeepsTheLocalScreenDark) {
  remote_caller();
  // The flag darkens only the local side; the caller still gets the text.
  hostfiles::host_record().set_flag2(hostfiles::host::display, false);
  emit("x");
  EXPECT_EQ(line, "x");
  EXPECT_EQ(screen, "");
}

TEST_F(OutputTest, BellWithheldLocallyWhenTheAlarmIsOff) {
  remote_caller();
  hostfiles::host_record().set_flag2(hostfiles::host::caller_alarm, false);
  emit("\aRing");
  EXPECT_EQ(line, "\aRing");
  EXPECT_EQ(screen, "Ring");
  // The bell is left out of `current_line` too, although the caller was sent it.
  EXPECT_EQ(terminal::output_state().current_line.view(), "Ring");
  hostfiles::host_record().set_flag2(hostfiles::host::caller_alarm, true);
  screen.clear();
  emit("\a");
  EXPECT_EQ(screen, "\a");
}

TEST_F(OutputTest, CurrentLineFollowsCarriageReturns) {
  emit("Prompt: ");
  emit("abc");
  EXPECT_EQ(terminal::output_state().current_line.view(), "Prompt: abc");
  // A carriage return empties the whole record, including the `xyz` that follows it in the same
  // string.
  emit("\rxyz");
  EXPECT_EQ(terminal::output_state().current_line.view(), "");
  // The record stops at 255 characters, so 45 of these 300 are not kept.
  emit(std::string(300, 'a'));
  EXPECT_EQ(terminal::output_state().current_line.size(), 255u);
  // A new line leaves nothing behind for a prompt redraw to repeat.
  terminal::new_line();
  EXPECT_EQ(terminal::output_state().current_line.view(), "");
}

TEST_F(OutputTest, CaptureTakesEverythingAndCountsNoLines) {
  remote_caller();
  std::string captured;
  auto& out = terminal::output_state();
  out.capture_active = true;
  out.capture_write = [&](std::string_view s) { captured += s; return true; };
  // A nonzero start shows that the count is left alone, not reset: `display_line` ends its text
  // with a line break, which would otherwise add one.
  terminal::more_state().line_count = 3;
  terminal::display_line("text");
  EXPECT_EQ(captured, "text\r\n");
  EXPECT_EQ(line, "");
  EXPECT_EQ(screen, "");
  EXPECT_EQ(terminal::more_state().line_count, 3);
}

TEST_F(OutputTest, NewLineCountsAndAbortEchoes) {
  terminal::more_state().line_count = 4;
  terminal::new_line();
  EXPECT_EQ(screen, "\r\n");
  EXPECT_EQ(terminal::more_state().line_count, 5);
  // Ctrl-K left 9000: the next emit shows ^K on its own line and sets 2000.
  terminal::more_state().line_count = 9000;
  screen.clear();
  emit("next");
  EXPECT_EQ(screen, "^K\r\nnext");
  // The abort sets 2000, and the line break after `^K` counts as one more; `next` has no break of
  // its own.
  EXPECT_EQ(terminal::more_state().line_count, 2001);
}

TEST_F(OutputTest, SpacesAndAnsiHelpers) {
  terminal::emit_spaces(0);
  EXPECT_EQ(screen, "");
  terminal::emit_spaces(3);
  // The arguments are column, then row, while the escape sequence puts the row first: (5, 12)
  // becomes `12;5`.
  terminal::ansi_goto(5, 12);
  terminal::ansi_clreol();
  EXPECT_EQ(screen, "   \x1b[12;5f\x1b[K");
}

TEST_F(OutputTest, FieldGuide) {
  terminal::output_state().graphics = false;
  terminal::show_field_guide(2, 3);
  EXPECT_EQ(screen, "  (---)\r\n");
  screen.clear();
  // A negative indent drops both the leading spaces and the parentheses, leaving just the four
  // dashes.
  terminal::show_field_guide(-1, 4);
  EXPECT_EQ(screen, "----\r\n");
}

TEST_F(OutputTest, DefaultColourFromTheConfiguration) {
  terminal::output_state().graphics = true;
  // The two parts are joined behind a leading 0, which resets earlier attributes before 1, 37 and
  // 44 apply.
  terminal::set_default_colour("1", "37;44");
  EXPECT_EQ(screen, "\x1b[0;1;37;44m");  // also sent to the local screen at once
  screen.clear();
  terminal::default_colour();
  EXPECT_EQ(screen, "\x1b[0;1;37;44m");
  EXPECT_EQ(terminal::output_state().current_colour.view(), "\x1b[0;1;37;44m");
}

TEST_F(OutputTest, PauseReadsUntilEnter) {
  remote_caller(false);
  const char* keys = "ab\r";
  // Each idle turn of the fake clock types one key, so the pause has to keep waiting through `a`
  // and `b` before the Enter arrives.
  clock_.on_idle = [&](int) {
    if (*keys) terminal::add_typeahead(*keys++);
  };
  terminal::more_pause();
  // Reaching the terminator proves that neither letter ended the pause.
  EXPECT_EQ(*keys, '\0');
  EXPECT_NE(line.find("Press (Enter) to continue: "), std::string::npos);
  EXPECT_NE(line.find("ab"), std::string::npos);
  // Without graphics the prompt line is wiped with spaces, not ESC [K.
  EXPECT_EQ(line.find("\x1b[K"), std::string::npos);
  EXPECT_EQ(terminal::more_state().line_count, 1);
}

TEST_F(OutputTest, TranslationEchoWhenKeltrnsIsOn) {
  testlib::set_setting("KELTRNS", "on");
  terminal::display("abc");
  EXPECT_EQ(screen, "{abc}\r\nabc");
  screen.clear();
  terminal::display("ab");  // too short for the echo
  EXPECT_EQ(screen, "ab");
  // Removing the setting mid-test shows that `display` picks up the change on its next call.
  testlib::unset_setting("KELTRNS");
  screen.clear();
  terminal::display("abc");
  EXPECT_EQ(screen, "abc");
}

TEST_F(OutputTest, KeyWaitEndsWithTheSession) {
  // The session ends before the wait begins, and no key is queued, so `get_key` must return by
  // itself.
  support::end_session();
  EXPECT_EQ(terminal::get_key(), terminal::KEY_CARRIER_LOST);
}

}  // namespace
