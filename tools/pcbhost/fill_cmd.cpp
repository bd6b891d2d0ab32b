// `pcbhost fill`: COUNT messages of one text block each appended to a base in
// one go, in the order a save writes (the messages past the old end, their
// index entries, then record 0 with the new high number and active count),
// so a base of tens of thousands of messages is built in a moment instead of
// one locked, synced save each.
#include "fill_cmd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base_records.h"
#include "conference_base.h"
#include "layout.h"
#include "msgbase/format.h"
#include "platform/dos_names.h"

namespace pcbhost {

namespace {

using msgbase::kBlockSize;

struct FillOptions {
  long count = 0;
  int conf = 0;
  std::string from = "SYSOP";
  std::string to = "ALL";
  bool is_private = false;
};

bool whole_number(const char* s, long low, long high, long& out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

bool parse(int argc, char** argv, int first, FillOptions& o, std::string& err) {
  if (first >= argc || !whole_number(argv[first], 1, msgbase::kMaxRecords, o.count)) {
    err = "fill needs a COUNT of messages from 1 to 65536";
    return false;
  }
  for (int i = first + 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--private") {
      o.is_private = true;
      continue;
    }
    if (i + 1 >= argc || (a != "--conf" && a != "--from" && a != "--to")) {
      err = "unknown fill option " + a;
      return false;
    }
    const char* v = argv[++i];
    long conf = 0;
    if (a == "--conf") {
      if (!whole_number(v, 0, 65535, conf)) {
        err = std::string(v) + " is not a conference number";
        return false;
      }
      o.conf = static_cast<int>(conf);
    } else if (std::strlen(v) == 0 || std::strlen(v) > msgbase::MsgHeader::kNameWidth) {
      err = a + " takes a name of 1 to 25 characters";
      return false;
    } else {
      (a == "--from" ? o.from : o.to) = v;
    }
  }
  return true;
}

bool read_whole(const std::string& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// `bytes` written at `offset` of the existing file `path`, flushed.
bool write_at(const std::string& path, std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!f) return false;
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
  f.flush();
  return static_cast<bool>(f);
}

int fail(const std::string& why) {
  std::fprintf(stderr, "pcbhost: %s\n", why.c_str());
  return 1;
}

}  // namespace

int cmd_fill(const char* dir, int argc, char** argv, int first) {
  FillOptions o;
  std::string err;
  if (!parse(argc, argv, first, o, err)) {
    std::fprintf(stderr, "pcbhost: %s\n", err.c_str());
    return 2;
  }
  ConferenceBase base;
  if (!find_conference_base(dir, o.conf, base)) return 2;
  const std::string& path = base.path;
  const std::string index_path = platform::dos_path(layout::index_path(path)).path;
  std::vector<std::uint8_t> file, index;
  if (!read_whole(path, file) || !read_whole(index_path, index))
    return fail("no message base at " + path + " (or no index beside it)");
  if (file.size() < kBlockSize || file.size() % kBlockSize != 0 || index.size() % 4 != 0)
    return fail(path + " is not a whole number of records: see pcbhost check");

  msgbase::MsgBaseHeader head;
  std::copy_n(file.begin(), kBlockSize, head.bytes.begin());
  std::int32_t high = 0, low = 0;
  if (head.locked()) return fail(path + " is locked by a save in progress");
  if (!msgbase::mbf4_message_number(head.at(head.kHigh), high) ||
      !msgbase::mbf4_message_number(head.at(head.kLow), low) || (low > high + 1))
    return fail(path + " needs renumbering: see pcbhost check");
  if (high == 0 && low == 0) low = 1;  // an empty base: its first number is 1
  const std::int64_t first_number = std::int64_t{high} + 1;
  const std::int64_t last_number = first_number + o.count - 1;
  // A message here is a header and one text block.
  const std::uint64_t records = file.size() / kBlockSize;
  if (records + 2 * static_cast<std::uint64_t>(o.count) > msgbase::kMaxRecords ||
      last_number - low >= std::int64_t{msgbase::kMaxRecords} || last_number > msgbase::kMaxMessageNumber)
    return fail(path + " has no room for " + std::to_string(o.count) + " more messages");

  // The new records and the index from the first new number's position on
  // (entries of numbers no message holds stay 0).
  const std::uint64_t old_size = file.size();
  const std::uint64_t index_from = static_cast<std::uint64_t>(first_number - low) * 4;
  const std::uint64_t index_written = std::min<std::uint64_t>(index.size(), index_from);
  index.resize(index_from);
  for (std::int64_t n = first_number; n <= last_number; ++n) {
    SampleMsg m;
    m.to = o.to;
    m.from = o.from;
    m.subject = "Filler " + std::to_string(n);
    m.status = o.is_private ? '*' : ' ';
    m.lines = {"Message " + std::to_string(n) + " of the filler."};
    if (!append_message(file, index, static_cast<std::int32_t>(n), m, "01-04-27", "12:00", err)) return fail(err);
  }
  head.set_high(static_cast<std::int32_t>(last_number));
  head.set_low(low);
  head.set_active_count(head.active_count() + static_cast<std::int32_t>(o.count));
  if (!write_at(path, old_size, file.data() + old_size, file.size() - old_size) ||
      !write_at(index_path, index_written, index.data() + index_written, index.size() - index_written) ||
      !write_at(path, 0, head.bytes.data(), kBlockSize))
    return fail("cannot write " + path);
  std::printf("%ld message%s added to %s: high %lld, active %d\n", o.count, o.count == 1 ? "" : "s", path.c_str(),
              static_cast<long long>(last_number), head.active_count());
  return 0;
}

}  // namespace pcbhost
