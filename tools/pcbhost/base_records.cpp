// A message laid out byte by byte in the host's format.
#include "base_records.h"

#include "msgbase/format.h"

namespace pcbhost {

// The file must be a whole number of blocks long, since the new record's place is worked out by
// division. A text that is too long returns false with err set, before file or index is touched.
bool append_message(std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& index, std::int32_t number,
                    const SampleMsg& m, std::string_view date, std::string_view time, std::string& err) {
  using msgbase::kBlockSize;
  using msgbase::MsgHeader;
  std::vector<std::uint8_t> text;
  for (const std::string& l : m.lines) {
    text.insert(text.end(), l.begin(), l.end());
    text.push_back(msgbase::kLineEnd);
  }
  while (text.size() % kBlockSize) text.push_back(' ');
  int blocks = static_cast<int>(text.size() / kBlockSize);
  if (blocks > msgbase::kMaxTextBlocks) {
    err = "message " + std::to_string(number) + " is too long";
    return false;
  }
  MsgHeader h;
  // Blanks first, so whatever is not set below reads as blank.
  h.fill(' ');
  h.set_u8(MsgHeader::kStatus, static_cast<std::uint8_t>(m.status));
  h.set_number(number);
  h.set_reference(0);
  // The header's own block is counted in: a text of 3 blocks stores 4.
  h.set_u8(MsgHeader::kBlocks, static_cast<std::uint8_t>(blocks + 1));
  h.set_field(MsgHeader::kDate, MsgHeader::kDateWidth, date);
  h.set_field(MsgHeader::kTime, MsgHeader::kTimeWidth, time);
  h.set_field(MsgHeader::kTo, MsgHeader::kNameWidth, m.to);
  msgbase::mbf4_put(h.at(MsgHeader::kReadDate), 0);
  h.set_field(MsgHeader::kFrom, MsgHeader::kNameWidth, m.from);
  h.set_field(MsgHeader::kSubject, MsgHeader::kNameWidth, m.subject);
  h.set_field(MsgHeader::kPassword, MsgHeader::kPasswordWidth, m.password);
  h.set_u8(MsgHeader::kActive, m.killed ? msgbase::kKilledFlag : msgbase::kActiveFlag);
  // Must be taken before the inserts, while the end of the file is still where the header will
  // start.
  std::int32_t record = static_cast<std::int32_t>(file.size() / kBlockSize);
  file.insert(file.end(), h.bytes.begin(), h.bytes.end());
  file.insert(file.end(), text.begin(), text.end());
  std::uint8_t entry[4];
  // Records count from 1 here so that the sign can mark a killed message even for the first:
  // record 0 gives 1 or -1.
  msgbase::mbf4_put(entry, m.killed ? -(record + 1) : record + 1);
  index.insert(index.end(), entry, entry + 4);
  return true;
}

}  // namespace pcbhost
