// A message of pcbhost's own bases as the host's format lays it out: its
// header record and text blocks, and its index entry, for `pcbhost init`'s
// sample bases and for `pcbhost fill`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pcbhost {

struct SampleMsg {
  std::string to, from, subject;
  char status = ' ';
  std::string password;  // group password, upper case
  bool killed = false;
  std::vector<std::string> lines;
};

// Appends message `number`, written on `date` (MM-DD-YY) at `time` (HH:MM)
// (header and text blocks, 128 bytes each) to
// `file`, whose size is a whole number of records, and its index entry (the
// header's record + 1, negative when killed) to `index`.  False with err set
// when its text needs more blocks than a message may have.
bool append_message(std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& index, std::int32_t number,
                    const SampleMsg& m, std::string_view date, std::string_view time, std::string& err);

}  // namespace pcbhost
