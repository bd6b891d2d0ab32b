// Token texts and the fresh state each runs in.
#include "testlib/token_cases.h"

#include <cstdio>

#include "hostfiles/conferences.h"
#include "hostfiles/extuser.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "support/mbf.h"
#include "support/session_state.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/tokens.h"
#include "testlib/door_state.h"
#include "testlib/fake_clock.h"

namespace testlib {

namespace {

// Runs one token expansion in a controlled door state and gathers its result and side effects in a
// TokenOutcome, so that two expansions can be compared with ==. Cases come from a random generator
// or from a fuzzer's pieces, and both routes fill the same TokenCase. run_token_case() resets the
// global door state first, then applies the case, calls the expansion and reads the state back, so
// runs must not overlap. The describe() functions turn a case and an outcome into printable text
// for failure messages.
constexpr int kWaitAnswers = 40;  // more than the @WAIT@ acts a text can have

// The backslash is escaped as well, so a real one cannot be mistaken for the start of an escape:
// ESC [ shows as \x1B[.
std::string visible(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

// A piece of a token text: mostly whole names, else their beginnings and
// ends, codes and the characters tokens are made of.
std::string piece(std::mt19937& rng) {
  auto rows = terminal::token_rows();
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string_view name = rows[static_cast<std::size_t>(pick(static_cast<int>(rows.size())))].name;
  static constexpr std::string_view kHex = "0123456789ABCDEFaf@$X";
  static constexpr std::string_view kChars = "$@X-{}1 09aZ\x1b";
  static constexpr std::string_view kCodes[] = {"@X00", "@XFF", "@X1F", "@X07"};
  // Four draws in eleven give a whole name; 8 and 9 fall to the default, a single character.
  // Prefixes and suffixes hold at least one character, which needs table names that are not empty.
  switch (pick(11)) {
    case 0: case 1: case 2: case 3: return std::string(name);
    case 10: return std::string(kCodes[static_cast<std::size_t>(pick(4))]);
    case 4: return std::string(name.substr(0, 1 + static_cast<std::size_t>(pick(static_cast<int>(name.size())))));
    case 5: return std::string(name.substr(static_cast<std::size_t>(pick(static_cast<int>(name.size())))));
    case 6: {
      std::string code = "@X";
      // Starting at 0, 1 or 2 gives two, one or no digits, and kHex also holds characters that are
      // not valid digits, so broken codes come up too.
      for (int i = pick(3); i < 2; ++i) code += kHex[static_cast<std::size_t>(pick(static_cast<int>(kHex.size())))];
      return code;
    }
    case 7: {
      std::string m = "$IFMEMBER-";
      // Up to three digits, possibly none, and in one case of three nothing after them, to try
      // numbers that end with the piece.
      for (int i = pick(4); i > 0; --i) m += static_cast<char>('0' + pick(10));
      if (pick(3) != 0) m += kChars[static_cast<std::size_t>(pick(static_cast<int>(kChars.size())))];
      return m;
    }
    default: return std::string(1, kChars[static_cast<std::size_t>(pick(static_cast<int>(kChars.size())))]);
  }
}

std::string pieces(std::mt19937& rng, int most) {
  std::string s;
  for (int n = static_cast<int>(rng() % static_cast<unsigned>(most + 1)); n > 0; --n) s += piece(rng);
  return s;
}

}  // namespace

TokenOutcome run_token_case(const TokenCase& c, Expansion expand) {
  static FakeClock clock;
  fresh_door_state(clock);
  TokenOutcome o;
  // The sink and capture_write below hold references to the local `o`, so both must be cleared
  // before this function returns.
  terminal::set_local_screen_sink([&](std::string_view s) { o.screen += s; });
  auto& cu = hostfiles::current_user();
  cu.full_name = c.name;
  cu.record.set_u8(hostfiles::user::page_length, c.page_length);
  auto& cfg = hostfiles::system_config();
  cfg.board_name = c.board;
  cfg.sysop_name = c.sysop;
  cfg.node_number = "3";
  // Conferences 1 and 4 carry the flag, the others up to 5 do not, and larger numbers lie above
  // the highest, so $IFMEMBER- can meet each situation.
  hostfiles::conference_state().highest = 5;
  auto& caller = hostfiles::extuser_state().caller;
  caller.allocate(10);
  caller.set_flags(1, 0x80);
  caller.set_flags(4, 0x80);
  auto& out = terminal::output_state();
  out.graphics = c.graphics;
  out.capture_active = c.capture;
  out.capture_write = [&](std::string_view s) {
    o.captured += s;
    return true;
  };
  terminal::more_state().line_count = c.line_count;
  // '@X00' records the attribute in force, so c.recorded is set first, recorded, and only then
  // replaced by c.attribute. The two can therefore differ when the expansion starts.
  terminal::set_text_attribute(c.recorded);
  terminal::at_x_sequence("@X00");
  terminal::set_text_attribute(c.attribute);
  // Answers are queued beforehand so that a wait does not hang the test; a run that takes two of
  // them leaves 38 in keys_left.
  for (int i = 0; i < kWaitAnswers; ++i) terminal::add_typeahead('\r');

  support::Placeholders ph{.text2 = c.text2, .text3 = c.text3, .text4 = c.text4,
                           .word5 = 12345, .word6 = 7, .long7 = -1234567};
  support::long_to_mbf(65536, ph.single8);
  o.text = expand(c.text, c.removal, ph).str();

  // These are read before the '@XFF' probe below, which could itself change them.
  o.current_colour = out.current_colour.str();
  o.line_count = terminal::more_state().line_count;
  o.keys_left = terminal::input_state().typeahead.str();
  // Colours come out empty during a capture, so it is switched off and graphics on before '@XFF'
  // is asked for the recorded attribute.
  out.capture_active = false;
  out.graphics = true;
  o.recorded = terminal::at_x_sequence("@XFF").str();
  terminal::set_local_screen_sink({});
  out.capture_write = {};
  return o;
}

// The draws happen in a fixed order, so a seed repeats its case; adding or moving a draw changes
// every value after it.
TokenCase random_token_case(std::mt19937& rng) {
  TokenCase c;
  // Some texts start near the 255-character cut, where codes and values fall off the end.
  c.text = rng() % 6 == 0 ? std::string(150 + rng() % 100, '.') : std::string();
  c.text += pieces(rng, 24);
  c.name = pieces(rng, 3);
  // An empty board means a missing value, and pieces() may return "", so the "B" keeps a present
  // value from looking missing.
  c.board = rng() % 4 == 0 ? "" : "B" + pieces(rng, rng() % 8 == 0 ? 40 : 3);
  c.sysop = rng() % 3 == 0 ? "" : "S" + pieces(rng, 2);
  c.text2 = pieces(rng, 2);
  c.text3 = pieces(rng, 2);
  c.text4 = pieces(rng, 2);
  c.removal = rng() % 5 == 0;
  c.graphics = rng() % 6 != 0;
  c.capture = rng() % 12 == 0;
  c.attribute = static_cast<std::uint8_t>(rng());
  c.recorded = static_cast<std::uint8_t>(rng());
  static constexpr std::int16_t kCounts[] = {0, 1, 5, 22, 999, 1500, 2000, 9000, -30000};
  c.line_count = kCounts[rng() % std::size(kCounts)];
  return c;
}

TokenCase token_case_from(std::span<const std::string_view> p) {
  TokenCase c;
  // Missing pieces read as empty and missing switch bytes as 0, so input of any length makes a
  // case.
  auto at = [&](std::size_t i) { return i < p.size() ? std::string(p[i]) : std::string(); };
  c.text = at(0);
  c.name = at(1);
  c.board = at(2);
  c.sysop = at(3);
  c.text3 = at(4);
  std::string sw = at(5);
  auto bit = [&](std::size_t i) { return i < sw.size() ? static_cast<unsigned char>(sw[i]) : 0u; };
  c.removal = bit(0) & 1;
  // The bit is inverted so that absent switches leave graphics on; in the same way the XOR below
  // turns an absent byte into 0x07.
  c.graphics = !(bit(0) & 2);
  c.capture = bit(0) & 4;
  c.attribute = static_cast<std::uint8_t>(bit(1));
  c.recorded = static_cast<std::uint8_t>(bit(2) ^ 0x07);
  // Low byte first, then narrowed to signed: D0 8A is 35536 and becomes -30000.
  c.line_count = static_cast<std::int16_t>(bit(3) | (bit(4) << 8));
  return c;
}

std::string describe(const TokenCase& c) {
  return "text \"" + visible(c.text) + "\" name \"" + visible(c.name) + "\" board \"" + visible(c.board) +
         "\" sysop \"" + visible(c.sysop) + "\" $2$ \"" + visible(c.text2) + "\" $3$ \"" + visible(c.text3) +
         "\" $4$ \"" + visible(c.text4) + "\"" + (c.removal ? " removal" : "") + (c.graphics ? "" : " no-graphics") +
         (c.capture ? " capture" : "") + " attr " + std::to_string(c.attribute) + " recorded " +
         std::to_string(c.recorded) + " line_count " + std::to_string(c.line_count);
}

// Unused keys appear as a count only.
std::string describe(const TokenOutcome& o) {
  return "text \"" + visible(o.text) + "\" screen \"" + visible(o.screen) + "\" captured \"" + visible(o.captured) +
         "\" colour \"" + visible(o.current_colour) + "\" recorded \"" + visible(o.recorded) + "\" keys left " +
         std::to_string(o.keys_left.size()) + " line_count " + std::to_string(o.line_count);
}

}  // namespace testlib
