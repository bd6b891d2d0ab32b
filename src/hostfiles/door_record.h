// PCBOARD.SYS, the door record the host writes before it runs the door and reads
// back afterwards: its layout, the image kept in memory, reading and writing back.
//
// Layout (little-endian words, space-padded text without a length byte, flags
// "-1" on / " 0" off of which only the first character counts).  The file is read
// as two pieces, at most 144 bytes and then at most 1000 more; the byte count of
// each piece is remembered and exactly those counts are written back, so a record
// of any length up to 1144 bytes survives the round trip and bytes the door does
// not understand travel through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/bytes.h"
#include "support/shortstr.h"

namespace hostfiles {

inline constexpr std::size_t kHostHeadSize = 144;   // first piece
inline constexpr std::size_t kHostRestSize = 1000;  // second piece, carried through
inline constexpr std::size_t kHostRecordSize = kHostHeadSize + kHostRestSize;

// Offsets of the fields the door uses (widths beside them).
namespace host {
inline constexpr std::size_t display = 0;           // 2, flag: local screen on
inline constexpr std::size_t printer = 2;           // 2, flag: log lines also printed
inline constexpr std::size_t page_bell = 4;         // 2, flag
inline constexpr std::size_t caller_alarm = 6;      // 2, flag: BEL reaches the local screen
inline constexpr std::size_t sysop_next = 8;        // 1, "X": host exits after this caller
inline constexpr std::size_t error_correcting = 9;  // 2, flag
inline constexpr std::size_t graphics = 11;         // 1, "Y" graphics, "7" 7-bit line
inline constexpr std::size_t node_chat = 12;        // 1, "A" available for chat
inline constexpr std::size_t port_speed = 13;       // 5, text
inline constexpr std::size_t connect_speed = 18;    // 5, text; "L..." = local caller
inline constexpr std::size_t user_number = 23;      // 2, word, 1-based USERS record
inline constexpr std::size_t first_name = 25;       // 15
inline constexpr std::size_t logon_minute = 52;     // 2, word: minutes since midnight
inline constexpr std::size_t minutes_used = 54;     // 2, word
inline constexpr std::size_t logon_time = 56;       // 5, "HH:MM"
inline constexpr std::size_t time_allowed = 61;     // 2, word
inline constexpr std::size_t download_k = 63;       // 2, word; 32767 = unlimited
inline constexpr std::size_t conference = 65;       // 1, byte
inline constexpr std::size_t conf_map = 66;         // 5, bit i = joined conference i
inline constexpr std::size_t conf_add_time = 76;    // 2, word
inline constexpr std::size_t credit_minutes = 78;   // 2, word
inline constexpr std::size_t language = 80;         // 4
inline constexpr std::size_t full_name = 84;        // 25
inline constexpr std::size_t minutes_left = 109;    // 2, word
inline constexpr std::size_t conference_high = 142; // 2, word: conference above 254
inline constexpr std::size_t rest = 144;            // up to 1000, carried through

inline constexpr std::size_t speed_width = 5;
inline constexpr std::size_t first_name_width = 15;
inline constexpr std::size_t logon_time_width = 5;
inline constexpr std::size_t language_width = 4;
inline constexpr std::size_t full_name_width = 25;
inline constexpr std::size_t conf_map_width = 5;
// Blanked after a logoff by the door: the host then finds no caller on the node.
inline constexpr std::size_t logoff_blank_first = 9;
inline constexpr std::size_t logoff_blank_last = 127;
}  // namespace host

using HostRecord = support::ByteRecord<kHostRecordSize>;
static_assert(sizeof(HostRecord) == kHostRecordSize);

// The record image and what is derived from it when it is read.
struct DoorRecordState {
  HostRecord image;
  std::size_t head_count = 0;  // bytes read into (and written back from) 0..143
  std::size_t rest_count = 0;  // bytes read into (and written back from) 144..1143
  // The image came from a complete read of the file; nothing else is ever
  // written back, so a failed or missing read cannot truncate the host's file.
  bool read_whole = false;

  support::ShortStr<8> connect_speed_text{"Local"};
  support::ShortStr<20> first_name;
  support::ShortStr<4> language;
  bool graphics = false;        // graphics byte "Y"
  bool seven_bit_line = false;  // graphics byte "7" (derived after the system configuration)
};

DoorRecordState& door_record();
inline HostRecord& host_record() { return door_record().image; }

// The start-up image: spaces, with the defaults "-1" (display), "Local"
// (connect speed) and "19200" (port speed); counts zero, not read.
void reset_door_record();
inline void reset_door_record_for_tests() { reset_door_record(); }

// Reads PCBOARD.SYS in system_dir (fatal 9990 when it cannot be opened)
// and, when it names a logged-in caller, derives the connect-speed text,
// graphics, first name and language.  False when no caller is logged in.
bool read_host_record(std::string_view system_dir);

// Writes the image back to system_dir with the counts read (fatal 112 when
// it cannot be created); offsets 65 and 142 are refreshed from the caller's
// user record first.  After a logoff (blank_caller) offsets 9..127 go out as
// spaces.  An image that was not read whole is never written: false.
bool write_host_record(std::string_view system_dir, bool blank_caller = false);

// True when the record names a logged-in caller: a full name that starts above a
// space, and a user-number field that is neither two spaces nor "-1".
bool host_record_has_caller(const HostRecord& rec);
// The derived values of an image (used by read_host_record).
void derive_host_values(DoorRecordState& st);
// Copies the conference fields the user record keeps current into the image.
void refresh_host_conference(HostRecord& rec, std::uint8_t last_conference, std::uint16_t conference_high);

}  // namespace hostfiles
