// The sysop's local console: the cell model the door's output is interpreted
// onto, drawn on the sysop's terminal (or passed straight through), the
// window and cursor operations, the local keyboard and the diagnostic channel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/curses.h"
#include "terminal/ansi.h"
#include "terminal/screen.h"

namespace terminal {

// What the environment asks for (PCB, OVCRT, KELCONSOLE, KELCOMM, a terminal present).
struct ConsoleChoice {
  bool direct_video = true;
  bool headless = false;
};
ConsoleChoice choose_console(const char* pcb, const char* ovcrt, const char* kelconsole,
                             const char* kelcomm, bool have_terminal);

// Starts the console from the environment and the terminal on standard input
// and output.  Run once at start-up; a second call does nothing.
void console_init();
// Starts the console on a given device (nullptr: headless), for tests and tools.
void console_init_with(std::unique_ptr<platform::ConsoleDevice> device, bool direct_video);
// Gives the terminal back exactly as found.  Idempotent, safe on the fatal road.
// With kKeepScreen the last screen is written out again after it, so a report
// stays readable when the door has ended.
inline constexpr bool kKeepScreen = true;
void console_shutdown(bool keep_screen = false);
// Around a shell or an external program.
void console_suspend();
void console_resume();
// Back to the state before console_init (no device, fresh model), for tests.
void reset_console_for_tests();
// From console_init on, through its shutdown: the file layer's reports go to
// the diagnostic channel (the wiring points them there).
bool console_started();

bool console_headless();
bool direct_video();
int status_top();

// The door's local output channel: ANSI interpreter -> model -> terminal.
void console_write(std::string_view bytes);

// Local keyboard: an extended key reads as 0, then its scan code.
bool local_key_waiting();
// How long a wait for keys may sleep before a key the console is still
// decoding (a lone ESC) must be looked at again; -1 when none is pending.
int local_key_wait_hint_ms();
std::uint8_t local_read_key();   // waits a bounded time; 0xFF when no key came

void set_window(int left, int top, int right, int bottom);
void full_window();      // rows 1 .. status_top+2
void scroll_window();    // rows 1 .. status_top
void goto_xy(int col, int row);
int where_x();
int where_y();
void clear_screen();
void clear_to_eol();
void hide_cursor();      // parks the terminal cursor below the status area
void colour_normal();    // white on black
void colour_reverse();   // black on white
void colour_blink();     // blinking black on white
void save_attribute();
void restore_attribute();
std::uint8_t text_attribute();
void set_text_attribute(std::uint8_t attr);

// Set whenever a sequence or goto_xy_marked positions the cursor.
bool screen_moved();
void clear_screen_moved();

// A line the sysop must see even without a screen (the usage text, the fatal
// report), written to the console by the caller: on a headless console it is
// also written to standard error, unless that is the caller's line.
void headless_report(std::string_view line);

// The diagnostic channel (heap and DOS error reports): the local screen, or
// the sink set here (the debug file while it is open; empty: the screen again).
void set_diagnostic_sink(std::function<void(std::string_view)> sink);
void diagnostic_line(std::string_view text);

// The model, for the status area's tests and for tools.
const Screen& console_screen();
const AnsiState& console_ansi();

}  // namespace terminal
