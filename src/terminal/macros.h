// The token language of the door's texts: expansion of a text's tokens (the
// table of tokens is in tokens.h) and the number forms the values use.
#pragma once

#include <string>
#include <string_view>

#include "support/placeholders.h"
#include "support/shortstr.h"

namespace terminal {

// Expansion with the removal switch (expand_macros / remove_macros).
support::Str255 expand_tokens(std::string_view text, bool removal, const support::Placeholders& ph = {});

// Thousands separators: a "," every three digits from the right; a trailing
// "k" stays outside the grouping.
std::string with_commas(std::string_view digits);
std::string number_text(long long v);

}  // namespace terminal
