// The output funnel: every text for the caller goes through emit, which feeds
// the serial port, the debug copy, the printer, the local screen or, while a
// capture runs, only the capture file.  Above it the line and macro forms.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/placeholders.h"
#include "support/shortstr.h"

namespace terminal {

using support::Str255;

struct OutputState {
  Str255 current_line;                  // text emitted since the last CR
  support::ShortStr<30> current_colour; // last sequence made by colour_code
  bool graphics = false;                // caller has ANSI
  bool capture_active = false;          // output goes only to the capture file
  bool printer_echo = false;            // every emitted text is also printed
  // Writes one text to the capture file; false when the write failed.  Set
  // by the capture owner around a capture.
  std::function<bool(std::string_view)> capture_write;
};
OutputState& output_state();
void reset_output_for_tests();

// Where emit's local-screen copy goes (the console by default; tests may
// collect it).  An empty function restores the console.
void set_local_screen_sink(std::function<void(std::string_view)> sink);
// Where the serial copy goes (com_write by default); an empty function restores it.
void set_serial_sink(std::function<void(std::string_view)> sink);
// The sysop key handler called by emit's keyboard poll for an extended key
// (its scan code follows in the console).  Empty: the key is read and dropped.
void set_sysop_key_handler(std::function<void()> handler);
// An extended local key was read (its scan code is next): the sysop key
// handler, or the scan code read and dropped when there is none.
void handle_sysop_key();

void emit(std::string_view s);
void emit_char(std::uint8_t c);
void beep();
void emit_spaces(int count);
void new_line();
void display(std::string_view s);
void display_line(std::string_view s);
// The macro forms take the values of the placeholder tokens the text holds.
void display_macros(std::string_view s, const support::Placeholders& ph = {});
void display_macros_line(std::string_view s, const support::Placeholders& ph = {});
// Writes straight to the local screen, bypassing every other channel (the
// fatal road's and the usage text's "standard output").
void local_write(std::string_view s);

// Token expansion (macros.cpp).
Str255 expand_macros(std::string_view s, const support::Placeholders& ph = {});
Str255 remove_macros(std::string_view s);

// Colours (colour.cpp).
support::ShortStr<30> colour_code(std::string_view attribute);
support::ShortStr<20> colour(int number);
void default_colour();
support::ShortStr<30> pcb_colour(std::string_view code);   // "@Xbf"
// "@X" and two upper-case hexadecimal digits.
bool is_pcb_colour(std::string_view code);
// What an @X code shows: pcb_colour, except that '@X00' records the local
// screen's attribute and gives nothing, and '@XFF' gives the one recorded.
support::ShortStr<30> at_x_sequence(std::string_view code);
// Colour 0 from the system configuration: intensity text (line 111, "1" is
// "0;1") ";" colour text (line 110), cut to 12; also sent to the local screen.
void set_default_colour(std::string_view intensity, std::string_view colour_text);
const support::ShortStr<12>& colour_table_entry(int number);
// Colour 0 set from an attribute text already built (cut to 12).
void set_colour_zero(std::string_view attribute);
void reset_colours_for_tests();
void ansi_goto(int column, int row);
void ansi_cls();
void ansi_clreol();
void show_field_guide(int indent, int width);

}  // namespace terminal
