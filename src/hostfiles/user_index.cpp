// PCBNDX lookups: the name key, the Nordic letter normalisation, find_user, and
// the index writer for sample systems.
#include "hostfiles/user_index.h"

#include <cstring>
#include <map>
#include <vector>

#include "hostfiles/system_config.h"
#include "support/bfile.h"
#include "support/files.h"
#include "support/paths.h"

namespace hostfiles {

// Cuts a long name and pads a short one with blanks. The padding counts, since lookups compare the
// full width. Case is left alone, so callers must supply capitals.
NameKey name_key(std::string_view name) {
  NameKey k;
  k.fill(' ');
  std::memcpy(k.data(), name.data(), std::min(name.size(), k.size()));
  return k;
}

void normalise_nordic(NameKey& key) {
  for (char& ch : key) {
    // Unsigned, because a signed char holding 0x91 would be negative and never equal it.
    auto c = static_cast<unsigned char>(ch);
    if (c == 0x91) c = 0x92;
    else if (c == 0x9B) c = 0x9D;
    else if (c == 0x86) c = 0x8F;
    ch = static_cast<char>(c);
  }
}

std::string pcbndx_file_name(std::string_view index_dir, char letter) {
  char leaf[9] = {'P', 'C', 'B', 'N', 'D', 'X', '.', letter, 0};
  return support::in_dir(index_dir, leaf);
}

// Returns the record number, or 0 when there is none. The key is normalised in place, so the
// caller sees the change.
std::uint16_t find_user_number(NameKey& name) {
  char first = name[0];
  if (first < 'A' || first > 'Z') return 0;
  normalise_nordic(name);

  support::BufferedFile idx;
  support::bfile_open(idx, pcbndx_file_name(system_config().user_index_dir, first),
                      kIndexBufferRecords, kIndexRecordSize, support::kModeRead);
  if (support::bfile_status()) {
    support::bfile_close(idx);
    return 0;
  }
  // The entry starts as record 1 under "SYSOP", so that name is found without
  // reading the index.
  std::uint8_t entry[kIndexRecordSize];
  // The index file for "S" must still open before this seed can match.
  support::put_u16(entry, 1);
  support::put_field(entry + 2, user::name_width, "SYSOP");
  auto matches = [&] { return std::memcmp(entry + 2, name.data(), user::name_width) == 0; };
  while (!matches()) {
    support::bfile_read(idx, entry);
    if (support::bfile_status()) break;
  }
  support::bfile_close(idx);
  // Compared again because the loop also ends on a failed read.
  return matches() ? support::get_u16(entry) : 0;
}

namespace {

// A record's name against a normalised key: upper case, Nordic capitals,
// blanks and NULs after the name alike.
bool same_name(std::string_view record_name, const NameKey& key) {
  NameKey there = name_key(record_name);
  for (char& c : there) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '\0') c = ' ';
  }
  normalise_nordic(there);
  NameKey want = key;
  for (char& c : want)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return there == want;
}

}  // namespace

bool find_user(UserRecord& rec, NameKey& name) {
  rec.fill(' ');
  std::uint16_t n = find_user_number(name);
  if (n == 0) return false;
  read_user(rec, n);
  // An entry whose record bears another name (a stale index, or a user past
  // the highest record number the index can hold, whose number wrapped to
  // someone else's record) finds nobody: never another user's record.
  if (!same_name(rec.field(user::name, user::name_width), name) && !(n == 1 && name == name_key("SYSOP"))) {
    rec.fill(' ');
    return false;
  }
  return true;
}

bool find_user(UserRecord& rec, std::string_view name) {
  // Works on a local key, so normalisation stays hidden from the caller.
  NameKey key = name_key(name);
  return find_user(rec, key);
}

std::string pcbndx_record(std::uint16_t record_number, std::string_view name) {
  std::uint8_t r[kIndexRecordSize];
  support::put_u16(r, record_number);
  support::put_field(r + 2, user::name_width, name);
  // The length is explicit because the record number can contain a zero byte.
  return std::string(reinterpret_cast<const char*>(r), kIndexRecordSize);
}

bool write_pcbndx(std::string_view index_dir, const IndexEntry* entries, std::size_t count) {
  // Groups records by first letter, keeping their given order. A letter without entries gets no
  // file, and an existing one is left as it is.
  std::map<char, std::string> files;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name(entries[i].name.substr(0, user::name_width));
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (name.empty() || name[0] < 'A' || name[0] > 'Z') continue;
    files[name[0]] += pcbndx_record(entries[i].record_number, name);
  }
  bool ok = true;
  for (const auto& [letter, bytes] : files) {
    int h = support::file_create(pcbndx_file_name(index_dir, letter));
    if (h < 0) {
      ok = false;
      // One failed letter makes the result false, but the others are still written.
      continue;
    }
    support::file_write(h, bytes.data(), static_cast<int>(bytes.size()));
    ok = ok && !support::write_failed();
    support::file_close(h);
  }
  return ok;
}

}  // namespace hostfiles
