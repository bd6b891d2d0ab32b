// The save's place in the base: its number, its index position, its first
// record, the index entries it must not trust and a dead save's leftovers.
#include "msgbase/save_point.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "msgbase/reader.h"
#include "support/bfile.h"
#include "support/files.h"

namespace msgbase {

namespace {

constexpr std::uint32_t kMaxIndexEntries = 0x10000;  // 16-bit positions
// A dead save leaves at most one message: its header and the largest text.
constexpr std::uint32_t kMostRecordsOfOneSave = 1 + kMaxTextBlocks;

// The whole index (up to the last position a 16-bit number reaches), read
// past its buffer in one go; false when the read failed.
bool read_index(MsgReader& r, std::vector<std::int32_t>& entries) {
  support::BufferedFile& f = r.index_file;
  entries.clear();
  std::uint32_t count = std::min(whole_records(f), kMaxIndexEntries);
  if (count == 0) return true;
  std::vector<std::uint8_t> bytes(std::size_t{count} * 4);
  support::file_seek(f.handle, 0, support::kSeekStart);
  int got = support::file_read(f.handle, bytes.data(), static_cast<int>(bytes.size()));
  support::bfile_flush(f);  // the file position back where the buffer expects it
  if (got < 0) return false;
  entries.resize(static_cast<std::size_t>(got) / 4);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = mbf4_get(bytes.data() + 4 * i);
  return true;
}

// The record an entry names; false for 0 (no message) and for records the
// file or a 16-bit record number cannot hold, and for the base header.
bool entry_record(std::int32_t entry, std::uint32_t records, std::uint32_t& record) {
  if (entry == 0) return false;
  std::int64_t rec = std::llabs(std::int64_t{entry}) - 1;
  if (rec < 1 || rec >= records || rec >= kNoRecord) return false;
  record = static_cast<std::uint32_t>(rec);
  return true;
}

// The end of the message of `number` whose header is at `record`, when the
// header carries that number and the whole message lies in the file; 0
// otherwise.
std::uint32_t message_end(std::uint32_t record, std::int64_t number, std::uint32_t records) {
  MsgReader& r = msg_reader();
  MsgHeader h;
  support::bfile_seek(r.msg_file, static_cast<std::uint16_t>(record));
  support::bfile_read(r.msg_file, h.bytes.data());
  if (support::bfile_status() || h.number() != number) return 0;
  std::uint32_t end = record + 1 + static_cast<std::uint32_t>(text_blocks_for(h.block_count()));
  return end <= records ? end : 0;
}

// A whole message header found past the indexed messages: its record and
// the end of its message.
struct TailHeader {
  std::uint32_t record = 0, end = 0;
};

struct IndexCheck {
  std::vector<std::int32_t> entries;
  std::vector<std::uint32_t> damaged;   // blanked
  std::vector<std::uint32_t> repaired;  // pointed at the header of their number
  std::map<std::int64_t, TailHeader> tail;
  bool tail_walked = false;
  std::int64_t low = 0;
  std::uint32_t indexed_end = 1;
  void blank(std::uint32_t pos) {
    entries[pos] = 0;
    damaged.push_back(pos);
  }
  // A damaged entry whose message lies whole past the indexed ones is
  // pointed at it; otherwise it is blanked.  True when it was pointed.
  bool mend(std::uint32_t pos) {
    auto it = tail.find(low + pos);
    if (it == tail.end()) {
      blank(pos);
      return false;
    }
    entries[pos] = static_cast<std::int32_t>(it->second.record + 1);
    repaired.push_back(pos);
    indexed_end = std::max(indexed_end, it->second.end);
    tail.erase(it);
    return true;
  }
  std::int32_t at(std::int64_t pos) const {
    return pos >= 0 && pos < static_cast<std::int64_t>(entries.size()) ? entries[static_cast<std::size_t>(pos)] : 0;
  }
};

// The end of the indexed messages: the end of the message at the highest
// record an entry names, once the entries that name no record of the file,
// and those above it that name no header of their number, are blanked.
std::uint32_t end_of_indexed(IndexCheck& ix, std::int64_t low, std::uint32_t records) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> named;  // record, position
  for (std::uint32_t pos = 0; pos < ix.entries.size(); ++pos) {
    std::uint32_t record = 0;
    if (entry_record(ix.entries[pos], records, record))
      named.push_back({record, pos});
    else if (ix.entries[pos] != 0)
      ix.blank(pos);
  }
  std::sort(named.begin(), named.end(), std::greater<>());
  for (auto [record, pos] : named) {
    if (std::uint32_t end = message_end(record, low + pos, records)) return end;
    ix.blank(pos);
  }
  return 1;  // nothing indexed: the base header alone
}

// The whole active headers along the chain from the end of the indexed
// messages, where a message whose index entry was damaged (the last one
// saved, say) still lies: a bounded walk, so that a base with a ruined
// index is not read header by header under the lock.
constexpr int kMostTailHeaders = 64;
void find_tail(IndexCheck& ix, std::uint32_t records) {
  if (ix.tail_walked) return;
  ix.tail_walked = true;
  MsgReader& r = msg_reader();
  std::uint32_t at = ix.indexed_end;
  for (int n = 0; n < kMostTailHeaders && at < records; ++n) {
    MsgHeader h;
    support::bfile_seek(r.msg_file, static_cast<std::uint16_t>(at));
    support::bfile_read(r.msg_file, h.bytes.data());
    const std::uint8_t flag = h.u8(MsgHeader::kActive);
    if (support::bfile_status() || (flag != kActiveFlag && flag != kKilledFlag)) return;
    const std::uint32_t end = at + 1 + static_cast<std::uint32_t>(text_blocks_for(h.block_count()));
    if (end > records) return;
    std::int32_t number = 0;
    if (flag == kActiveFlag && mbf4_message_number(h.at(MsgHeader::kNumber), number) && number > 0)
      ix.tail[number] = TailHeader{at, end};  // the later of two, as the later save wrote it
    at = end;
  }
}

}  // namespace

