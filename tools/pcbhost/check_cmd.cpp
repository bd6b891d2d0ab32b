// `pcbhost check DIR [CONF]`: the consistency of a conference's message base,
// read byte for byte from the files (no reader state, no cache): the base
// header against the index, every index entry against the header it points
// at, every header in the file against the index, and the text blocks.
#include "check_cmd.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "layout.h"
#include "msgbase/format.h"

namespace pcbhost {

namespace L = layout;
using msgbase::kBlockSize;

namespace {

std::string slurp(const std::string& path, bool& ok) {
  std::ifstream f(path, std::ios::binary);
  ok = static_cast<bool>(f);
  return ok ? std::string(std::istreambuf_iterator<char>(f), {}) : std::string();
}

std::int32_t mbf_at(const std::string& s, std::size_t off) {
  return msgbase::mbf4_get(reinterpret_cast<const std::uint8_t*>(s.data() + off));
}

}  // namespace

BaseCheck check_message_base(const std::string& msgs_path) {
  BaseCheck c;
  auto problem = [&c](std::string text) { c.problems.push_back(std::move(text)); };
  bool ok_msgs = false, ok_ndx = false;
  std::string msgs = slurp(msgs_path, ok_msgs);
  std::string ndx = slurp(L::index_path(msgs_path), ok_ndx);
  if (!ok_msgs || !ok_ndx) {
    problem("cannot read " + msgs_path + (ok_msgs ? ".NDX" : ""));
    return c;
  }
  if (msgs.size() % kBlockSize) problem("message file ends inside a record");
  if (ndx.size() % 4) problem("index ends inside an entry");
  if (msgs.size() < kBlockSize) {
    if (!msgs.empty()) problem("no whole base header");
    return c;
  }
  const std::size_t records = msgs.size() / kBlockSize;
  c.high = mbf_at(msgs, msgbase::MsgBaseHeader::kHigh);
  c.low = mbf_at(msgs, msgbase::MsgBaseHeader::kLow);
  c.active_count = mbf_at(msgs, msgbase::MsgBaseHeader::kActiveCount);
  c.locked = static_cast<std::uint8_t>(msgs[msgbase::MsgBaseHeader::kLock]) > 0x20;
  if (c.locked) problem("base header is LOCKED");

  std::set<std::size_t> referenced;
  std::int32_t highest = 0, active = 0;
  for (std::size_t i = 0; i + 4 <= ndx.size(); i += 4) {
    std::int32_t v = mbf_at(ndx, i);
    if (v == 0) continue;
    std::int32_t number = c.low + static_cast<std::int32_t>(i / 4);
    std::size_t rec = static_cast<std::size_t>(v < 0 ? -static_cast<std::int64_t>(v) : v) - 1;
    std::string at = "index entry of #" + std::to_string(number);
    if (rec == 0 || rec >= records) {
      problem(at + " points at record " + std::to_string(rec) + ", outside the file");
      continue;
    }
    if (!referenced.insert(rec).second) problem(at + " shares record " + std::to_string(rec));
    const std::size_t off = rec * kBlockSize;
    std::int32_t in_header = mbf_at(msgs, off + msgbase::MsgHeader::kNumber);
    if (in_header != number)
      problem(at + " points at record " + std::to_string(rec) + ", the header of #" + std::to_string(in_header));
    std::uint8_t blocks = static_cast<std::uint8_t>(msgs[off + msgbase::MsgHeader::kBlocks]);
    if (blocks < 1 || rec + blocks > records) {
      problem("#" + std::to_string(number) + " claims " + std::to_string(blocks) + " blocks past the end of the file");
      continue;
    }
    std::uint8_t flag = static_cast<std::uint8_t>(msgs[off + msgbase::MsgHeader::kActive]);
    if (v > 0 && flag == msgbase::kActiveFlag) ++active;
    if (std::memchr(msgs.data() + off + kBlockSize, 0, (blocks - 1u) * kBlockSize))
      problem("#" + std::to_string(number) + " has a NUL in its text");
    if (number > highest) highest = number;
    ++c.messages;
  }
  if (c.messages && highest != c.high)
    problem("high number " + std::to_string(c.high) + ", highest indexed " + std::to_string(highest));
  if (active != c.active_count)
    problem("active count " + std::to_string(c.active_count) + ", active indexed " + std::to_string(active));

  // Every header the file holds, walked by block counts, is one the index names.
  for (std::size_t rec = 1; rec < records;) {
    const std::size_t off = rec * kBlockSize;
    std::uint8_t blocks = static_cast<std::uint8_t>(msgs[off + msgbase::MsgHeader::kBlocks]);
    if (!referenced.count(rec))
      problem("header at record " + std::to_string(rec) + " (#" +
              std::to_string(mbf_at(msgs, off + msgbase::MsgHeader::kNumber)) + ") is not in the index");
    if (blocks < 1) {
      problem("record " + std::to_string(rec) + " claims no blocks; walk stopped");
      break;
    }
    rec += blocks;
  }
  return c;
}

int cmd_check(const std::string& dir, int conf) {
  if (conf < 0 || conf >= L::kConferenceCount) {
    std::fprintf(stderr, "pcbhost: conference %d is not in the sample system (0-%d)\n", conf,
                 L::kConferenceCount - 1);
    return 2;
  }
  std::string path = L::host_path(dir, L::kConferences[conf].msgs);
  BaseCheck c = check_message_base(path);
  for (const std::string& p : c.problems) std::printf("%s: %s\n", path.c_str(), p.c_str());
  std::printf("%s: %d message%s indexed, high %d, low %d, active %d: %s\n", path.c_str(), c.messages,
              c.messages == 1 ? "" : "s", c.high, c.low, c.active_count,
              c.problems.empty() ? "consistent" : "DAMAGED");
  return c.problems.empty() ? 0 : 1;
}

}  // namespace pcbhost
