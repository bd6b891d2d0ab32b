// Message base invariants, from the bytes, with the door's own record layouts:
// the index walked entry by entry, then the file header by header.
#include "msgbase/check.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "msgbase/format.h"
#include "platform/dos_names.h"
#include "platform/fs.h"

namespace msgbase {

namespace {

// Found without regard to case, as the door finds a base on a tree the host
// keeps in lower case.
// (Read with the platform's calls: the C++ file streams would bring the
// library's locale machinery into the door for this one reader.)
std::string slurp(const std::string& path) {
  platform::DosPath found = platform::dos_path(path);
  int err = 0;
  const int fd = platform::fs_open(found.error == 0 ? found.path : path, 0, err);
  std::string all;
  if (fd < 0) return all;
  char buf[16384];
  int n;
  while ((n = platform::fs_read(fd, buf, static_cast<int>(sizeof buf), err)) > 0) all.append(buf, static_cast<std::size_t>(n));
  platform::fs_close(fd);
  return all;
}

const std::uint8_t* bytes_at(const std::string& s, std::size_t off) {
  return reinterpret_cast<const std::uint8_t*>(s.data()) + off;
}

std::string num(std::int64_t n) { return std::to_string(n); }

struct Walk {
  const std::string& file;
  const std::string& ndx;
  std::size_t records;
  std::int64_t low, high;
  BaseCheck& c;
  void add(std::string why) {
    if (c.problems.empty()) c.problem = why;
    c.problems.push_back(std::move(why));
  }
  MsgHeader header(std::size_t record) const {
    MsgHeader h;
    std::memcpy(h.bytes.data(), file.data() + record * kBlockSize, kBlockSize);
    return h;
  }
  // The index entry of `number`; 0 when the index has none.
  std::int32_t entry_of(std::int64_t number) const {
    std::int64_t pos = number - low;
    if (pos < 0 || static_cast<std::uint64_t>(pos) * 4 + 4 > ndx.size()) return 0;
    return mbf4_get(bytes_at(ndx, static_cast<std::size_t>(pos) * 4));
  }
};

}  // namespace

BaseCheck check_message_base(const std::string& msgs_path, BaseCheckOptions options) {
  BaseCheck c;
  const std::string file = slurp(msgs_path);
  const std::string ndx = slurp(msgs_path + ".NDX");
  if (file.size() < kBlockSize) {
    c.problem = "no base header";
    c.problems.push_back(c.problem);
    return c;
  }
  MsgBaseHeader base;
  std::memcpy(base.bytes.data(), file.data(), kBlockSize);
  c.high = base.high();
  c.low = base.low();
  c.high_text = mbf4_text(base.at(MsgBaseHeader::kHigh));
  c.low_text = mbf4_text(base.at(MsgBaseHeader::kLow));
  c.active_count = base.active_count();
  c.locked = base.locked();
  Walk w{file, ndx, file.size() / kBlockSize, base.low(), base.high(), c};
  std::int32_t high = 0, low = 0;
  if (!mbf4_message_number(base.at(MsgBaseHeader::kHigh), high) || !mbf4_message_number(base.at(MsgBaseHeader::kLow), low))
    w.add("high or low number is no message number from 0 to " + num(kMaxMessageNumber));
  else if (std::int64_t{low} > std::int64_t{high} + 1)
    w.add("low number " + num(low) + " above high number " + num(high) + " + 1");
  if (c.locked && !options.lock_may_be_held) w.add("lock field held");

  // The index, entry by entry.
  std::vector<int> owner(w.records, -1);
  std::set<std::size_t> cut_short;  // headers whose text runs past the end, said once
  std::int64_t last = 0, live = 0, live_counted = 0;
  std::size_t indexed_end = 1;  // the end of the indexed message that ends last
  for (std::size_t pos = 0; pos + 4 <= ndx.size(); pos += 4) {
    const std::int32_t e = mbf4_get(bytes_at(ndx, pos));
    if (e == 0) continue;
    const std::int64_t number = w.low + static_cast<std::int64_t>(pos / 4);
    const std::string what = "entry for message " + num(number) + ": ";
    const std::int64_t record = std::llabs(std::int64_t{e}) - 1;
    if (record < 1 || static_cast<std::size_t>(record) >= w.records) {
      w.add(what + "header past the end of the file");
      continue;
    }
    const MsgHeader h = w.header(static_cast<std::size_t>(record));
    if (h.number() != number) {
      w.add(what + "header holds number " + num(h.number()));
      continue;
    }
    const std::size_t blocks = static_cast<std::size_t>(text_blocks_for(h.block_count()));
    if (static_cast<std::size_t>(record) + 1 + blocks > w.records) {
      w.add(what + "text runs past the end of the file");
      cut_short.insert(static_cast<std::size_t>(record));
      continue;
    }
    for (std::size_t r = static_cast<std::size_t>(record); r <= static_cast<std::size_t>(record) + blocks; ++r) {
      if (owner[r] >= 0) w.add(what + "record " + num(static_cast<std::int64_t>(r)) + " shared with another message");
      owner[r] = static_cast<int>(pos / 4);
    }
    std::string_view text(file.data() + (record + 1) * kBlockSize, blocks * kBlockSize);
    std::size_t end = text.rfind(static_cast<char>(kLineEnd));
    if (end != std::string_view::npos && text.substr(0, end).find('\0') != std::string_view::npos)
      w.add(what + "NUL in the text");
    last = number;
    indexed_end = std::max(indexed_end, static_cast<std::size_t>(record) + 1 + blocks);
    ++c.messages;
    if (e > 0 && !h.killed()) {
      ++live;
      if (number <= w.high) ++live_counted;
    }
  }

  // A save that died after taking its number may have left that number
  // without an index entry, counted, and its records (and those of a save
  // it took over from) past the last indexed message.
  const bool dead_number = options.lock_may_be_held && w.high >= 1 && w.entry_of(w.high) == 0;

  // The file, header after header.
  std::map<std::int64_t, std::size_t> active_at;  // number -> record of its active header
  for (std::size_t r = 1; r < w.records;) {
    const MsgHeader h = w.header(r);
    const std::uint8_t flag = h.u8(MsgHeader::kActive);
    if (flag != kActiveFlag && flag != kKilledFlag) {
      w.add("record " + num(static_cast<std::int64_t>(r)) + " is no message header (the chain of messages breaks there)");
      break;
    }
    ++c.headers;
    const std::int64_t n = h.number();
    const std::string what = "message " + num(n) + " at record " + num(static_cast<std::int64_t>(r)) + ": ";
    const std::size_t end = r + 1 + static_cast<std::size_t>(text_blocks_for(h.block_count()));
    const bool dead_save = options.lock_may_be_held && r >= indexed_end && n > last && n <= w.high;
    if (end > w.records && !cut_short.count(r) && !dead_save) w.add(what + "its blocks run past the end of the file");
    if (flag == kActiveFlag) {
      if (auto [it, fresh] = active_at.insert({n, r}); !fresh)
        w.add("message " + num(n) + " twice: active headers at records " + num(static_cast<std::int64_t>(it->second)) +
              " and " + num(static_cast<std::int64_t>(r)));
      const std::int32_t e = w.entry_of(n);
      if (std::llabs(std::int64_t{e}) - 1 != static_cast<std::int64_t>(r) && !dead_save)
        w.add(what + "active, but no index entry names it");
      if ((n < w.low || n > w.high) && !(options.uncounted_tail && n > w.high))
        w.add(what + "outside low .. high (" + num(w.low) + " .. " + num(w.high) + ")");
    }
    r = end;
  }

  if (options.uncounted_tail) {
    if (last < w.high && !dead_number) w.add("high number " + num(w.high) + " above the last message " + num(last));
    live = live_counted;
  } else if (last != w.high && !(last == 0 && ndx.empty()) && !(dead_number && last < w.high)) {
    w.add("high number " + num(w.high) + " but the last message is " + num(last));
  }
  if (base.active_count() != live + (dead_number ? 1 : 0))  // a dead save's number was counted when taken
    w.add("active count " + num(base.active_count()) + " but " + num(live) + " live messages");
  return c;
}

}  // namespace msgbase
