// Damaged copies of a host file, as a node killed while writing it or a disk
// error leaves them: the file cut at every length from 0 to its full size,
// and a block of garbage laid over each record boundary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace testlib {

struct Damaged {
  std::string what;   // "cut at 17", "garbage at 400"
  std::string bytes;
};

// The record boundaries of a file of fixed-size records (0, size, 2*size ...
// up to the end), or of a text file (the start of every line).
std::vector<std::size_t> record_starts(std::string_view whole, std::size_t record_size);
std::vector<std::size_t> line_starts(std::string_view whole);

// Every cut of `whole`, then `whole` with 16 bytes of garbage (NUL, 0xFF,
// Ctrl-Z, CR, LF, 0xE3, digits, letters) over each boundary.
std::vector<Damaged> damaged_forms(std::string_view whole, const std::vector<std::size_t>& boundaries);

// The pieces of a fuzz seed that holds several files (fuzz/corpus/TARGET/NAME).
std::vector<std::string> seed_files(std::string_view target, std::string_view name, std::size_t pieces);

}  // namespace testlib
