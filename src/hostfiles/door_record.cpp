// PCBOARD.SYS: the image, its reading with the no-caller check, and the write-back
// with the byte counts read.
#include "hostfiles/door_record.h"

#include <cstring>
#include <vector>

#include "hostfiles/users.h"
#include "support/fatal.h"
#include "support/files.h"
#include "support/paths.h"

namespace hostfiles {

namespace {

DoorRecordState g_door;

std::string host_file_name(std::string_view system_dir) { return support::in_dir(system_dir, "PCBOARD.SYS"); }

constexpr int kMinutesADay = 1440;

void note_taken(DoorRecordState& st, std::size_t offset, std::size_t width, bool host_units) {
  for (std::size_t i = 0; i < st.taken_count; ++i)
    if (st.taken[i].offset == offset) {
      st.taken[i].host_units = st.taken[i].host_units || host_units;
      return;
    }
  st.taken[st.taken_count++] = {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(width), host_units};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "HH:MM" of a time of day, 00:00 to 23:59.
bool time_of_day(std::string_view t) {
  if (t.size() != 5 || t[2] != ':' || !is_digit(t[0]) || !is_digit(t[1]) || !is_digit(t[3]) || !is_digit(t[4]))
    return false;
  return (t[0] - '0') * 10 + (t[1] - '0') < 24 && t[3] < '6';
}

// The door's start in place of the logon minute and the logon time.
void start_as_logon(DoorRecordState& st, const HostReading& how, bool minute, bool text, bool host_units) {
  HostRecord& r = st.image;
  if (minute) {
    r.set_u16(host::logon_minute, static_cast<std::uint16_t>(how.start_minute));
    note_taken(st, host::logon_minute, 2, host_units);
  }
  if (text) {
    r.set_field(host::logon_time, host::logon_time_width, how.start_time.view());
    note_taken(st, host::logon_time, host::logon_time_width, host_units);
  }
}

// WWIV's seconds left as whole minutes (never more than it gave).
void seconds_as_minutes(DoorRecordState& st, std::size_t offset) {
  int seconds = st.image.i16(offset);
  st.image.set_i16(offset, static_cast<std::int16_t>(seconds < 0 ? 0 : seconds / 60));
  note_taken(st, offset, 2, true);
}

// The text fields the door uses; a NUL ends the text a C host wrote.
struct TextField {
  std::size_t offset, width;
};
constexpr TextField kTextFields[] = {
    {host::port_speed, host::speed_width},         {host::connect_speed, host::speed_width},
    {host::first_name, host::first_name_width},    {host::logon_time, host::logon_time_width},
    {host::language, host::language_width},        {host::full_name, host::full_name_width},
};

}  // namespace

unsigned take_host_fields(DoorRecordState& st, const HostReading& how) {
  HostRecord& r = st.image;
  std::memcpy(st.as_read.at(0), r.at(0), kHostHeadSize);
  st.taken_count = 0;
  unsigned fixed = 0;

  for (const TextField& f : kTextFields) {
    std::uint8_t* p = r.at(f.offset);
    auto* nul = static_cast<std::uint8_t*>(std::memchr(p, 0, f.width));
    if (!nul) continue;
    std::memset(nul, ' ', f.width - static_cast<std::size_t>(nul - p));
    note_taken(st, f.offset, f.width, false);
    fixed |= kNulPadding;
  }

  if (how.form == HostForm::Wwiv) {
    // WWIV names no logon time of the call: the door's start is the logon.
    start_as_logon(st, how, true, true, true);
    seconds_as_minutes(st, host::time_allowed);
    seconds_as_minutes(st, host::minutes_left);
    // NULs are how WWIV pads its names: nothing to report.
    fixed &= ~kNulPadding;
  } else {
    const int minute = r.i16(host::logon_minute);
    const bool bad_minute = minute < 0 || minute >= kMinutesADay;
    const bool bad_time = !time_of_day(r.field(host::logon_time, host::logon_time_width));
    start_as_logon(st, how, bad_minute, bad_time, false);
    if (bad_minute) fixed |= kLogonMinute;
    if (bad_time) fixed |= kLogonTime;
  }

  for (std::size_t off : {host::minutes_used, host::time_allowed, host::conf_add_time, host::credit_minutes}) {
    const int v = r.i16(off);
    if (v >= -kMinutesADay && v <= kMinutesADay) continue;
    r.set_i16(off, static_cast<std::int16_t>(v < 0 ? -kMinutesADay : kMinutesADay));
    note_taken(st, off, 2, false);
    fixed |= kOverADay;
  }

  std::memcpy(st.as_taken.at(0), r.at(0), kHostHeadSize);
  st.corrections = fixed;
  return fixed;
}

support::ByteRecord<kHostHeadSize> head_to_write(const DoorRecordState& st) {
  support::ByteRecord<kHostHeadSize> out;
  std::memcpy(out.at(0), st.image.at(0), kHostHeadSize);
  for (std::size_t i = 0; i < st.taken_count; ++i) {
    const TakenField& f = st.taken[i];
    const bool unchanged = std::memcmp(out.at(f.offset), st.as_taken.at(f.offset), f.width) == 0;
    if (f.host_units || unchanged) std::memcpy(out.at(f.offset), st.as_read.at(f.offset), f.width);
  }
  return out;
}

DoorRecordState& door_record() { return g_door; }

void reset_door_record() {
  g_door = DoorRecordState{};
  HostRecord& r = g_door.image;
  std::memset(r.at(0), ' ', kHostHeadSize);
  r.set_flag2(host::display, true);
  r.set_field(host::connect_speed, host::speed_width, "Local");
  r.set_field(host::port_speed, host::speed_width, "19200");
}

bool host_record_has_caller(const HostRecord& rec) {
  if (rec.u8(host::full_name) <= ' ') return false;
  std::string_view num = rec.field(host::user_number, 2);
  return num != "  " && num != "-1";
}

void derive_host_values(DoorRecordState& st) {
  const HostRecord& r = st.image;
  st.connect_speed_text = r.field_trimmed(host::connect_speed, host::speed_width);
  st.graphics = r.u8(host::graphics) == 'Y';
  st.first_name = r.field_trimmed(host::first_name, host::first_name_width);
  st.language = r.field_trimmed(host::language, host::language_width);
}

bool read_host_record(std::string_view system_dir, const HostReading& how) {
  DoorRecordState& st = g_door;
  HostRecord& r = st.image;
  std::memset(r.at(0), 0, kHostHeadSize);
  st.head_count = st.rest_count = 0;
  st.read_whole = false;
  st.taken_count = 0;
  st.corrections = 0;

  auto name = host_file_name(system_dir);
  int h = support::file_open_read_maybe_write(name, st.opened_for_writing);
  if (h < 0) support::fatal_error_code(9990);
  int n1 = support::file_read(h, r.at(0), static_cast<int>(kHostHeadSize));
  int n2 = n1 >= 0 ? support::file_read(h, r.at(host::rest), static_cast<int>(kHostRestSize)) : -1;
  support::file_close(h);
  st.head_count = n1 > 0 ? static_cast<std::size_t>(n1) : 0;
  st.rest_count = n2 > 0 ? static_cast<std::size_t>(n2) : 0;
  // A read error leaves the counts short of the file: such an image is never written back.
  st.read_whole = n1 >= 0 && n2 >= 0;

  if (!host_record_has_caller(r)) return false;
  take_host_fields(st, how);
  derive_host_values(st);
  return true;
}

void refresh_host_conference(HostRecord& rec, std::uint8_t last_conference, std::uint16_t conference_high) {
  rec.set_u8(host::conference, last_conference);
  rec.set_u16(host::conference_high, conference_high);
}

bool write_host_record(std::string_view system_dir, bool blank_caller) {
  DoorRecordState& st = g_door;
  // Writing an image that was never read whole would truncate or corrupt the host's record.
  if (!st.read_whole) return false;
  const UserRecord& u = current_user().record;
  refresh_host_conference(st.image, u.u8(user::last_conference), u.u16(user::conference_high));
  // After a logoff the caller fields go out as spaces, the conference refresh
  // and the host's own units included: the host must find no caller on the node.
  support::ByteRecord<kHostHeadSize> head = head_to_write(st);
  if (blank_caller)
    for (std::uint8_t* p : {st.image.at(0), head.at(0)})
      std::memset(p + host::logoff_blank_first, ' ', host::logoff_blank_last - host::logoff_blank_first + 1);

  // Exactly the bytes read, put back whole: renamed into place where that
  // keeps the host's file, otherwise written into it in place.
  std::vector<std::uint8_t> bytes(head.at(0), head.at(0) + st.head_count);
  bytes.insert(bytes.end(), st.image.at(host::rest), st.image.at(host::rest) + st.rest_count);
  switch (support::file_put_whole(host_file_name(system_dir), bytes.data(), bytes.size())) {
    case support::PutResult::kDone: break;
    case support::PutResult::kNotOpened: support::fatal_error_code(112);
    case support::PutResult::kNotWritten:
      support::fatal_error("PCBOARD.SYS not written back", support::describe_file_failure());
  }
  return true;
}

}  // namespace hostfiles
