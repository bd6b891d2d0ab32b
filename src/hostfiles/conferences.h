// The conference table CONFINFO: one 473-byte ConfRecord per conference, built
// from the host's conference configuration (33-line blocks) by the first run
// that finds it missing, and the current-conference record loaded from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"
#include "support/shortstr.h"

namespace hostfiles {

inline constexpr std::size_t kConfRecordSize = 473;
inline constexpr int kConfBlockLines = 33;

// Text fields hold a length byte and the characters (zero after them in a
// built record); flags are single bytes; numbers 16-bit little-endian.
struct ConfRecord : support::ByteRecord<kConfRecordSize> {
  static constexpr std::size_t kName = 0, kPathPair = 11, kPrivateMode = 12, kEchoMode = 13,
                               kAddSecurity = 14, kAddMinutes = 16, kLine9 = 18, kMsgFile = 20,
                               kPathA1 = 52, kPathA2 = 84, kPathB1 = 116, kPathB2 = 148,
                               kNewsFile = 180, kLine21 = 212, kLine22 = 244, kLine24 = 276,
                               kBulletinList = 308, kAutoRegMin = 340, kAutoRegMax = 341,
                               kLine30 = 342, kLine31 = 374, kLine2 = 406, kZero407 = 407,
                               kDownloadList = 408, kPublic = 440, kStamp = 441, kZero457 = 457;
  static constexpr std::size_t kNameWidth = 11, kPathWidth = 32, kStampWidth = 16;

  // A length-prefixed text field of `width` bytes (at most width - 1 characters).
  std::string_view text(std::size_t off, std::size_t width) const;
  void set_text(std::size_t off, std::size_t width, std::string_view s);

  std::string_view name() const { return text(kName, kNameWidth); }
  std::string_view msg_file() const { return text(kMsgFile, kPathWidth); }
  std::uint8_t private_mode() const { return u8(kPrivateMode); }
  std::uint8_t echo_mode() const { return u8(kEchoMode); }
  std::uint16_t add_security() const { return u16(kAddSecurity); }
  bool is_public() const { return u8(kPublic) != 0; }
  // 0 is taken as 255.
  std::uint8_t auto_reg_min() const { return u8(kAutoRegMin) ? u8(kAutoRegMin) : 255; }
  std::uint8_t auto_reg_max() const { return u8(kAutoRegMax) ? u8(kAutoRegMax) : 255; }
};
static_assert(sizeof(ConfRecord) == kConfRecordSize);

struct ConferenceState {
  ConfRecord current;                 // the record of the conference last loaded
  std::uint16_t current_number = 0;
  std::int16_t highest = -1;          // (CONFINFO size div 473) - 1
};
ConferenceState& conference_state();
void reset_conferences_for_tests();

// The CONFINFO name, whole: environment CONFINFO, else "CONFINFO".
std::string confinfo_name();

// What the door shows and logs while open_conference_table waits and builds.
struct ConferenceTableEvents {
  // Before each one-second wait for another node; false ends the waits (the
  // call is over).
  std::function<bool()> waiting;
  // Every tenth of that second; false ends the waits.
  std::function<bool()> still_waiting;
  // A line for the log: the table built by this program, or built again.
  std::function<void(std::string_view)> note;
};
// Makes sure CONFINFO exists (building it when missing, after ten one-second
// waits for another node that the events may end; at once when the table was
// cut short) and sets the highest conference number.
void open_conference_table(const ConferenceTableEvents& events = {});
// Conference 0's message file as the table has it or, while there is no
// table, as building it would take it from the conference configuration;
// "" when neither can be read.  Nothing is built or loaded.
std::string main_message_file();
// Reads record c into the current-conference record (fatal beyond the table).
void load_conference(std::uint16_t c);
// The current conference's message file, whole.  CONFINFO's field keeps 31
// characters; a name that fills it is read again, whole, from the
// conference configuration, and taken when it begins with those 31.  When
// the configuration no longer holds it, the door stops with a report naming
// the conference, both names and the remedy: a cut name may be another
// conference's base.
std::string current_msg_file();
// The whole name for record `rec` of conference c from the configuration's
// blocks (readbas, which must be free); the problem's text and detail, or
// empty texts when the name is whole.
struct WholeName {
  std::string name, problem, detail;
};
WholeName whole_msg_file(const ConfRecord& rec, std::uint16_t c);
std::int16_t highest_conference();
ConfRecord& current_conference();

// The build itself: reads blocks from the open configuration (readbas) and
// appends at most `max_records` records to `out`.  Returns the count.
int build_conference_records(std::vector<std::uint8_t>& out, std::string_view public_confs, int max_records);

}  // namespace hostfiles
