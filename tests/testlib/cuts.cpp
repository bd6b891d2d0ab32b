// Damaged copies of host files.
#include "testlib/cuts.h"

#include "testlib/door_run.h"

#include <fstream>
#include <iterator>

namespace testlib {

namespace {

// The explicit length keeps the bytes from the first NUL on, where a plain C string would end. The
// literal is split so that the 9 isn't read as part of the hex escape.
constexpr std::string_view kGarbage{"\x00\xFF\x1A\r\n\xE3" "9-1\xB0zZ\x00\x1B[\x80", 16};

}  // namespace

// Ten bytes in records of 4 give 0, 4 and 8. The size must be above zero or the loop never
// advances.
std::vector<std::size_t> record_starts(std::string_view whole, std::size_t record_size) {
  std::vector<std::size_t> out;
  for (std::size_t at = 0; at < whole.size(); at += record_size) out.push_back(at);
  return out;
}

std::vector<std::size_t> line_starts(std::string_view whole) {
  // Offset 0 counts as a line start even in an empty file.
  std::vector<std::size_t> out{0};
  // Stopping one byte early keeps a final newline from adding a start at the end: "a\nb\n" gives 0
  // and 2.
  for (std::size_t i = 0; i + 1 < whole.size(); ++i)
    if (whole[i] == '\n') out.push_back(i + 1);
  return out;
}

std::vector<Damaged> damaged_forms(std::string_view whole, const std::vector<std::size_t>& boundaries) {
  std::vector<Damaged> out;
  for (std::size_t n = 0; n <= whole.size(); ++n) out.push_back({"cut at " + std::to_string(n), std::string(whole.substr(0, n))});
  for (std::size_t at : boundaries) {
    std::string b(whole);
    // Near the end fewer bytes are replaced than inserted, so the copy grows: 20 bytes with
    // garbage at 10 become 26. A boundary may not lie past the end.
    b.replace(at, std::min(kGarbage.size(), b.size() - at), kGarbage);
    out.push_back({"garbage at " + std::to_string(at), b});
  }
  return out;
}

std::vector<std::string> seed_files(std::string_view target, std::string_view name, std::size_t pieces) {
  std::ifstream f(std::string(VARDELO_SOURCE_DIR) + "/fuzz/corpus/" + std::string(target) + "/" + std::string(name),
                  std::ios::binary);
  std::string in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  // The pieces are views into `in`, so they are copied into strings before it goes away. A seed
  // that can't be opened gives empty pieces.
  for (std::string_view piece : split_input(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), pieces))
    out.emplace_back(piece);
  return out;
}

}  // namespace testlib
