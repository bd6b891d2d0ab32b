// The USERS file: guarded record reads and writes, the caller's record with its
// derived security and conference, and the sample-record builder.
#include "hostfiles/users.h"

#include <cstring>

#include "hostfiles/conferences.h"
#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "hostfiles/user_index.h"
#include "support/dates.h"
#include "support/fatal.h"
#include "support/files.h"

namespace hostfiles {

namespace {

struct UsersState {
  CurrentUser current;
  UserRecord shared;
};
UsersState g_users;

unsigned record_index(std::uint16_t n) { return static_cast<std::uint16_t>(n - 1); }

}  // namespace

bool map_bit(const std::uint8_t* map, int c) {
  if (c < 0 || c >= user::map_conferences) return false;
  return (map[c / 8] >> (c % 8)) & 1;
}

void set_map_bit(std::uint8_t* map, int c, bool on) {
  if (c < 0 || c >= user::map_conferences) return;
  auto bit = static_cast<std::uint8_t>(1u << (c % 8));
  if (on) {
    map[c / 8] = static_cast<std::uint8_t>(map[c / 8] | bit);
  } else {
    map[c / 8] = static_cast<std::uint8_t>(map[c / 8] & ~bit);
  }
}

CurrentUser& current_user() { return g_users.current; }
UserRecord& shared_user_record() { return g_users.shared; }

void reset_users() {
  g_users = UsersState{};
}

void read_user(UserRecord& rec, std::uint16_t n) {
  support::read_record_or_fail(system_config().users_file, record_index(n), rec.at(0), kUserRecordSize);
}

void write_user(const UserRecord& rec, std::uint16_t n) {
  support::write_record_or_fail(system_config().users_file, record_index(n), rec.at(0), kUserRecordSize);
}

std::uint16_t current_security(const UserRecord& rec, bool subscription_mode, std::string_view today_yymmdd) {
  std::string_view expiry = rec.field(user::expiry_date, user::date_width);
  if (subscription_mode && expiry.front() != '0' && expiry < today_yymmdd) return rec.u8(user::expired_security);
  return rec.u8(user::security);
}

std::uint16_t current_conference(const UserRecord& rec) {
  std::uint8_t c = rec.u8(user::last_conference);
  if (c != 0 && c != 255) return c;
  return rec.u16(user::conference_high);
}

namespace {

// A name as names are compared: upper case, trailing blanks gone.
std::string name_key_text(std::string_view name) {
  std::string out(name);
  while (!out.empty() && (out.back() == ' ' || out.back() == '\0')) out.pop_back();
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool record_is_named(const UserRecord& rec, std::string_view name) {
  return name_key_text(rec.field(user::name, user::name_width)) == name_key_text(name);
}

// Whole records in the open users file.
std::int64_t records_in(int h) {
  support::file_seek(h, 0, support::kSeekEnd);
  std::int32_t bytes = support::file_position();
  return bytes < 0 ? 0 : bytes / static_cast<std::int32_t>(kUserRecordSize);
}

// The name of USERS record n (1-based, any width) in the open file, read
// without the guards.
std::string name_at(int h, std::uint32_t n) {
  char name[user::name_width] = {};
  support::file_seek(h, static_cast<std::int32_t>((n - 1) * kUserRecordSize), support::kSeekStart);
  int got = support::file_read(h, name, static_cast<int>(sizeof name));
  return got == static_cast<int>(sizeof name) ? name_key_text(std::string_view(name, sizeof name)) : std::string{};
}

// A 16-bit record number names record n, n + 65,536, n + 131,072 ... of a
// file larger than the numbers reach: the first of those past the highest
// record number that bears the caller's name, 0 when none does.
std::uint32_t caller_beyond_limit(int h, std::uint16_t n, std::int64_t on_file, const std::string& key) {
  if (n == 0) return 0;
  for (std::int64_t r = std::int64_t{n} + kHighestRecordNumber + 1; r <= on_file; r += kHighestRecordNumber + 1) {
    if (name_at(h, static_cast<std::uint32_t>(r)) == key) return static_cast<std::uint32_t>(r);
  }
  return 0;
}

// The caller's USERS record into rec, and its number.  A host whose user
// numbers are not this file's (one that writes PCBOARD.SYS only for its
// doors) may name any record: it is the caller's only when it bears the
// caller's name; otherwise the index finds the caller by name.  Nobody
// else's record is ever taken for the caller's.
CallerSearch load_caller_record(UserRecord& rec, std::uint16_t& number, bool local_session) {
  const HostRecord& host = host_record();
  const std::uint16_t n = host.u16(host::user_number);
  const std::string name(host.field_trimmed(host::full_name, host::full_name_width));
  // A local run is the sysop's, record 1, by the door's own defaults.
  CallerSearch search;
  if (local_session) {
    read_user(rec, n);
    number = n;
    return search;
  }
  // One open of the users file for its size, the records looked at and the
  // names beyond the record numbers' reach; for writing too where it may be
  // written, which answers the start's check of that.
  const int h = support::file_open_read_maybe_write(system_config().users_file, g_users.current.opened_for_writing);
  if (h < 0) read_user(rec, n);  // reports why the file does not open
  struct Closer {
    int h;
    ~Closer() {
      if (h >= 0) support::file_close(h);
    }
  } closer{h};
  const std::int64_t on_file = h < 0 ? -1 : records_in(h);
  auto read_at = [&](std::uint16_t k) { support::read_record_at(h, record_index(k), rec.at(0), kUserRecordSize); };
  std::string there = "beyond the end of the file";
  if (n >= 1 && n <= on_file) {
    read_at(n);
    if (record_is_named(rec, name)) {
      number = n;
      return search;
    }
    there = name_key_text(rec.field(user::name, user::name_width));
  }
  NameKey key = name_key(name_key_text(name));
  std::uint16_t found = find_user_number(key);
  if (found >= 1 && found <= on_file) {
    read_at(found);
    // SYSOP is record 1 by the index's own rule, whatever that record's name.
    if (record_is_named(rec, name) || (found == 1 && name_key_text(name) == "SYSOP")) {
      number = found;
      return search;
    }
  }
  rec.fill(' ');
  search.loaded = false;
  search.name = name;
  search.number = n;
  search.there = there;
  const std::string wanted = name_key_text(name);
  search.beyond_limit = caller_beyond_limit(h, n, on_file, wanted);
  if (!search.beyond_limit && found != n) search.beyond_limit = caller_beyond_limit(h, found, on_file, wanted);
  return search;
}

}  // namespace

CallerSearch load_current_user(bool local_session) {
  CurrentUser& cu = g_users.current;
  CallerSearch search = load_caller_record(cu.record, cu.record_number, local_session);
  if (!search.loaded) return search;
  cu.security = current_security(cu.record, system_config().subscription_mode, support::today_yymmdd().view());
  cu.conference = current_conference(cu.record);
  cu.full_name = host_record().field_trimmed(host::full_name, host::full_name_width);
  cu.loaded = true;
  return search;
}

void save_current_user() {
  CurrentUser& cu = g_users.current;
  if (cu.conference != 0) {
    // The added security of the conference joined last (its record is the current one).
    std::uint16_t added = current_conference().add_security();
    cu.security = static_cast<std::uint16_t>(cu.security - added);
    cu.conference = 0;
  }
  write_user(cu.record, cu.record_number);
}

UserRecord make_user_record(const UserSpec& want) {
  UserRecord r;
  r.fill(' ');
  std::string name(want.name.substr(0, user::name_width));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  r.set_field(user::name, user::name_width, name);
  r.set_field(user::city, 24, want.city);
  r.set_field(user::password, 12, want.password);
  r.set_field(user::last_date, user::date_width, want.last_date);
  r.set_field(user::last_time, user::time_width, "00:00");
  r.set_u8(user::expert, want.expert ? 'Y' : 'N');
  r.set_u8(user::packed_flags, 0);
  // Binary fields are zero, not blanks.
  std::memset(r.at(user::security), 0, user::comment1 - user::security);
  r.set_u8(user::security, want.security);
  r.set_u8(user::page_length, want.page_length);
  r.set_u16(user::minutes_today, 0);
  r.set_field(user::expiry_date, user::date_width, want.expiry_date);
  std::memset(r.at(user::expired_security), 0, kUserRecordSize - user::expired_security);
  r.set_u8(user::expired_security, want.expired_security);
  if (want.last_conference <= 254) {
    r.set_u8(user::last_conference, static_cast<std::uint8_t>(want.last_conference));
  } else {
    r.set_u8(user::last_conference, 255);
    r.set_u16(user::conference_high, want.last_conference);
  }
  r.set_u8(user::archive_number, want.archive_number);
  return r;
}

}  // namespace hostfiles
