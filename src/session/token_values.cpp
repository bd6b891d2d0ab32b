// What the tokens of the session's records stand for: the host record, the
// caller's user record, the system configuration, the per-call file names,
// the conference table and the message base.
#include "session/token_values.h"

#include <string>

#include "hostfiles/call_files.h"
#include "hostfiles/conferences.h"
#include "hostfiles/door_record.h"
#include "hostfiles/extuser.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "msgbase/reader.h"
#include "support/dates.h"
#include "support/mbf.h"
#include "terminal/macros.h"

namespace session {

namespace {

using hostfiles::host_record;
using support::Placeholders;
using terminal::number_text;
using Value = std::optional<std::string>;
namespace host = hostfiles::host;
namespace user = hostfiles::user;

// Fetched anew on each call, so a token shows the record as it stands when its value is asked for,
// not as it was at start-up.
const hostfiles::UserRecord& user_rec() { return hostfiles::current_user().record; }
const hostfiles::SystemConfig& cfg() { return hostfiles::system_config(); }

// Host fields have a fixed width and may be padded with blanks, zero bytes or a mix of both, so
// both are stripped from the end. Leading blanks stay, and a field of nothing but padding becomes
// an empty string, which still counts as a value.
std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return std::string(s);
}

// The offset must be that of an MbfDouble byte count in the user record. Whole kilobytes only:
// 3000 bytes give "2k".
std::string kbytes(std::size_t off) { return number_text(support::mbf_double_to_long(user_rec().at(off)) / 1024) + "k"; }

// An empty setting yields no value at all, unlike trimmed, which can answer with an empty string.
// Used for configuration texts that may be left unset.
Value unless_empty(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

Value connect_speed(const Placeholders&) { return trimmed(host_record().field(host::connect_speed, host::speed_width)); }
Value port_speed(const Placeholders&) { return trimmed(host_record().field(host::port_speed, host::speed_width)); }
Value first_name(const Placeholders&) { return hostfiles::door_record().first_name.str(); }
// The current user's name comes first; the host record's padded field serves only while that name
// is empty.
Value full_name(const Placeholders&) {
  const auto& cu = hostfiles::current_user();
  if (!cu.full_name.empty()) return cu.full_name.str();
  return trimmed(host_record().field(host::full_name, host::full_name_width));
}
// Read as a signed number, so minutes below zero show as negative instead of as a large count.
Value minutes_left(const Placeholders&) { return number_text(host_record().i16(host::minutes_left)); }

// 32767 is the mark for no limit, not a count of kilobytes, so it has to be tested before the
// number is formatted. bytes_left makes the same test.
Value byte_limit(const Placeholders&) {
  std::uint16_t k = host_record().u16(host::download_k);
  if (k == 32767) return "Unlimited";
  return number_text(k) + "k";
}

// Works in bytes and goes back to kilobytes at the end, so today's partial kilobytes count against
// the caller. With a limit of 100, an extra of 20 and 50000 bytes taken today: 120 * 1024 - 50000
// = 72880, shown as "71k". The unlimited mark is tested on the limit alone, before the extra is
// added.
Value bytes_left(const Placeholders&) {
  const auto& rec = host_record();
  if (rec.u16(host::download_k) == 32767) return "Unlimited";
  long limit = rec.u16(host::download_k);
  long extra = user_rec().u16(user::extra_download_k);
  long long left = ((limit + extra) * 1024LL - support::mbf_double_to_long(user_rec().at(user::bytes_today))) / 1024;
  // A caller over the limit sees 0k, not a negative amount.
  if (left < 0) left = 0;
  // Limit and extra can add up to more than 16 bits hold, so the display stops at 65535.
  if (left > 65534) left = 65535;
  return number_text(left) + "k";
}

// One row for each token name; two names for one value, such as $NAME$ and @USER@, share a
// function so that they can't drift apart. The functions ignore their Placeholders argument and
// read the session's records when called. $CONF$ and $CONFNUM$ have different sources: a single
// byte of the user record, and the conference held with the current user.
const TokenValueRow kValues[] = {
    {"$C$", connect_speed},
    {"@BPS@", connect_speed},
    {"$B$", port_speed},
    {"$N$", [](const Placeholders&) -> Value { return std::to_string(cfg().comm_port); }},
    {"$R$", [](const Placeholders&) -> Value { return hostfiles::door_files().result_file.str(); }},
    {"$FIRST$", first_name},
    {"@FIRST@", first_name},
    {"$SCRATCH$", [](const Placeholders&) -> Value { return hostfiles::door_files().scratch_archive.str(); }},
    {"$MAIL$", [](const Placeholders&) -> Value { return hostfiles::door_files().mail_archive.str(); }},
    {"$SYSOP$", [](const Placeholders&) { return unless_empty(cfg().sysop_name); }},
    {"$NAME$", full_name},
    {"@USER@", full_name},
    {"$CONF$", [](const Placeholders&) -> Value { return std::to_string(user_rec().u8(user::conf_shown)); }},
    {"$TIME$", minutes_left},
    {"@TIMELEFT@", minutes_left},
    {"$NODE$", [](const Placeholders&) { return unless_empty(cfg().node_number); }},
    {"$CONFNUM$", [](const Placeholders&) -> Value { return number_text(hostfiles::current_user().conference); }},
    {"@BOARDNAME@", [](const Placeholders&) { return unless_empty(cfg().board_name); }},
    {"@BYTELIMIT@", byte_limit},
    {"@BYTESLEFT@", bytes_left},
    {"@CITY@", [](const Placeholders&) -> Value { return trimmed(user_rec().field(user::city, 24)); }},
    {"@DATAPHONE@", [](const Placeholders&) -> Value { return trimmed(user_rec().field(user::data_phone, 13)); }},
    {"@DAYBYTES@", [](const Placeholders&) -> Value { return kbytes(user::bytes_today); }},
    {"@DLBYTES@", [](const Placeholders&) -> Value { return kbytes(user::total_down); }},
    {"@DLFILES@", [](const Placeholders&) -> Value { return number_text(user_rec().i16(user::files_down)); }},
    {"@EXPDATE@", [](const Placeholders&) -> Value { return std::string(support::mdy_from_yymmdd(user_rec().field(user::expiry_date, 6)).view()); }},
    {"@HOMEPHONE@", [](const Placeholders&) -> Value { return trimmed(user_rec().field(user::home_phone, 13)); }},
    {"@INCONF@", [](const Placeholders&) -> Value { return std::string(hostfiles::current_conference().name()); }},
    {"@LASTDATEON@", [](const Placeholders&) -> Value { return std::string(support::mdy_from_yymmdd(user_rec().field(user::last_date, 6)).view()); }},
    {"@LASTTIMEON@", [](const Placeholders&) -> Value { return std::string(user_rec().field(user::last_time, 5)); }},
    {"@NUMCALLS@",
     [](const Placeholders&) -> Value {
       const auto& r = msgbase::msg_reader();
       // The base is read only while it is open; otherwise the token shows -1.
       return number_text(r.is_open ? r.base.i32(12) : -1);
     }},
    {"@NUMTIMESON@", [](const Placeholders&) -> Value { return number_text(user_rec().i16(user::times_on)); }},
    {"@SECURITY@", [](const Placeholders&) -> Value { return number_text(hostfiles::current_user().security); }},
    {"@TIMELIMIT@", [](const Placeholders&) -> Value { return number_text(host_record().i16(host::time_allowed)); }},
    {"@UPBYTES@", [](const Placeholders&) -> Value { return kbytes(user::total_up); }},
    {"@UPFILES@", [](const Placeholders&) -> Value { return number_text(user_rec().i16(user::files_up)); }},
    {"$LASTMSGNO$", [](const Placeholders&) -> Value { return number_text(msgbase::msg_reader().base.high()); }},
    {"$MSGCOUNT$", [](const Placeholders&) -> Value { return number_text(msgbase::msg_reader().base.active_count()); }},
    {"@EVENT@", [](const Placeholders&) -> Value { return cfg().event_time.str(); }},
};

}  // namespace

// The span points into the static table above, so it stays valid for the whole run and nothing is
// copied.
std::span<const TokenValueRow> token_values() { return kValues; }

// Conference 0 and the highest number are both in range. No answer (nullopt) differs from false,
// which means the conference exists but the caller is not registered in it. The range test also
// comes before the narrowing to int. Only the top bit of the flags decides: 0x81 gives true, 0x01
// false.
std::optional<bool> caller_member_of(long conference) {
  if (conference < 0 || conference > hostfiles::highest_conference()) return std::nullopt;
  // flags() answers 0 beyond the caller's block, so nothing is read past it.
  return (hostfiles::extuser_state().caller.flags(static_cast<int>(conference)) & 0x80) != 0;
}

// A blank stands for the system's own language; any other byte, zero included, gives true.
bool caller_reads_other_language() { return host_record().u8(host::language) != ' '; }

}  // namespace session
