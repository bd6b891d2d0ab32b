// PCBNDX.A ... PCBNDX.Z: the host's user-name index, one file per initial letter,
// 27-byte records in any order (2-byte USERS record number, 25-character
// upper-case name), and the name lookup through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hostfiles/users.h"

namespace hostfiles {

inline constexpr std::size_t kIndexRecordSize = 27;
inline constexpr std::size_t kIndexBufferRecords = 150;

using NameKey = std::array<char, user::name_width>;  // space padded

// The name as a 25-byte key: cut or padded with spaces.
NameKey name_key(std::string_view name);
// The three lower-case Nordic letters of code page 865 to their capitals
// (0x91 -> 0x92, 0x9B -> 0x9D, 0x86 -> 0x8F), in place.
void normalise_nordic(NameKey& key);

// Looks the name up: the record gets spaces, then (when the name starts with a
// letter A-Z and is in the index in user_index_dir) the user's USERS record.
// The name is normalised in place.  "SYSOP" finds record 1 as soon as the
// index file opens.  Returns whether the user was found.
bool find_user(UserRecord& rec, NameKey& name);
bool find_user(UserRecord& rec, std::string_view name);
// The USERS record number the index gives for the name (normalised in place
// as above), 0 when none; "SYSOP" is record 1.
std::uint16_t find_user_number(NameKey& name);

// One index record, and the file name of a letter's index in a directory.
std::string pcbndx_record(std::uint16_t record_number, std::string_view name);
std::string pcbndx_file_name(std::string_view index_dir, char letter);

// For a sample system: writes PCBNDX.<letter> files into index_dir for the
// given users (record numbers 1-based), one file per initial letter present.
struct IndexEntry {
  std::uint16_t record_number;
  std::string_view name;
};
bool write_pcbndx(std::string_view index_dir, const IndexEntry* entries, std::size_t count);

}  // namespace hostfiles