SavePointResult find_save_point(const MsgBaseHeader& base, bool taken_over, unsigned records_needed, SavePoint& out) {
  MsgReader& r = msg_reader();
  out = SavePoint{};
  std::int32_t high = 0, low = 0;
  if (!mbf4_message_number(base.at(MsgBaseHeader::kHigh), high) ||
      !mbf4_message_number(base.at(MsgBaseHeader::kLow), low) || std::int64_t{low} > std::int64_t{high} + 1)
    return SavePointResult::kNeedsRenumbering;
  // An empty base (low 0) starts its index at the new number.
  const std::int64_t first_low = low == 0 ? std::int64_t{high} + 1 : low;

  IndexCheck ix;
  ix.low = first_low;
  if (!read_index(r, ix.entries)) return SavePointResult::kReadFailed;
  out.index_entries = static_cast<std::uint32_t>(ix.entries.size());
  std::uint32_t records = whole_records(r.msg_file);
  if (records == 0) records = 1;  // record 0 is the base header
  out.file_records = records;
  const std::vector<std::int32_t> found = ix.entries;
  ix.indexed_end = end_of_indexed(ix, first_low, records);

  // An entry found damaged whose message is whole past the indexed ones is
  // pointed at it again rather than blanked.
  if (!ix.damaged.empty()) {
    find_tail(ix, records);
    std::vector<std::uint32_t> damaged;
    damaged.swap(ix.damaged);
    for (std::uint32_t pos : damaged) ix.mend(pos);
  }

  // A holder that died before its index entry left its number without one.
  // Whether the high number has a message is taken from its entry once that
  // is checked too.
  if (high >= first_low) {
    const std::int64_t pos = high - first_low;
    std::uint32_t record = 0;
    if (ix.at(pos) != 0 && (!entry_record(ix.at(pos), records, record) || message_end(record, high, records) == 0)) {
      find_tail(ix, records);
      ix.mend(static_cast<std::uint32_t>(pos));
    }
  }
  out.dead_number = taken_over && high >= first_low && ix.at(high - first_low) == 0;

  // Past an index entry that already names a whole message of the number
  // (a base header whose high number fell behind); an entry there that
  // names anything else is damage.
  std::int64_t number = std::int64_t{high} + 1;
  for (std::int64_t pos = number - first_low; ix.at(pos) != 0; ++pos, ++number) {
    std::uint32_t record = 0;
    if (!entry_record(ix.at(pos), records, record) || message_end(record, number, records) == 0) {
      find_tail(ix, records);
      if (!ix.mend(static_cast<std::uint32_t>(pos))) break;
    }
  }
  // What a dead holder wrote lies past the last indexed message: cut off.
  if (taken_over && records > ix.indexed_end && records - ix.indexed_end <= kMostRecordsOfOneSave)
    records = ix.indexed_end;
  out.records = records;

  // A blanked entry that named a live message of a number given out took
  // it out of the active count (a dead save's number leaves it already).
  for (std::uint32_t pos : ix.damaged) {
    const bool dead_saves = out.dead_number && pos == high - first_low;
    if (found[pos] > 0 && first_low + pos <= high && !dead_saves) ++out.lost_live;
  }
  std::sort(ix.damaged.begin(), ix.damaged.end());
  std::sort(ix.repaired.begin(), ix.repaired.end());
  out.damaged = ix.damaged;
  out.repaired = ix.repaired;
  if (!out.damaged.empty() || !out.repaired.empty()) {
    const std::uint32_t first = std::min(out.damaged.empty() ? ~0u : out.damaged.front(),
                                         out.repaired.empty() ? ~0u : out.repaired.front());
    const std::uint32_t last = std::max(out.damaged.empty() ? 0u : out.damaged.back(),
                                        out.repaired.empty() ? 0u : out.repaired.back());
    out.mended_from = first;
    for (std::uint32_t pos = first; pos <= last; ++pos) {
      std::uint8_t e[4];
      mbf4_put(e, ix.entries[pos]);
      out.mended_run.insert(out.mended_run.end(), e, e + 4);
    }
  }

  if (number > kMaxMessageNumber) return SavePointResult::kNeedsRenumbering;
  out.number = static_cast<std::int32_t>(number);
  out.low = static_cast<std::int32_t>(first_low);
  out.position = static_cast<std::uint32_t>(number - first_low);
  if (out.position >= kMaxIndexEntries || std::uint64_t{records} + records_needed > kMaxRecords)
    return SavePointResult::kFull;
  return SavePointResult::kFound;
}

bool mend_before_save(const SavePoint& p) {
  MsgReader& r = msg_reader();
  bool ok = true;
  if (!p.mended_run.empty())
    ok = support::bfile_write_run(r.index_file, p.mended_from, p.mended_run.data(), p.mended_run.size() / 4);
  if (p.records < p.file_records) ok = support::bfile_truncate(r.msg_file, p.records) && ok;
  return ok;
}

}  // namespace msgbase
