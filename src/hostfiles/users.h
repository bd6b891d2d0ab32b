// The host's USERS file (one 400-byte record per user, record n at (n-1)*400),
// reading and writing records with their guards, and the caller's own record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/bytes.h"
#include "support/shortstr.h"

namespace hostfiles {

inline constexpr std::size_t kUserRecordSize = 400;

// Offsets of the USERS record (widths beside them).  Text space-padded.
namespace user {
inline constexpr std::size_t name = 0;            // 25, upper case
inline constexpr std::size_t city = 25;           // 24
inline constexpr std::size_t password = 49;       // 12
inline constexpr std::size_t data_phone = 61;     // 13
inline constexpr std::size_t home_phone = 74;     // 13
inline constexpr std::size_t last_date = 87;      // 6, YYMMDD
inline constexpr std::size_t last_time = 93;      // 5, HH:MM
inline constexpr std::size_t expert = 98;         // 1, "Y"
inline constexpr std::size_t packed_flags = 100;  // 1
inline constexpr std::size_t security = 107;      // 1
inline constexpr std::size_t times_on = 108;      // 2, signed
inline constexpr std::size_t page_length = 110;   // 1
inline constexpr std::size_t files_up = 111;      // 2
inline constexpr std::size_t files_down = 113;    // 2
inline constexpr std::size_t bytes_today = 115;   // 8, MbfDouble
inline constexpr std::size_t comment1 = 123;      // 30
inline constexpr std::size_t comment2 = 153;      // 30
inline constexpr std::size_t minutes_today = 183; // 2
inline constexpr std::size_t expiry_date = 185;   // 6, YYMMDD, "0..." = none
inline constexpr std::size_t expired_security = 191;  // 1
inline constexpr std::size_t last_conference = 192;   // 1; 0 or 255 defer to 398
inline constexpr std::size_t registered_map = 193;    // 5, bit i
inline constexpr std::size_t scan_map = 203;          // 5, bit i
inline constexpr std::size_t total_down = 208;        // 8, MbfDouble
inline constexpr std::size_t total_up = 216;          // 8, MbfDouble
inline constexpr std::size_t last_read = 225;         // 40 x 4, MbfSingle
inline constexpr std::size_t extuser_record = 390;    // 2; 0 or 0x2020 = none
inline constexpr std::size_t toolkit_flags = 392;     // 1
inline constexpr std::size_t conf_shown = 393;        // 1
inline constexpr std::size_t archive_number = 394;    // 1
inline constexpr std::size_t extra_download_k = 396;  // 2
inline constexpr std::size_t conference_high = 398;   // 2

inline constexpr std::size_t name_width = 25;
inline constexpr std::size_t date_width = 6;
inline constexpr std::size_t time_width = 5;
inline constexpr std::size_t map_width = 5;
inline constexpr int map_conferences = 40;
}  // namespace user

using UserRecord = support::ByteRecord<kUserRecordSize>;
static_assert(sizeof(UserRecord) == kUserRecordSize);

// Bit c of a 5-byte conference map (c 0..39): bit c mod 8 of byte c div 8.
bool map_bit(const std::uint8_t* map, int c);
void set_map_bit(std::uint8_t* map, int c, bool on);

// The caller's record and the values derived from it for the session.
struct CurrentUser {
  UserRecord record;
  std::uint16_t security = 0;    // current security level
  std::uint16_t conference = 0;  // current conference
  support::ShortStr<30> full_name;
  // The caller's USERS record: the door record's number when that record
  // bears the caller's name, else the one the index gives for the name.
  std::uint16_t record_number = 0;
  bool loaded = false;
  // The load opened USERS for reading and writing: it took a writer then.
  bool opened_for_writing = false;
};
CurrentUser& current_user();
// A second record for looking up other users (the addressee of a message).
UserRecord& shared_user_record();
void reset_users();  // both records zero-filled, nothing loaded

// USERS record n (1-based); the guards of the record reads and writes (open
// fatal 9999 / 9998, "ATTEMPTED READ/WRITE BEYOND EOF", short transfers).
void read_user(UserRecord& rec, std::uint16_t n);
void write_user(const UserRecord& rec, std::uint16_t n);

// The highest record number PCBOARD.SYS (offset 23), the user index and
// USERS offset 390 can hold.  The file itself may hold more records.
inline constexpr std::uint32_t kHighestRecordNumber = 0xFFFF;

// How the search for the caller's record ended: when not loaded, the
// caller's name, the user number PCBOARD.SYS gave and what that record is
// (its name, or "beyond the end of the file"), and, when the caller's own
// record lies past the highest record number (where the 16-bit numbers of
// PCBOARD.SYS and the index wrap to another user's record), its number.
struct CallerSearch {
  bool loaded = true;
  std::string name;
  std::uint16_t number = 0;
  std::string there;
  std::uint32_t beyond_limit = 0;
};
// Reads the caller's record (host record offset 23, taken as it is in a local
// session, else checked against the caller's name and looked up in the user
// index) and derives the current security (expired level in subscription
// mode), conference and full name.  A caller found nowhere is not loaded.
[[nodiscard]] CallerSearch load_current_user(bool local_session);
// Conference 0 made current (its added security taken off) and the caller's
// record written back under its number.  The time used is accounted in the
// host record before (the session's save_caller does both).
void save_current_user();

// Pure parts of load_current_user.
// today_yymmdd: today's date as YYMMDD.
std::uint16_t current_security(const UserRecord& rec, bool subscription_mode, std::string_view today_yymmdd);
std::uint16_t current_conference(const UserRecord& rec);

// A USERS record for a sample system or a test: spaces, the name upper-cased,
// the given security and page length, expiry "000000", no EXTUSER record.
struct UserSpec {
  std::string_view name;
  std::string_view city = "";
  std::string_view password = "";
  std::uint8_t security = 10;
  std::uint8_t page_length = 23;
  bool expert = false;
  std::string_view last_date = "000000";  // YYMMDD
  std::string_view expiry_date = "000000";
  std::uint8_t expired_security = 0;
  std::uint16_t last_conference = 0;      // above 254 goes into offset 398
  std::uint8_t archive_number = 0;
};
UserRecord make_user_record(const UserSpec& want);

}  // namespace hostfiles
