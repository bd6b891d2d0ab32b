// Conference selection: automatic registration, the base header read through
// a one-record buffer, and the reading position from the last-read pointer.
#include "mailentry/conference_select.h"

#include <cstring>

#include "editor/capture.h"
#include "hostfiles/conferences.h"
#include "hostfiles/extuser.h"
#include "hostfiles/users.h"
#include "msgbase/format.h"
#include "msgbase/reader.h"
#include "session/log.h"
#include "support/bfile.h"
#include "support/files.h"

namespace mailentry {

namespace {
MailState g_mail;
}  // namespace

MailState& mail_state() { return g_mail; }
void reset_mail_for_tests() { g_mail = MailState{}; }

// The caller's conference, record and reading position change only after the last possible
// refusal, so a refused call leaves them as they were.
bool select_conference(std::uint16_t n) {
  using hostfiles::kConfRegistered;
  using hostfiles::kConfScan;
  auto& cu = hostfiles::current_user();
  const std::uint16_t previous = cu.conference;
  // Taken before load_conference replaces the conference whose added security is subtracted: 30
  // with 10 added counts as 20. Signed, so a difference below zero does not wrap into a high
  // level.
  const int security_diff = static_cast<int>(cu.security) -
                            static_cast<int>(hostfiles::current_conference().add_security());
  hostfiles::load_conference(n);
  const hostfiles::ConfRecord& conf = hostfiles::current_conference();
  hostfiles::ExtUser& ext = hostfiles::caller_extuser();

  // Only a lock of exactly 1 blocks automatic registration; larger values are reset to 0.
  if (ext.reg_lock() > 1) ext.set_reg_lock(0);
  if (!ext.flag(n, kConfRegistered) && ext.reg_lock() == 0) {
    const int lo = conf.auto_reg_min(), hi = conf.auto_reg_max();
    if (conf.is_public() || (lo <= security_diff && security_diff <= hi)) {
      ext.set_flag(n, kConfRegistered, true);
      ext.set_flag(n, kConfScan, true);
      if (!conf.is_public()) session::show_and_log("Auto Register: @INCONF@", true);
    }
  }

  // Conference n is already loaded, so the previous one must come back: save_current_user takes
  // the added security from whichever is loaded.
  auto refuse = [&] {
    hostfiles::load_conference(previous);
    return false;
  };
  if (!ext.flag(n, kConfRegistered) || conf.msg_file().size() < 5 || conf.name().empty())
    return refuse();

  msgbase::MsgReader& r = msgbase::msg_reader();
  support::BufferedFile f;
  support::bfile_open(f, hostfiles::current_msg_file(), 1, msgbase::kBlockSize, support::kModeRead);
  if (support::bfile_status()) {
    support::bfile_close(f);
    return refuse();
  }
  support::bfile_seek(f, 0);
  support::bfile_read(f, r.base.bytes.data());
  // Kept before the close so that it tells of the read.
  const bool short_header = support::bfile_status();
  support::bfile_close(f);
  // A file too short for its base header is no base that can be read.
  if (short_header) return refuse();

  // Set before last_read_pointer is called, as the capture works on this conference.
  editor::capture_state().conference = n;
  g_mail.selected = true;
  cu.conference = n;
  // Mirrors current_conference, which turns to conference_high when the byte is 0 or 255.
  // Conference 300 is stored as 255 and 300; for conference 0 the high field must be cleared, or
  // an old 300 would return.
  if (n <= 254) {
    cu.record.set_u8(hostfiles::user::last_conference, static_cast<std::uint8_t>(n));
    cu.record.set_u16(hostfiles::user::conference_high, 0);
  } else {
    cu.record.set_u8(hostfiles::user::last_conference, 255);
    cu.record.set_u16(hostfiles::user::conference_high, n);
  }

  r.low = r.base.low();
  r.high = r.base.high();
  const std::int32_t pointer = editor::last_read_pointer();
  // A pointer past the end is held to the highest message, which keeps new_count from going
  // negative. High 120 and pointer 100 give 20 new messages.
  r.current = pointer > r.high ? r.high : pointer;
  g_mail.new_count = r.high - r.current;
  // Steps back only after the count is taken, so 100 becomes 99 and the count stays 20; 0 and 1
  // stay put.
  if (r.current > 1) --r.current;
  return true;
}

void load_caller_conferences() {
  hostfiles::users_to_extuser(hostfiles::caller_extuser(), hostfiles::current_user().record);
}

void store_caller_conference() {
  if (!g_mail.selected) return;
  const int c = editor::capture_state().conference;
  // The USERS maps and pointers cover conferences 0 to 39 only.
  if (c >= hostfiles::user::map_conferences) return;
  const std::uint8_t* e = hostfiles::caller_extuser().entry(c);
  if (!e) return;
  hostfiles::UserRecord& rec = hostfiles::current_user().record;
  hostfiles::set_map_bit(rec.at(hostfiles::user::registered_map), c,
                         (e[0] & hostfiles::kConfRegistered) != 0);
  hostfiles::set_map_bit(rec.at(hostfiles::user::scan_map), c, (e[0] & hostfiles::kConfScan) != 0);
  // The pointer follows the flag byte and is copied unconverted; conference 3 lands at 225 + 12 =
  // 237.
  std::memcpy(rec.at(hostfiles::user::last_read + 4 * static_cast<std::size_t>(c)), e + 1, 4);
}

}  // namespace mailentry
