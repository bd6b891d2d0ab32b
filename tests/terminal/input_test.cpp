// Line editing, the prompts, yes/no with its error count, command stacking and
// the key wait's sources and keyboard time-out, against a line in memory and a
// fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_fixture.h"
#include "support/session_state.h"
#include "terminal/input.h"
#include "terminal/more.h"

namespace {

using terminal::input_state;
using terminal::more_state;

// Keys go in through type() and what the caller receives collects in `line`, while `screen` holds
// the local side. Time passes only on the fake clock, so tests hook its idle and wait callbacks to
// type a key or drop the carrier at a chosen moment.
class InputTest : public InputFixture {};

TEST_F(InputTest, StackedCommandsWithNonStopEnding) {
  // The line is raised to upper case and its trailing NS is removed and turned into the non-stop
  // setting, a line count of -30000. R and 25 stay stacked for the calls that follow.
  type("r;25 ns\r");
  terminal::prompt_line("Command?", "");
  EXPECT_EQ(input_state().cmd_line, "R;25");
  EXPECT_EQ(more_state().line_count, -30000);
  terminal::take_word();
  EXPECT_EQ(input_state().cmd_word, "R");
  line.clear();
  std::int16_t n = 7;
  terminal::prompt_number("Message number", n);  // answered from the stack
  EXPECT_EQ(n, 25);
  EXPECT_EQ(input_state().cmd_value, 25);
  // No prompt may reach the caller when the stack already holds the answer, hence the cleared
  // `line` has to stay empty.
  EXPECT_EQ(line, "");
}

TEST_F(InputTest, NonStopOnlyAtTheEnd) {
  struct Case { const char* typed; const char* cmd_line; bool non_stop; };
  // NS counts only as the last of several words: alone it is an ordinary command, before another
  // word it is plain text, and NSX is a different word.
  const std::vector<Case> cases = {
      {"a;ns\r", "A", true},     {"a ns\r", "A", true},   {"ns\r", "NS", false},
      {"a ns x\r", "A NS X", false}, {"a;nsx\r", "A;NSX", false},
  };
  for (const auto& c : cases) {
    // Put back for each case, since the -30000 left by a non-stop case would make the next one
    // look non-stop too.
    more_state().line_count = 1;
    type(c.typed);
    terminal::read_command_line(0);
    EXPECT_EQ(input_state().cmd_line, c.cmd_line) << c.typed;
    EXPECT_EQ(more_state().line_count == -30000, c.non_stop) << c.typed;
  }
}

TEST_F(InputTest, NextWordSplitsOnSeparators) {
  support::Str255 l = "R;;5";
  EXPECT_EQ(terminal::next_word(l), "R");
  // Semicolons are not merged: the two in a row enclose an empty word. Leading control characters
  // and blanks, as in the next text, are skipped instead.
  EXPECT_EQ(terminal::next_word(l), "");
  EXPECT_EQ(terminal::next_word(l), "5");
  EXPECT_EQ(l, "");

  l = "\x01  a,b c\t ";
  EXPECT_EQ(terminal::next_word(l), "a");
  EXPECT_EQ(terminal::next_word(l), "b");
  EXPECT_EQ(terminal::next_word(l), "c");

  const std::string long_word = std::string(200, 'x') + ";y";  // a named string: g++ 12 -O3 misreads a temporary
  l = long_word;
  // A word is cut to 128 characters but consumed whole: the other 72 are thrown away with the
  // separator, so the next word is y and not the tail of the long one.
  EXPECT_EQ(terminal::next_word(l).size(), 128u);
  EXPECT_EQ(l, "y");
}

TEST_F(InputTest, TakeWordValueAndPushBack) {
  more_state().line_count = 1500;  // stopped at a More prompt
  input_state().cmd_line = "X12Y3;Q ";
  terminal::take_word();
  EXPECT_EQ(input_state().cmd_word, "X12Y3");
  // The value is built from the digits of the word with the letters passed over, so X12Y3 gives
  // 123; a word without digits, such as Q below, gives 0.
  EXPECT_EQ(input_state().cmd_value, 123);
  // Taking a word restarts the page count, so the 1500 left by the More prompt does not carry into
  // the next command.
  EXPECT_EQ(more_state().line_count, 1);
  // Index 5 is just past the five characters; the text must end in a NUL there for code that reads
  // it as a C string.
  EXPECT_EQ(input_state().cmd_word.c_str()[5], '\0');
  terminal::push_back_word();
  EXPECT_EQ(input_state().cmd_line, "X12Y3 Q");
  terminal::take_word();
  terminal::take_word();
  EXPECT_EQ(input_state().cmd_value, 0);
  input_state().cmd_line = "";
  // With nothing left on the line the word goes back alone, without the blank that joined X12Y3
  // and Q above.
  terminal::push_back_word();
  EXPECT_EQ(input_state().cmd_line, "Q");
}

// Each row: the keys typed, max_len, echo, auto_enter -> the text and what the
// caller saw (after the default colour, which is empty without graphics).
struct EditCase {
  std::string keys;
  int max_len;
  bool echo, auto_enter;
  std::string text, echoed;
};

TEST_F(InputTest, LineEditingKeys) {
  // The answer to a typed 0x01: three CAN bytes, then backspace, blank and backspace to wipe three
  // cells. The text being edited is not changed by it.
  const std::string cancel("\x18\x18\x18\x08\x08\x08   \x08\x08\x08");
  // TAB fills to the next multiple of four: from 3 it adds one blank, from 4 four, and from 2 with
  // a limit of 3 only one. String literals are split after a hex escape where the next letter is a
  // hex digit, because "\x7fab" would be read as one escape.
  const std::vector<EditCase> cases = {
      {"\b\x7f" "ab\r", 10, true, false, "ab", "ab"},                   // BS on empty: nothing
      {"abc\b\r", 10, true, false, "ab", "abc\b \b"},
      {"abc\t\r", 10, true, false, "abc ", "abc "},                     // TAB to 4
      {"abcd\t\r", 10, true, false, "abcd    ", "abcd    "},            // four more
      {"ab\t\r", 3, true, false, "ab ", "ab "},                         // stops at max_len
      {"pw\r", 10, false, false, "pw", ".."},                           // echo off
      {"y", 1, true, true, "y", "y"},                                   // auto-enter, no CR
      {"ab\x1b" "c\r", 10, true, false, "c", "ab\b \b\b \bc"},          // ESC wipes
      {"a\x1b[Ab\x1b[3~\x1bOH\x1b[1;5D\r", 10, true, false, "ab", "ab"},  // VT keys: no key
      {"a\x1b[" + std::string(1000, '9') + "~b\r", 10, true, false, "ab", "ab"},
      {"abc\r", 2, true, false, "ab", std::string("ab\x07\x18\x08 \x08")},  // full: bell
      {"a\n\xff" "b\r", 10, true, false, "ab", "ab"},                   // LF, 0xFF ignored
      {std::string("a\x01" "b\r"), 10, true, false, "ab", "a" + cancel + "b"},
      {"\x80\xe0\xfb\xb3\xf7\r", 10, true, false, "\xb3\xf7", "\xb3\xf7"},  // filter
  };
  for (const auto& c : cases) {
    // The comparison covers the whole echo, so the output of the previous case must go. The text
    // also starts empty for each case, since line_input continues whatever it is given.
    line.clear();
    type(c.keys);
    support::Str255 text;
    terminal::line_input(text, c.max_len, c.echo, c.auto_enter);
    EXPECT_EQ(text, c.text) << c.keys;
    EXPECT_EQ(line, c.echoed) << c.keys;
  }
}

TEST_F(InputTest, AllowAllCharsKeepsFilteredBytes) {
  // The same two bytes are dropped by the filter row of LineEditingKeys; with this setting they
  // reach the text.
  hostfiles::system_config().allow_all_chars = true;
  type("\x80\xfb\r");
  support::Str255 text;
  terminal::input_text(text, 10);
  EXPECT_EQ(text, "\x80\xfb");
}

TEST_F(InputTest, EscIsACharacterInFixedInputWhenConfigured) {
  hostfiles::system_config().esc_in_fixed_input = true;
  type("\x1b");
  support::Str255 text;
  // With a limit of 1 and auto-enter the ESC fills the field and ends the input by itself. Without
  // the setting it would wipe the text and the wait would go on.
  terminal::line_input(text, 1, true, true);
  EXPECT_EQ(text, "\x1b");
}

TEST_F(InputTest, EditsTheGivenTextAndKeepsThePromptLine) {
  terminal::display("Name: ");
  support::Str255 text = "Bo";
  type("b\r");
  terminal::line_input(text, 20, true, false);
  EXPECT_EQ(text, "Bob");
  // The current line holds the prompt together with the edited text, which is what a redraw has to
  // bring back.
  EXPECT_EQ(terminal::output_state().current_line, "Name: Bob");
}

TEST_F(InputTest, RedrawsThePromptAfterCtrlKAndAfterOutputOverIt) {
  terminal::display("Cmd? ");
  // One key at a time, as a person types (Ctrl-K empties the rings).
  std::vector<std::string> keys = {"a", "\x0b", "b", "\r"};
  std::size_t next = 0;
  // The next key is typed only when both the line and the receive ring are empty. If they were
  // sent together, the flush done for Ctrl-K would take the b and the Enter with it.
  clock_.on_idle = [&](int) {
    if (next < keys.size() && caller->incoming.empty() && terminal::com_rx_count() == 0) type(keys[next++]);
  };
  support::Str255 text;
  terminal::input_text(text, 20);
  clock_.on_idle = nullptr;
  // The prompt came back with the text typed before the Ctrl-K.
  EXPECT_NE(line.find("\rCmd? a"), std::string::npos) << line;
  EXPECT_EQ(text, "ab");

  terminal::new_line();
  line.clear();
  terminal::display("Cmd? ");
  bool printed = false;
  clock_.on_idle = [&](int) {
    if (!printed) {
      printed = true;
      // The changed line count is how line input learns that something was printed over its
      // prompt. It answers with ^K and a fresh prompt, then sets the count back to 1.
      more_state().line_count = 2000;  // a sysop window printed over the prompt
    } else if (caller->incoming.empty()) {
      type("x\r");
    }
  };
  text.clear();
  terminal::input_text(text, 20);
  EXPECT_EQ(text, "x");
  EXPECT_NE(line.find("^K"), std::string::npos) << line;
  EXPECT_EQ(line.find("Cmd? "), 0u);
  EXPECT_EQ(line.substr(line.size() - 6), "Cmd? x") << line;
  EXPECT_EQ(more_state().line_count, 1);
}

// The ring driver acts on the caller's Ctrl-K as it arrives (300 ms into a
// second): the wait answers it then, not at the next whole second, and a key
// typed one tick later outlives the flush that answers it.
TEST_F(InputTest, CallersCtrlKIsAnsweredAtOnceAndTheNextKeyKept) {
  // Opens a second line in place of the fixture's, this time with the ring driver, and `caller`
  // has to follow it to the new FakeLine for type() to reach the door.
  auto fake = std::make_unique<testlib::FakeLine>();
  caller = fake.get();
  terminal::SerialConfig cfg;
  cfg.comm_port = 1;
  cfg.bios_driver = false;
  ASSERT_TRUE(terminal::com_open_line(std::move(fake), cfg));
  int waits = 0;
  // The callback returns how many milliseconds of the wait went by. The first wait is broken off
  // after 300 ms by the Ctrl-K; a later one would run its full length, and the count of waits
  // shows that none was needed.
  clock_.on_wait_input = [&](int ms) {
    if (waits++ > 0) return ms;
    type("\x0b");
    return 300;
  };
  const std::int64_t start = clock_.elapsed_ms();
  EXPECT_EQ(terminal::get_key(), terminal::KEY_CTRL_K);
  EXPECT_EQ(clock_.elapsed_ms() - start, 300);
  EXPECT_EQ(waits, 1);
  clock_.on_wait_input = nullptr;

  clock_.advance_ms(55);
  type("b");
  // The order matters: b must already be in the ring when flush_io runs. It survives because the
  // rings were emptied when the Ctrl-K arrived, so that flush has already been done.
  terminal::com_service();  // output or a carrier test reads the line meanwhile
  terminal::flush_io();     // what line input answers Ctrl-K with
  EXPECT_EQ(more_state().line_count, 9000);
  more_state().line_count = 1;  // the prompt redrawn
  EXPECT_EQ(terminal::get_key(), 'b');

  // A Ctrl-K that line input reads as a key (a sysop window, the local
  // keyboard) still empties the rings.
  type("c");
  terminal::com_service();
  terminal::flush_io();
  // No Ctrl-K arrived on the line this time, so flush_io does its ordinary work and the c is lost.
  EXPECT_EQ(terminal::com_rx_count(), 0);
}

TEST_F(InputTest, LongLineStaysWithinItsLimit) {
  type(std::string(10000, 'z') + "\r");
  support::Str255 text;
  // Of the 10,000 keys 255 fit; the remaining 9,745 are refused one by one and the Enter at the
  // end still finishes the input.
  terminal::input_text(text, 255);
  EXPECT_EQ(text.size(), 255u) << screen;
  // Typing faster than the door reads must not lose keys the line still holds.
  EXPECT_EQ(terminal::serial_state().bytes_dropped, 0);
}

TEST_F(InputTest, CarrierLossEndsInputWithTheLeaveText) {
  type("ab");
  // The first idle comes once ab has been read, so the carrier drops in the middle of an edit.
  clock_.on_idle = [this](int) { caller->carrier_on = false; };
  support::Str255 text;
  terminal::input_text(text, 20);
  // The typed ab is replaced by the single byte 0xE3, by which callers of line input recognise a
  // lost carrier.
  EXPECT_EQ(text, "\xE3");
  EXPECT_TRUE(support::session_state().session_ending);
  EXPECT_NE(screen.find("Carrier Lost ..."), std::string::npos);
  EXPECT_EQ(terminal::get_key(), terminal::KEY_CARRIER_LOST);
}

TEST_F(InputTest, YesNoAnswersAndDefaults) {
  struct Case { std::string typed; int def; char answer; };
  // Enter gives the default, and otherwise the first letter decides, so quit answers Q. An x is
  // not usable and the question is asked again, which is why that case types a second answer.
  const std::vector<Case> cases = {
      {"\r", 0, 'N'}, {"\r", 1, 'Y'}, {"y\r", 0, 'Y'}, {"quit\r", 1, 'Q'}, {"x\rn\r", 1, 'N'},
  };
  for (const auto& c : cases) {
    line.clear();
    type(c.typed);
    EXPECT_EQ(terminal::ask_yes_no("Save?", c.def), c.answer) << c.typed;
  }
  EXPECT_NE(line.find("Save? (Enter)=yes? "), std::string::npos) << line;
  EXPECT_FALSE(support::session_state().session_ending);
}

TEST_F(InputTest, YesNoEndsOnlyAfterTenUnusableAnswers) {
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "x\r";
  type(nine + "y\r");
  // A count left over from elsewhere must neither shorten the ten tries of this question nor be
  // changed by it.
  input_state().input_errors = 3;
  EXPECT_EQ(terminal::ask_yes_no("Save?", 0), 'Y');
  EXPECT_FALSE(support::session_state().session_ending);
  EXPECT_EQ(input_state().input_errors, 3);  // the question's own count is put back

  // The tenth unusable answer ends the session, so the y after it is too late to count.
  type(nine + "x\ry\r");
  // The answer is a plain char, so the constant is cast to it; a value above 0x7F would otherwise
  // compare unequal where char is signed.
  EXPECT_EQ(terminal::ask_yes_no("Save?", 0), static_cast<char>(terminal::KEY_CARRIER_LOST));
  EXPECT_TRUE(support::session_state().session_ending);
  EXPECT_NE(screen.find("Excessive Input Errors!"), std::string::npos);
}

TEST_F(InputTest, AskFlagSetsAndClearsTheBit) {
  std::uint8_t flags = 0x01;
  type("y\r");
  terminal::ask_flag("Echo?", flags, 0x04);
  EXPECT_EQ(flags, 0x05);
  // Enter stands for the bit's present state: 0x04 is set in 0x05, so the flags stay as they are.
  type("\r");  // default from the bit: yes
  terminal::ask_flag("Echo?", flags, 0x04);
  EXPECT_EQ(flags, 0x05);
  type("n\r");
  terminal::ask_flag("Echo?", flags, 0x01);
  EXPECT_EQ(flags, 0x04);
  // An answer that is neither yes nor no leaves the bit alone.
  type("q\r");
  terminal::ask_flag("Echo?", flags, 0x04);
  EXPECT_EQ(flags, 0x04);
}

TEST_F(InputTest, PromptTexts) {
  std::int16_t n = 12;
  type("\r");
  terminal::prompt_number("Number", n);
  EXPECT_EQ(n, 12);  // Enter keeps the default
  // A non-zero default is offered beside 0 for none. Once the number is 0 both mean the same, and
  // the prompt shortens to (Enter)=none.
  EXPECT_EQ(line, "Number (0)=none, (Enter)='12'? \r\n");
  line.clear();
  type("0\r");
  terminal::prompt_number("Number", n);
  EXPECT_EQ(n, 0);
  type("x\r");
  terminal::prompt_number("Number", n);
  EXPECT_EQ(n, 0);
  EXPECT_NE(line.find("Number (Enter)=none? "), std::string::npos);
  std::uint8_t small = 5;
  type("300\r");
  terminal::prompt_small_number("Lines", small);
  // Only the low byte is kept, so 300 becomes 44; the entry is neither refused nor limited to 255.
  EXPECT_EQ(small, 300 & 0xFF);
  line.clear();
  type("\r");
  terminal::prompt_optional("Subject", "[x] ");
  EXPECT_EQ(line, "Subject [x] (Enter)=none? \r\n");
}

TEST_F(InputTest, TypeaheadAndInputFileComeFirst) {
  type("L");
  // Added after the L was typed, yet read first: typeahead goes ahead of the line.
  terminal::add_typeahead('t');
  EXPECT_EQ(terminal::get_key(), 't');
  EXPECT_EQ(terminal::get_key(), 'L');
  EXPECT_TRUE(input_state().key_from_remote);

  for (int i = 0; i < 200; ++i) terminal::add_typeahead('k');
  // Typeahead holds 128 keys and what comes after that is dropped.
  EXPECT_EQ(input_state().typeahead.size(), 128u);
}

TEST_F(InputTest, LineByteE3IsNeverAKey) {
  // 0xE3 marks a lost carrier in input text, so the same byte arriving from the line is skipped
  // and cannot pass for one.
  type("\xE3" "a");
  EXPECT_EQ(terminal::get_key(), 'a');
}

TEST_F(InputTest, FlushIoEmptiesEverything) {
  type("abc");
  // Moves abc from the line into the receive ring, so that the flush has something to empty there.
  terminal::com_service();
  terminal::add_typeahead('x');
  input_state().cmd_line = "R;5";
  terminal::flush_io();
  EXPECT_EQ(input_state().typeahead, "");
  EXPECT_EQ(input_state().cmd_line, "");
  EXPECT_EQ(more_state().line_count, 9000);
  EXPECT_EQ(terminal::com_rx_count(), 0);
}

TEST_F(InputTest, KeyboardTimeoutBellsThenEnds) {
  hostfiles::system_config().kbd_timeout_minutes = 1;
  std::vector<int> bells;
  // Takes the place of the fixture's sink, so it also appends to `line` itself while noting the
  // second at which each bell is sent.
  terminal::set_serial_sink([&](std::string_view s) {
    if (s.find('\x07') != std::string_view::npos) bells.push_back(clock_seconds());
    line += s;
  });
  EXPECT_EQ(terminal::get_key(), terminal::KEY_CARRIER_LOST);
  // With a limit of 60 seconds, the last three bells come 30, 5 and 2 seconds before the end.
  EXPECT_EQ(bells, (std::vector<int>{2, 30, 55, 58}));
  EXPECT_EQ(clock_seconds(), 60);
  EXPECT_TRUE(support::session_state().session_ending);
  EXPECT_NE(screen.find("Keyboard Time Expired!"), std::string::npos);
}

TEST_F(InputTest, NoKeyboardTimeoutWhenZeroAndChatKeepsItAlive) {
  std::vector<int> statuses;
  terminal::input_hooks().draw_status = [&](int) { statuses.push_back(clock_seconds()); };
  // Ten minutes pass before the key is typed, and with no time limit set neither a bell nor the
  // end of the session may come first.
  clock_.on_idle = [this](int) {
    if (clock_seconds() >= 600) type("k");
  };
  EXPECT_EQ(terminal::get_key(), 'k');
  EXPECT_EQ(line.find('\x07'), std::string::npos);
  ASSERT_GE(statuses.size(), 4u);
  EXPECT_EQ(statuses[0], 2);

  hostfiles::system_config().kbd_timeout_minutes = 1;
  terminal::input_hooks().chat_active = [] { return true; };
  // The clock already stands at 600 seconds, so the wait lasts another 300, five times the limit;
  // the active chat keeps it from expiring.
  clock_.on_idle = [this](int) {
    if (clock_seconds() >= 900) type("c");
  };
  EXPECT_EQ(terminal::get_key(), 'c');
  EXPECT_FALSE(support::session_state().session_ending);
}

TEST_F(InputTest, TimedKeyWait) {
  EXPECT_EQ(terminal::get_key_timed(500), terminal::KEY_NONE);
  // The time-out runs on the fake clock, so the 500 ms show up as idle time and the test does not
  // really wait.
  EXPECT_GE(clock_.idled_ms(), 500);
  type("q");
  EXPECT_EQ(terminal::get_key_timed(500), 'q');
}

TEST_F(InputTest, CommandLetterAndInputErrors) {
  std::vector<int> draws;
  terminal::input_hooks().draw_status = [&](int view) { draws.push_back(view); };
  EXPECT_TRUE(terminal::command_allowed('C'));
  EXPECT_EQ(input_state().command_letter, 'C');
  terminal::set_command_letter('C');
  // command_allowed has already set the letter and drawn the status; setting the same letter again
  // draws nothing.
  EXPECT_EQ(draws.size(), 1u);

  terminal::count_input_error(3);
  terminal::count_input_error(3);
  // A 0 clears the count. The calls therefore count 1, 2, 0, 1, 2, 3, and only the last one
  // reaches the limit of 3 and ends the session.
  terminal::count_input_error(0);
  terminal::count_input_error(3);
  EXPECT_FALSE(support::session_state().session_ending);
  terminal::count_input_error(3);
  terminal::count_input_error(3);
  EXPECT_TRUE(support::session_state().session_ending);
}

}  // namespace
