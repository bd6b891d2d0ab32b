// The values a text's placeholder tokens $2$ ... $8S$ stand for, handed over
// with the text that holds them: show_and_log("Minutes Used: $5W$", true,
// {.word5 = minutes}).  A text shown without them sees empty texts and zeros.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/mbf.h"

namespace support {

struct Placeholders {
  std::string_view text2 = {};  // $2$, as is (cut to 128)
  std::string_view text3 = {};  // $3$
  std::string_view text4 = {};  // $4$
  std::uint16_t word5 = 0;      // $5W$, with thousands separators
  std::uint16_t word6 = 0;      // $6W$
  std::int32_t long7 = 0;       // $7L$
  MbfSingle single8 = {};       // $8S$, its integer value
};

}  // namespace support
