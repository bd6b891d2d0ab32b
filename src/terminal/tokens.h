// The token table of the door's texts: every token's name in the order the
// expansion takes them, with what it stands for.  Values read from the host's
// files and the message base are registered by the layers that read those.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/placeholders.h"

namespace terminal {

// What a token stands for now; nullopt when the value is missing (the token
// then stays in the text).
using TokenValue = std::optional<std::string> (*)(const support::Placeholders& ph);

enum class TokenKind : unsigned char {
  value,       // replaced by its value
  action,      // replaced by its value, then acts (@CLS@, @WAIT@, ...)
  colour_code, // @X followed by two hexadecimal digits
  membership,  // $IFMEMBER- with a conference number
  marker,      // left for the display-file reader ($DISP-)
};

struct TokenRow {
  std::string_view name;
  TokenKind kind = TokenKind::value;
  TokenValue value = nullptr;   // value and action rows; empty until registered
  void (*act)() = nullptr;      // action rows: what the token does once replaced
  // A replacement starts the scan again from the first row, so that tokens
  // inside a value are expanded too ($5W$'s value never holds one).
  bool restarts = true;
  // Taken after all the others, once, never restarting: the placeholders'
  // texts and the $DISP- marker are shown as they are.
  bool last = false;
};

// The rows in the order the expansion takes them (at most kMaxTokenRows).
inline constexpr std::size_t kMaxTokenRows = 128;
std::span<const TokenRow> token_rows();
// The length of the longest token name.
std::size_t longest_token();
// The row whose name starts at text[at], if any (no name is the start of another).
const TokenRow* token_at(std::string_view text, std::size_t at);
// The value of the value token starting at text[at], cut to 128, with the
// length of its name; nullopt when none starts there or its value is missing.
std::optional<std::pair<std::size_t, std::string>> value_token_at(std::string_view text, std::size_t at,
                                                                  const support::Placeholders& ph = {});

// Fills the value of the value row of that name (false when there is none).
bool set_token_value(std::string_view name, TokenValue value);

// What the expansion asks of the layers above besides values (registered
// with them).
struct TokenSources {
  // $IFMEMBER-n: whether the caller is registered in conference n; nullopt
  // when the system has no conference n.
  std::optional<bool> (*member_of)(long conference) = nullptr;
  // The caller reads another language than the system's: with the debug copy
  // on, a text in braces (a translation line) is then left as it is.
  bool (*other_language)() = nullptr;
};
TokenSources& token_sources();

}  // namespace terminal
