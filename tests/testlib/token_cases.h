// Texts full of tokens, with the session values around them, for checking
// one token expansion against another: a case is run from a fresh door state
// and everything the expansion may touch is collected.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "support/placeholders.h"
#include "support/shortstr.h"

namespace testlib {

struct TokenCase {
  std::string text;
  std::string name;         // the caller's name: @USER@, $NAME$
  std::string board;        // @BOARDNAME@; empty: missing (the token stays)
  std::string sysop;        // $SYSOP$; empty: missing
  std::string text2, text3, text4;
  bool removal = false;
  bool graphics = true;
  bool capture = false;     // a capture runs: colours are empty, output goes to it
  std::uint8_t attribute = 0x07;  // the local screen's attribute
  std::uint8_t recorded = 0x07;   // the attribute '@X00' last recorded
  std::int16_t line_count = 0;
  std::uint8_t page_length = 23;
};

// What an expansion gave and did.
struct TokenOutcome {
  std::string text;
  std::string screen;          // what reached the local screen meanwhile (@BEEP@, @WAIT@)
  std::string captured;        // what reached the capture file
  std::string current_colour;
  std::string recorded;        // the attribute '@X00' recorded, as '@XFF' shows it
  std::string keys_left;       // the answers to @WAIT@ not taken
  int line_count = 0;
  bool operator==(const TokenOutcome&) const = default;
};

using Expansion = support::Str255 (*)(std::string_view text, bool removal, const support::Placeholders& ph);

TokenOutcome run_token_case(const TokenCase& c, Expansion expand);
// A case drawn from token names, pieces of them, @X codes, $IFMEMBER- forms
// and stray "$", "@" and digits, in the text and in the values alike.
TokenCase random_token_case(std::mt19937& rng);
// A case from a fuzzer's input: the text, then the values and switches.
TokenCase token_case_from(std::span<const std::string_view> pieces);
std::string describe(const TokenCase& c);
std::string describe(const TokenOutcome& o);

}  // namespace testlib
