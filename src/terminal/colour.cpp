// The colour table, the host-board @X codes and the ANSI helpers.
#include <array>
#include <charconv>
#include <string>

#include "terminal/console.h"
#include "terminal/more.h"
#include "terminal/output.h"

namespace terminal {

namespace {


// Indexed by PC colour number, not ANSI order. Entry 7 is empty because the leading "0" that
// pcb_colour puts in front already gives normal white.
constexpr const char* kForeground[16] = {";30", ";34", ";32", ";36", ";31", ";35", ";33", "",
                                         ";1;30", ";1;34", ";1;32", ";1;36", ";1;31", ";1;35", ";1;33", ";1"};
// Entries 8 to 15 repeat the eight backgrounds with blink (5) added.
constexpr const char* kBackground[16] = {"", ";44", ";42", ";46", ";41", ";45", ";43", ";47",
                                         ";5", ";5;44", ";5;42", ";5;46", ";5;41", ";5;45", ";5;43", ";5;47"};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct ColourState {
  support::ShortStr<12> table[9] = {"0", "0;1;31", "0;1;32", "0;1;33", "0;1;34",
                                    "0;1;35", "0;1;36", "0;1;37", "0"};
  // The local screen's attribute as '@X00' last recorded it.
  std::uint8_t recorded_attribute = 0x07;
};
ColourState g_colour;

}  // namespace

void reset_colours_for_tests() {
  g_colour = ColourState{};
}

const support::ShortStr<12>& colour_table_entry(int number) { return g_colour.table[number >= 0 && number <= 8 ? number : 8]; }

void set_colour_zero(std::string_view attribute) {
  g_colour.table[0] = attribute;
  local_write(std::string("\x1b[") + std::string(g_colour.table[0].view()) + "m");
}

void set_default_colour(std::string_view intensity, std::string_view colour_text) {
  // Intensity "1" gets a reset in front: "1" with "33" becomes "0;1;33".
  support::ShortStr<30> e = intensity == "1" ? std::string_view("0;1") : intensity;
  e += ";";
  e += colour_text;
  set_colour_zero(e.view());
}

support::ShortStr<30> colour_code(std::string_view attribute) {
  auto& out = output_state();
  support::ShortStr<30> r;
  if (out.graphics && !out.capture_active) {
    r = "\x1b[";
    r += attribute;
    r += "m";
  }
  // Recorded even when empty, so current_colour is blank while graphics are off or a capture runs.
  out.current_colour = r;
  return r;
}

support::ShortStr<20> colour(int number) { return colour_code(colour_table_entry(number).view()); }

void default_colour() { emit(colour(0).view()); }

namespace {

// The attribute text of every @X code, made once: "0", its foreground, its background.
const support::ShortStr<24>& pcb_attribute(int background, int foreground) {
  static const auto table = [] {
    std::array<support::ShortStr<24>, 256> t;
    for (int b = 0; b < 16; ++b)
      for (int f = 0; f < 16; ++f) {
        support::ShortStr<24>& a = t[static_cast<std::size_t>(b * 16 + f)];
        a = "0";
        a += kForeground[f];
        a += kBackground[b];
      }
    return t;
  }();
  return table[static_cast<std::size_t>(background * 16 + foreground)];
}

}  // namespace

support::ShortStr<30> pcb_colour(std::string_view code) {
  if (code.size() < 4) return colour_code("0");
  int b = hex_digit(code[2]);
  int f = hex_digit(code[3]);
  if (b < 0 || f < 0) return colour_code("0");
  return colour_code(pcb_attribute(b, f).view());
}

bool is_pcb_colour(std::string_view code) {
  return code.size() == 4 && code[0] == '@' && code[1] == 'X' && hex_digit(code[2]) >= 0 && hex_digit(code[3]) >= 0;
}

support::ShortStr<30> at_x_sequence(std::string_view code) {
  if (code == "@X00") {
    g_colour.recorded_attribute = text_attribute();
    return {};
  }
  if (code != "@XFF") return pcb_colour(code);
  static const char hex[] = "0123456789ABCDEF";
  const char recorded[] = {'@', 'X', hex[(g_colour.recorded_attribute >> 4) & 0xF], hex[g_colour.recorded_attribute & 0xF]};
  return pcb_colour(std::string_view(recorded, 4));
}

void ansi_goto(int column, int row) {
  char buf[16] = "\x1b[";
  char* end = std::to_chars(buf + 2, buf + sizeof buf, row & 0xFF).ptr;
  *end++ = ';';
  end = std::to_chars(end, buf + sizeof buf, column & 0xFF).ptr;
  *end++ = 'f';
  emit(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

void ansi_cls() { emit("\x1b[2J"); }
void ansi_clreol() { emit("\x1b[K"); }

void show_field_guide(int indent, int width) {
  display_macros("$WHITE$");
  // A negative width would turn into a huge size_t, so it counts as 0.
  std::string dashes(static_cast<std::size_t>(width < 0 ? 0 : width), '-');
  // A negative indent means no indent and no parentheses.
  if (indent >= 0) {
    emit_spaces(indent);
    display("(" + dashes + ")");
  } else {
    display(dashes);
  }
  display_macros_line("$YELLOW$");
}

}  // namespace terminal
