// Message base invariants, from the bytes, with the door's own record layouts.
#include "msgbase/check.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "msgbase/format.h"

namespace msgbase {

namespace {

// Checks a message file and its .NDX index against each other and reports the first broken rule.
// Both files are read whole into memory, and one that cannot be opened reads as empty. The walk
// over the index checks each used entry's header, text and record ownership while gathering
// totals, which are compared with the base header at the end.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::uint8_t* bytes_at(const std::string& s, std::size_t off) {
  return reinterpret_cast<const std::uint8_t*>(s.data()) + off;
}

}  // namespace

BaseCheck check_message_base(const std::string& msgs_path, BaseCheckOptions options) {
  BaseCheck c;
  // Returns the result as filled so far, so the header values and message count gathered before
  // the failure are kept beside the problem.
  auto fail = [&c](std::string why) {
    c.problem = std::move(why);
    return c;
  };
  const std::string file = slurp(msgs_path);
  const std::string ndx = slurp(msgs_path + ".NDX");
  if (file.size() < kBlockSize) return fail("no base header");
  MsgBaseHeader base;
  std::memcpy(base.bytes.data(), file.data(), kBlockSize);
  c.high = base.high();
  c.low = base.low();
  c.active_count = base.active_count();
  c.locked = base.locked();
  if (c.locked && !options.lock_may_be_held) return fail("lock field held");
  const std::int64_t low = base.low(), high = base.high();
  const std::size_t records = file.size() / kBlockSize;
  // For each record, the index position of the message that claimed it, or -1 while free; a second
  // claim means two messages overlap.
  std::vector<int> owner(records, -1);
  std::int64_t last = 0, live = 0, live_counted = 0;
  for (std::size_t pos = 0; pos + 4 <= ndx.size(); pos += 4) {
    const std::int32_t e = mbf4_get(bytes_at(ndx, pos));
    if (e == 0) continue;
    const std::int64_t number = low + static_cast<std::int64_t>(pos / 4);
    const std::string what = "entry for message " + std::to_string(number) + ": ";
    // Entries are 1-based and their sign is only a mark, so 5 and -5 both mean record 4. Widening
    // to 64 bits first keeps the most negative value from overflowing. Record 0 is the base
    // header, hence the lower limit of 1 below.
    const std::int64_t record = std::llabs(std::int64_t{e}) - 1;
    if (record < 1 || static_cast<std::size_t>(record) >= records) return fail(what + "header past the end of the file");
    MsgHeader h;
    std::memcpy(h.bytes.data(), file.data() + record * kBlockSize, kBlockSize);
    if (h.number() != number) return fail(what + "header holds number " + std::to_string(h.number()));
    const std::size_t blocks = static_cast<std::size_t>(text_blocks_for(h.block_count()));
    // A header at record 4 with 3 text blocks fills records 4 to 7, so the file needs at least 8.
    if (static_cast<std::size_t>(record) + 1 + blocks > records) return fail(what + "text runs past the end of the file");
    for (std::size_t r = static_cast<std::size_t>(record); r <= static_cast<std::size_t>(record) + blocks; ++r) {
      if (owner[r] >= 0) return fail(what + "record " + std::to_string(r) + " shared with another message");
      owner[r] = static_cast<int>(pos / 4);
    }
    std::string_view text(file.data() + (record + 1) * kBlockSize, blocks * kBlockSize);
    // Only text before the last line end is searched for NUL; what follows it, or text with no
    // line end, is not examined.
    std::size_t end = text.rfind(static_cast<char>(kLineEnd));
    if (end != std::string_view::npos && text.substr(0, end).find('\0') != std::string_view::npos)
      return fail(what + "NUL in the text");
    last = number;
    ++c.messages;
    // Negative entries and killed headers still count in messages and still own their records, but
    // are not live.
    if (e > 0 && !h.killed()) {
      ++live;
      if (number <= high) ++live_counted;
    }
  }
  // With a tail allowed, messages may lie above the high number but are left out of the live
  // total: high 10 and last 12 pass, and the active count must match the live messages up to 10.
  if (options.uncounted_tail) {
    if (last < high) return fail("high number " + std::to_string(high) + " above the last message " + std::to_string(last));
    live = live_counted;
  } else if (last != high && !(last == 0 && ndx.empty())) {
    return fail("high number " + std::to_string(high) + " but the last message is " + std::to_string(last));
  }
  if (base.active_count() != live)
    return fail("active count " + std::to_string(base.active_count()) + " but " + std::to_string(live) + " live messages");
  return c;
}

}  // namespace msgbase
