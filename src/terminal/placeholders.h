// The placeholder values behind $2$ ... $8S$: set by whoever shows a message
// that uses them; they keep their values until changed.
#pragma once

#include <cstdint>

#include "support/shortstr.h"

namespace terminal {

struct Placeholders {
  support::ShortStr<128> ph_text2;   // $2$
  support::ShortStr<128> ph_text3;   // $3$
  support::ShortStr<128> ph_text4;   // $4$
  std::uint16_t ph_word5 = 0;        // $5W$
  std::uint16_t ph_word6 = 0;        // $6W$
  std::int32_t ph_long7 = 0;         // $7L$
  std::uint8_t ph_single8[4] = {};   // $8S$ (MbfSingle bytes)
};
Placeholders& placeholders();
void clear_placeholders();

}  // namespace terminal
