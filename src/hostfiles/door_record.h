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

#include <array>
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

// The forms of the record hosts write.  Seconds cannot be told from minutes by
// their value, so the sysop names the host (KELHOST).
enum class HostForm {
  Pcboard,  // PCBoard's own units; what another host writes there is taken with sense
  // WWIV 5.x: offsets 61 and 109 hold the seconds left (at most 32,767), offset 52
  // the caller's total minutes online over all calls and offset 56 its "HH:MM".
  Wwiv,
};

// How a record is taken: the host's form and the door's own start, which stands
// in for a logon time the record does not hold or holds wrong.
struct HostReading {
  HostForm form = HostForm::Pcboard;
  int start_minute = 0;                     // minute of the day the door started
  support::ShortStr<5> start_time{"00:00"};  // "HH:MM" of the same
};

// What taking a record with sense had to correct, bit by bit.
enum HostCorrection : unsigned {
  kLogonMinute = 1,    // offset 52 not a minute of the day: the door's start
  kLogonTime = 2,      // offset 56 not "HH:MM" of a time of day: the door's start
  kOverADay = 4,       // a minute count (54, 61, 76, 78) beyond one day: one day
  kNulPadding = 8,     // a text field ended by a NUL: blanks from there on
};

// A field the door took in its own terms.  Unless the door changes it later it
// goes back as read; one in the host's own units goes back as read in any case.
struct TakenField {
  std::uint8_t offset = 0;
  std::uint8_t width = 0;
  bool host_units = false;
};

// The record image and what is derived from it when it is read.
struct DoorRecordState {
  HostRecord image;
  std::size_t head_count = 0;  // bytes read into (and written back from) 0..143
  std::size_t rest_count = 0;  // bytes read into (and written back from) 144..1143
  // The image came from a complete read of the file; nothing else is ever
  // written back, so a failed or missing read cannot truncate the host's file.
  bool read_whole = false;
  // It was read through an open for reading and writing: it took a writer then.
  bool opened_for_writing = false;

  support::ShortStr<8> connect_speed_text{"Local"};
  support::ShortStr<20> first_name;
  support::ShortStr<4> language;
  bool graphics = false;        // graphics byte "Y"
  bool seven_bit_line = false;  // graphics byte "7" (derived after the system configuration)

  // The head as the file held it, the fields taken in the door's terms and
  // their values then (see take_host_fields).
  support::ByteRecord<kHostHeadSize> as_read;
  support::ByteRecord<kHostHeadSize> as_taken;
  std::array<TakenField, 16> taken{};
  std::size_t taken_count = 0;
  unsigned corrections = 0;  // HostCorrection bits of the last reading
  // How the session takes the record, settled at its first reading so that a
  // record read again after a program keeps the door's start as its logon.
  HostReading reading;
  bool reading_settled = false;
  bool corrections_logged = false;
};

DoorRecordState& door_record();
inline HostRecord& host_record() { return door_record().image; }

// The start-up image: spaces, with the defaults "-1" (display), "Local"
// (connect speed) and "19200" (port speed); counts zero, not read.
void reset_door_record();

// Reads PCBOARD.SYS in system_dir (fatal 9990 when it cannot be opened)
// and, when it names a logged-in caller, takes its fields as `how` says
// (take_host_fields) and derives the connect-speed text, graphics, first name
// and language.  False when no caller is logged in.
bool read_host_record(std::string_view system_dir, const HostReading& how = {});

// Puts the image's fields into the door's units and takes what another host
// writes with sense: a logon minute outside 0..1439 or a logon time that is not
// "HH:MM" of a time of day becomes the door's start, a minute count beyond one
// day is one day, a text field ended by a NUL (port and connect speed, first
// and full name, language) is blank from the NUL on.  In WWIV's form the logon
// minute and time are the door's start and the seconds left at 61 and 109 are
// whole minutes.  Remembers the record as read and the fields taken; returns
// the HostCorrection bits (none for what the named form is known to hold).
unsigned take_host_fields(DoorRecordState& st, const HostReading& how);

// The head as it goes back to the host: the image, with each taken field as
// the file held it where the door has not changed it since, and always where
// it held the host's own units.
support::ByteRecord<kHostHeadSize> head_to_write(const DoorRecordState& st);

// Writes the image back to system_dir with the counts read (fatal 112 when
// it cannot be created); offsets 65 and 142 are refreshed from the caller's
// user record first and the taken fields go back as head_to_write says.
// After a logoff (blank_caller) offsets 9..127 go out as spaces.  An image
// that was not read whole is never written: false.
bool write_host_record(std::string_view system_dir, bool blank_caller = false);

// True when the record names a logged-in caller: a full name that starts above a
// space, and a user-number field that is neither two spaces nor "-1".
bool host_record_has_caller(const HostRecord& rec);
// The derived values of an image (used by read_host_record).
void derive_host_values(DoorRecordState& st);
// Copies the conference fields the user record keeps current into the image.
void refresh_host_conference(HostRecord& rec, std::uint8_t last_conference, std::uint16_t conference_high);

}  // namespace hostfiles
