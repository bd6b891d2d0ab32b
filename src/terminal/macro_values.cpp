// The values behind the replace tokens, read from the session's records.
#include <string>

#include "hostfiles/call_files.h"
#include "hostfiles/conferences.h"
#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "msgbase/format.h"
#include "msgbase/reader.h"
#include "support/session_state.h"
#include "support/dates.h"
#include "support/mbf.h"
#include "terminal/macros.h"
#include "terminal/output.h"
#include "terminal/watchdogs.h"

namespace terminal {

namespace {

using hostfiles::host_record;
namespace host = hostfiles::host;
namespace user = hostfiles::user;

// Turns a token number into its display text: token_value picks the record, configuration or
// session field for the number, and the small helpers before it convert raw field bytes into
// readable form. Values are read at the moment of the call and none is kept, so the text follows
// the records as they then stand. A missing value and an empty string are different answers:
// Expansion::act in macros.cpp leaves the token in the text for the first and replaces it with
// nothing for the second.
const hostfiles::UserRecord& user_rec() { return hostfiles::current_user().record; }

// Strips padding from the right only, spaces and NULs in any mix, so inner and leading spaces
// stay. A field of nothing but padding gives an empty string.
std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return std::string(s);
}

long mbf_double_value(const std::uint8_t* p) { return support::mbf_double_to_long(p); }

// The offset must be the start of an eight-byte MBF double in the user record. The division drops
// the fraction: 1536500 bytes give 1500, shown as "1,500k".
std::string kbytes(std::size_t off) { return number_text(mbf_double_value(user_rec().at(off)) / 1024) + "k"; }

std::string mdy(std::string_view yymmdd) {
  std::string s(yymmdd);
  // Padding to six characters keeps substr from throwing on a short field, as a start past the end
  // would. "951231" becomes "12-31-95".
  s.resize(6, ' ');
  return s.substr(2, 2) + "-" + s.substr(4, 2) + "-" + s.substr(0, 2);
}

std::string full_name() {
  const auto& cu = hostfiles::current_user();
  if (!cu.full_name.empty()) return cu.full_name.str();
  return trimmed(host_record().field(host::full_name, host::full_name_width));
}

// For settings that may be blank: the token then stays visible in the text instead of vanishing.
std::optional<std::string> unless_empty(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

std::string bytes_left() {
  const auto& rec = host_record();
  long limit = rec.u16(host::download_k);
  long extra = user_rec().u16(user::extra_download_k);
  // The subtraction is done in bytes, so a partly used kilobyte counts as used. A limit of 500
  // with 100 extra and 204800 bytes used gives (614400 - 204800) / 1024 = 400, shown as "400k".
  long long left = ((limit + extra) * 1024LL - mbf_double_value(user_rec().at(user::bytes_today))) / 1024;
  // A caller over the limit sees "0k", not a negative figure, and the result is held at 65535 at
  // the top.
  if (left < 0) left = 0;
  if (left > 65534) left = 65535;
  return number_text(left) + "k";
}

}  // namespace

std::optional<std::string> token_value(int n, const support::Placeholders& ph) {
  const auto& rec = host_record();
  const auto& cfg = hostfiles::system_config();
  const auto& files = hostfiles::door_files();
  switch (n) {
    case 1: return std::string(ph.text2.substr(0, 128));
    case 2: return std::string(ph.text3.substr(0, 128));
    case 3: return std::string(ph.text4.substr(0, 128));
    case 4: return number_text(ph.word5);
    case 5: return number_text(ph.word6);
    case 6: return number_text(ph.long7);
    case 7: return number_text(support::mbf_to_long(ph.single8));
    case 8:
    case 70: return trimmed(rec.field(host::connect_speed, host::speed_width));
    case 9: return trimmed(rec.field(host::port_speed, host::speed_width));
    case 10: return std::to_string(cfg.comm_port);
    case 11: return files.result_file.str();
    case 12: return "@" + support::session_state().system_dir + "\\$DOOR.NAM";
    case 13:
    case 31: return hostfiles::door_record().first_name.str();
    case 14: return files.scratch_archive.str();
    case 15: return files.mail_archive.str();
    case 16: return unless_empty(cfg.sysop_name);
    case 17:
    case 46: return full_name();
    case 18: return std::to_string(user_rec().u8(user::conf_shown));
    case 19:
    case 41: return number_text(rec.i16(host::minutes_left));
    case 20: return unless_empty(cfg.node_number);
    case 21: return number_text(hostfiles::current_user().conference);
    case 22: return unless_empty(cfg.board_name);
    case 23: {
      std::uint16_t k = rec.u16(host::download_k);
      if (k == 32767) return "Unlimited";
      return number_text(k) + "k";
    }
    case 24:
      // The unlimited mark has to be caught before bytes_left, which would take 32767 as an
      // ordinary limit and count down from it.
      if (rec.u16(host::download_k) == 32767) return "Unlimited";
      return bytes_left();
    case 25: return trimmed(user_rec().field(user::city, 24));
    case 26: return trimmed(user_rec().field(user::data_phone, 13));
    case 27: return kbytes(user::bytes_today);
    case 28: return kbytes(user::total_down);
    case 29: return number_text(user_rec().i16(user::files_down));
    case 30: return mdy(user_rec().field(user::expiry_date, 6));
    case 32: return trimmed(user_rec().field(user::home_phone, 13));
    case 33: return std::string(hostfiles::current_conference().name());
    case 34: return mdy(user_rec().field(user::last_date, 6));
    case 35: return std::string(user_rec().field(user::last_time, 5));
    case 36: {
      const auto& r = msgbase::msg_reader();
      // With no message base open the base is not read and the value is -1.
      return number_text(r.is_open ? r.base.i32(12) : -1);
    }
    case 37: return number_text(user_rec().i16(user::times_on));
    case 38: return number_text(hostfiles::current_user().security);
    case 39: return support::date_str().str();
    case 40: return support::time_str().str();
    case 42: return number_text(rec.i16(host::time_allowed));
    case 43: return number_text(minutes_used());
    case 44: return kbytes(user::total_up);
    case 45: return number_text(user_rec().i16(user::files_up));
    case 47: return number_text(msgbase::msg_reader().base.high());
    case 48: return number_text(msgbase::msg_reader().base.active_count());
    case 49: return "YES";
    case 50: return "NO";
    case 51: return cfg.event_time.str();
    case 52: case 53: case 54: case 55: case 56: case 57: case 58: case 59:
      // Maps 52 to 59 onto colours 1 to 8, so 55 gives colour 4; colour 0 has its own number, 60.
      return colour(n - 51).str();
    case 60: return colour(0).str();
    case 62: return "\x1b[K";
    case 67: return support::session_state().home_dir;
    // Also reached by the gaps in the numbering, such as 61 and 63 to 66.
    default: return std::nullopt;
  }
}

}  // namespace terminal
