// The token language of the door's texts: the token table in its scan order
// and the values behind each token.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/placeholders.h"
#include "support/shortstr.h"

namespace terminal {

inline constexpr int kTokenCount = 71;
// Token number n (0 .. 70) as written in texts.
std::string_view token_name(int n);

// The value a replace token stands for now (cut to 128 by the caller);
// nullopt when the value is missing (the token then stays in the text) or
// when n is not a plain replace token.
std::optional<std::string> token_value(int n, const support::Placeholders& ph = {});

// Expansion with the removal switch (expand_macros / remove_macros).
support::Str255 expand_tokens(std::string_view text, bool removal, const support::Placeholders& ph = {});

// Thousands separators: a "," every three digits from the right; a trailing
// "k" stays outside the grouping.
std::string with_commas(std::string_view digits);
std::string number_text(long long v);

}  // namespace terminal
