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

}  // namespace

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

bool read_host_record(std::string_view system_dir) {
  DoorRecordState& st = g_door;
  HostRecord& r = st.image;
  std::memset(r.at(0), 0, kHostHeadSize);
  st.head_count = st.rest_count = 0;
  st.read_whole = false;

  auto name = host_file_name(system_dir);
  int h = support::file_open(name, support::kModeRead);
  if (h < 0) support::fatal_error_code(9990);
  int n1 = support::file_read(h, r.at(0), static_cast<int>(kHostHeadSize));
  int n2 = n1 >= 0 ? support::file_read(h, r.at(host::rest), static_cast<int>(kHostRestSize)) : -1;
  support::file_close(h);
  st.head_count = n1 > 0 ? static_cast<std::size_t>(n1) : 0;
  st.rest_count = n2 > 0 ? static_cast<std::size_t>(n2) : 0;
  // A read error leaves the counts short of the file: such an image is never written back.
  st.read_whole = n1 >= 0 && n2 >= 0;

  if (!host_record_has_caller(r)) return false;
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
  // included: the host must find no caller on the node.
  if (blank_caller)
    std::memset(st.image.at(host::logoff_blank_first), ' ',
                host::logoff_blank_last - host::logoff_blank_first + 1);

  // Exactly the bytes read, put back whole: renamed into place where that
  // keeps the host's file, otherwise written into it in place.
  std::vector<std::uint8_t> bytes(st.image.at(0), st.image.at(0) + st.head_count);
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
