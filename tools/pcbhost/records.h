// The records pcbhost writes as the host would: the PCBOARD.SYS door record for a
// call, USERS records and PCBNDX index entries, and a field-by-field comparison of
// two images for the report after a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostfiles/door_record.h"
#include "hostfiles/user_index.h"
#include "hostfiles/users.h"
#include "support/bytes.h"

namespace pcbhost {

// PCBOARD.SYS as the host writes it: the 144-byte part the door interprets, in
// the door's own layout (hostfiles::host offsets).
inline constexpr std::size_t kHostRecordSize = hostfiles::kHostHeadSize;
using HostRecord = support::ByteRecord<kHostRecordSize>;
namespace sysrec = hostfiles::host;
// Host fields the door carries through without reading them.
inline constexpr std::size_t kHostField40 = 40, kHostField71 = 71, kHostField111 = 111;
// Where hosts keep the node number and the com port (binary bytes, some hosts).
inline constexpr std::size_t kHostNodeByte = 111, kHostComPortByte = 125;

// One USERS record (400 bytes), in the door's layout (hostfiles::user offsets).
inline constexpr std::size_t kUserRecordSize = hostfiles::kUserRecordSize;
using UserRecord = hostfiles::UserRecord;
namespace userrec = hostfiles::user;
// Editor choice bits of the packed flags byte.
inline constexpr std::uint8_t kEditorNoQuestion = 0x08, kEditorVisual = 0x10;

// PCBNDX.<letter> entries: record number (word) then the 25-character name.
inline constexpr std::size_t kIndexEntrySize = hostfiles::kIndexRecordSize;

// A user of the sample system, in the terms the USERS record holds.
struct SampleUser {
  std::string_view name;  // upper case, at most 25
  std::string_view city;
  std::string_view password;
  std::uint8_t security;
  bool expert;
  std::uint8_t editor_flags;
  std::uint8_t page_length;
  std::string_view expiry;  // YYMMDD, "000000" for none
  std::uint8_t expired_security;
  std::int16_t times_on;
  std::string_view last_date;  // YYMMDD
  std::string_view comment;
  std::uint32_t last_read_main;  // last message read in conference 0
  std::uint8_t conf_member_bits;  // conferences 0-7 registered and selected for scans
};
UserRecord make_user_record(const SampleUser& u, std::uint16_t record_number);

// The session a call hands the door.
struct CallSettings {
  std::uint16_t user_number = 0;  // 1-based USERS record
  std::string full_name;          // as in USERS
  bool graphics = true;
  std::string connect_speed = "38400";  // "Local" for a caller at the console
  std::string port_speed = "38400";
  int minutes = 60;            // time allowed
  int logon_minutes = 0;       // minutes since midnight
  std::uint16_t download_k = 1024;
  std::uint8_t conference = 0;
  std::uint16_t conference_high = 0;
};
HostRecord make_host_record(const CallSettings& s);

// MbfSingle numbers (the message base's conversions).
void put_mbf_single(std::uint8_t* p, std::uint32_t value);
std::int32_t get_mbf_single(const std::uint8_t* p);

// What a report says about a field of a record.
struct FieldInfo {
  std::string_view name;
  std::size_t offset;
  std::size_t width;
  enum Kind { Text, Word, SignedWord, Byte, Bits, MbfSingle, Secret } kind;  // Secret: never shown
};
const std::vector<FieldInfo>& host_record_fields();
const std::vector<FieldInfo>& user_record_fields();

// One line per field that differs between the two images ("name: old -> new");
// bytes present in only one image count as changed, a field beyond both is skipped.
std::vector<std::string> describe_changes(const std::vector<FieldInfo>& fields,
                                          std::string_view before, std::string_view after);

}  // namespace pcbhost
