// Building the host's records for the sample system and a call, and describing
// what changed in them.
#include "records.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "msgbase/format.h"

namespace pcbhost {

// Fills user and door records at fixed offsets from plain settings, and compares two images of a
// record field by field. The two field tables tie a name to an offset, a width and a kind.
// describe_changes walks such a table, and show_value prints the old and new bytes as the kind
// asks. A change in bytes that the table does not list goes unreported.
void put_mbf_single(std::uint8_t* p, std::uint32_t value) {
  msgbase::mbf4_put(p, static_cast<std::int32_t>(value));
}

std::int32_t get_mbf_single(const std::uint8_t* p) { return msgbase::mbf4_get(p); }

UserRecord make_user_record(const SampleUser& u, std::uint16_t record_number) {
  namespace U = userrec;
  hostfiles::UserSpec want;
  want.name = u.name;
  want.city = u.city;
  want.password = u.password;
  want.security = u.security;
  want.page_length = u.page_length;
  want.expert = u.expert;
  want.last_date = u.last_date;
  want.expiry_date = u.expiry;
  want.expired_security = u.expired_security;
  // Keeps the low eight bits only: record 257 would give 1.
  want.archive_number = static_cast<std::uint8_t>(record_number);
  // This assignment replaces the whole record, so the fields below must be set after it.
  UserRecord r = hostfiles::make_user_record(want);
  // What a user who has called before has besides.
  r.set_field(U::data_phone, 13, "555-0100");
  r.set_field(U::home_phone, 13, "555-0199");
  r.set_field(U::last_time, U::time_width, "21:30");
  r.set_u8(U::packed_flags, u.editor_flags);
  r.set_i16(U::times_on, u.times_on);
  r.set_field(U::comment1, 30, u.comment);
  // Both maps get the same bits, one per conference from bit 0: 0x03 means conferences 0 and 1.
  // Only the first byte of each map is written here.
  r.set_u8(U::registered_map, u.conf_member_bits);
  r.set_u8(U::scan_map, u.conf_member_bits);
  put_mbf_single(r.at(U::last_read), u.last_read_main);
  r.set_u8(U::toolkit_flags, 0x01);
  return r;
}

HostRecord make_host_record(const CallSettings& s) {
  using namespace sysrec;
  HostRecord r;
  // Bytes that no later line sets stay spaces, so the host's password field is reported as
  // "(blank)".
  r.fill(' ');
  r.set_flag2(display, true);
  r.set_flag2(printer, false);
  r.set_flag2(page_bell, false);
  r.set_flag2(caller_alarm, true);
  r.set_u8(sysop_next, ' ');
  // A capital L at the start is enough to count as local. Otherwise the speed must be above 2400:
  // "2400" is not fast, "9600" is, and text without a leading number reads as 0.
  bool local = !s.connect_speed.empty() && s.connect_speed[0] == 'L';
  bool fast = !local && std::atoi(s.connect_speed.c_str()) > 2400;
  r.set_flag2(error_correcting, fast);
  r.set_u8(graphics, s.graphics ? 'Y' : 'N');
  r.set_u8(node_chat, 'A');
  r.set_field(port_speed, 5, s.port_speed);
  r.set_field(connect_speed, 5, s.connect_speed);
  r.set_u16(user_number, s.user_number);
  std::string_view name = s.full_name;
  // A name without a space is taken whole, because find then returns npos. "NORA NOVAK" gives
  // "NORA".
  r.set_field(first_name, 15, name.substr(0, name.find(' ')));
  r.set_u16(logon_minute, static_cast<std::uint16_t>(s.logon_minutes));
  r.set_u16(minutes_used, 0);
  char hhmm[8];
  // 1290 gives "21:30". The hour wraps at 24 but the word in logon_minute does not: 1500 gives
  // "01:00" here and stays 1500 there.
  std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", (s.logon_minutes / 60) % 24, s.logon_minutes % 60);
  r.set_field(logon_time, 5, hhmm);
  r.set_u16(time_allowed, static_cast<std::uint16_t>(s.minutes));
  r.set_u16(download_k, s.download_k);
  r.set_u8(sysrec::conference, s.conference);
  // Conference 0 counts as visited: the host showed its news at logon.
  for (std::size_t i = 0; i < 5; ++i) r.set_u8(conf_map + i, i == 0 ? 0x01 : 0x00);
  r.set_u16(conf_add_time, 0);
  r.set_u16(credit_minutes, 0);
  r.set_field(language, 4, "");
  r.set_field(full_name, 25, s.full_name);
  // Starts equal to time_allowed, since minutes_used is 0.
  r.set_u16(minutes_left, static_cast<std::uint16_t>(s.minutes));
  r.set_u16(conference_high, s.conference_high);
  return r;
}

const std::vector<FieldInfo>& host_record_fields() {
  using namespace sysrec;
  using K = FieldInfo::Kind;
  // Offsets are the same constants make_host_record writes with. The width sets the bounds check,
  // but show_value reads a fixed number of bytes for the numeric kinds, so a Word row needs width
  // 2.
  static const std::vector<FieldInfo> fields = {
      {"display on local screen", display, 2, K::Text},
      {"printer", printer, 2, K::Text},
      {"page bell", page_bell, 2, K::Text},
      {"caller alarm", caller_alarm, 2, K::Text},
      {"sysop next", sysop_next, 1, K::Text},
      {"error correcting", error_correcting, 2, K::Text},
      {"graphics", graphics, 1, K::Text},
      {"node chat status", node_chat, 1, K::Text},
      {"port speed", port_speed, 5, K::Text},
      {"connect speed", connect_speed, 5, K::Text},
      {"user record number", user_number, 2, K::Word},
      {"first name", first_name, 15, K::Text},
      {"password (host field 40)", kHostField40, 12, K::Secret},
      {"logon minutes", logon_minute, 2, K::Word},
      {"minutes used", minutes_used, 2, K::SignedWord},
      {"logon time", logon_time, 5, K::Text},
      {"time allowed", time_allowed, 2, K::SignedWord},
      {"download allowance K", download_k, 2, K::Word},
      {"conference", conference, 1, K::Byte},
      {"conferences joined", conf_map, 5, K::Bits},
      {"host field 71", kHostField71, 5, K::Text},
      {"conference add time", conf_add_time, 2, K::SignedWord},
      {"credit minutes", credit_minutes, 2, K::SignedWord},
      {"language", language, 4, K::Text},
      {"full name", full_name, 25, K::Text},
      {"minutes remaining", minutes_left, 2, K::SignedWord},
      {"host fields 111", kHostField111, 31, K::Text},
      {"conference above 254", conference_high, 2, K::Word},
  };
  return fields;
}

const std::vector<FieldInfo>& user_record_fields() {
  using namespace userrec;
  using K = FieldInfo::Kind;
  // Last-read numbers take four bytes per conference, so conference n is at last_read + 4 * n;
  // rows exist for 0 to 2.
  static const std::vector<FieldInfo> fields = {
      {"name", name, 25, K::Text},
      {"city", city, 24, K::Text},
      {"date of last call", last_date, 6, K::Text},
      {"time of last call", last_time, 5, K::Text},
      {"expert mode", expert, 1, K::Text},
      {"editor flags", packed_flags, 1, K::Bits},
      {"security level", security, 1, K::Byte},
      {"number of calls", times_on, 2, K::Word},
      {"page length", page_length, 1, K::Byte},
      {"minutes used today", minutes_today, 2, K::Word},
      {"expiry date", expiry_date, 6, K::Text},
      {"last conference", last_conference, 1, K::Byte},
      {"registered conferences", registered_map, 5, K::Bits},
      {"scanned conferences", scan_map, 5, K::Bits},
      {"last read in conference 0", last_read, 4, K::MbfSingle},
      {"last read in conference 1", last_read + 4, 4, K::MbfSingle},
      {"last read in conference 2", last_read + 8, 4, K::MbfSingle},
      {"EXTUSER record", extuser_record, 2, K::Word},
      {"toolkit flags", toolkit_flags, 1, K::Bits},
      {"conference above 254", conference_high, 2, K::Word},
  };
  return fields;
}

namespace {

std::string show_value(const FieldInfo& f, std::string_view bytes) {
  // Must come before the pointer is formed: describe_changes passes an empty view for an image too
  // short to hold the field.
  if (bytes.size() < f.offset + f.width) return "(absent)";
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data()) + f.offset;
  char buf[16];
  switch (f.kind) {
    case FieldInfo::Word:
      return std::to_string(support::get_u16(p));
    case FieldInfo::SignedWord:  // the time fields: the event lowers them below 0
      return std::to_string(static_cast<std::int16_t>(support::get_u16(p)));
    case FieldInfo::Byte:
      return std::to_string(p[0]);
    case FieldInfo::MbfSingle:
      return std::to_string(get_mbf_single(p));
    case FieldInfo::Bits: {
      std::string out;
      for (std::size_t i = 0; i < f.width; ++i) {
        // Bytes are shown in stored order, not joined into a number: a map of 03 00 00 00 00
        // prints as "03 00 00 00 00".
        std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", p[i]);
        out += buf;
      }
      return out;
    }
    case FieldInfo::Secret: {
      // Spaces and NULs both count as blank. When one password replaces another, the line reads
      // "(set, not shown)" on both sides, which tells of the change without the text.
      bool blank = std::all_of(p, p + f.width, [](std::uint8_t c) { return c == ' ' || c == 0; });
      return blank ? "(blank)" : "(set, not shown)";
    }
    case FieldInfo::Text:
      break;
  }
  std::string out = "\"";
  for (std::size_t i = 0; i < f.width; ++i) {
    unsigned char c = p[i];
    // Quotes and backslashes are escaped too, so the closing quote and the \x codes can't be
    // mistaken for field content. Trailing spaces stay inside the quotes, so a change in padding
    // can be seen.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace

std::vector<std::string> describe_changes(const std::vector<FieldInfo>& fields,
                                          std::string_view before, std::string_view after) {
  std::vector<std::string> out;
  for (const FieldInfo& f : fields) {
    std::size_t end = f.offset + f.width;
    if (end > before.size() && end > after.size()) continue;
    // The view is cut at the field's end but still starts at the record's start, so f.offset
    // remains valid in it and in show_value. An empty view means the image doesn't reach the end
    // of the field: with 100 bytes before and 144 after, the field at 111 (end 142) prints
    // "(absent)" on the left.
    std::string_view a = before.size() >= end ? before.substr(0, end) : std::string_view();
    std::string_view b = after.size() >= end ? after.substr(0, end) : std::string_view();
    // The empty checks must come first, because substr throws when the offset lies past the end of
    // the view.
    bool same = !a.empty() && !b.empty() && a.substr(f.offset) == b.substr(f.offset);
    if (same) continue;
    out.push_back(std::string(f.name) + ": " + show_value(f, a) + " -> " +
                  show_value(f, b));
  }
  return out;
}

}  // namespace pcbhost
