// Command translation files: a small text file per prompt (KELXMORE for the
// More prompt, KELXENTR for the entry command prompt) maps a typed command
// word, for callers of at least a given level, to a replacement command line,
// a display file (DISP-) or an external program (EXEC-).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "support/shortstr.h"

namespace sysop {

inline constexpr std::size_t kTranslateLine = 128;

// One line of a translation file: leading blanks off, everything from the
// first ";" (and the blanks before it) off; then the level word, the word
// to translate and the replacement.  Nothing for a line without words.
struct Translation {
  std::int32_t level = 0;       // saturates, so 99999 is a level nobody has
  support::ShortStr<128> from;
  support::ShortStr<128> replacement;
};
std::optional<Translation> parse_translation_line(std::string_view line);

// Applies the prompt's translation file to the first word of cmd_line; the
// word (translated or not) goes back in front of cmd_line.  The file is
// name + the caller's language extension when that exists, else name.
void translate_command(std::string_view name);
// read_command_line (erase 0), then translate_command.
void read_and_translate(std::string_view name);

}  // namespace sysop
