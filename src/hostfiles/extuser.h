// EXTUSER, the toolkit's extension of the per-conference user data beyond the 40
// conferences a USERS record holds, and the in-memory ExtUser block.
//
// File: fixed records of 119 + 5*C bytes, C the extension count.  Record 0 is the
// header: bytes 0-1 hold C (a word when byte 1 is below 32, else a one-byte
// count followed by text), the rest zero.  Record r >= 1 belongs to the user whose
// USERS offset 390 is r: bytes 5-29 the name, byte 30 the auto-registration lock,
// then at 119 + 5k the flags and MbfSingle last-read pointer of conference 40 + k.
//
// Block: 319 + 5*C bytes; 0-118 the file record's first 119 bytes, then one
// 5-byte entry (flags, MbfSingle pointer) for every conference 0 .. 39 + C at
// 119 + 5c.  Entries 0-39 come from the USERS record, the rest from the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "hostfiles/users.h"
#include "support/shortstr.h"

namespace hostfiles {

inline constexpr std::uint16_t kDefaultExtCount = 90;
inline constexpr std::size_t kExtHeadSize = 119;
inline constexpr std::uint16_t kNoExtRecord = 0x2020;

namespace ext {
inline constexpr std::size_t name = 5;        // 25
inline constexpr std::size_t reg_lock = 30;   // 1: 1 = never register automatically
inline constexpr std::size_t entries = 119;   // 5 per conference
inline constexpr std::size_t entry_size = 5;
}  // namespace ext

// Conference flag bits of an entry.
inline constexpr std::uint8_t kConfRegistered = 0x80;
inline constexpr std::uint8_t kConfJoined = 0x10;
inline constexpr std::uint8_t kConfScan = 0x01;

inline std::size_t ext_record_size(std::uint16_t c) { return kExtHeadSize + 5u * c; }
inline std::size_t ext_block_size(std::uint16_t c) { return 319u + 5u * c; }
// C from the header's first two bytes.
std::uint16_t ext_count_from_header(std::uint8_t b0, std::uint8_t b1);

// One user's extended data for every conference 0 .. 39 + C.  Accessors refuse
// conferences beyond the block (nullptr / false / no effect).
class ExtUser {
 public:
  ExtUser() = default;
  explicit ExtUser(std::uint16_t ext_count) { allocate(ext_count); }
  void allocate(std::uint16_t ext_count);  // zero-filled
  void clear();                            // zero-fill, keep the size
  bool allocated() const { return !bytes_.empty(); }
  std::uint16_t ext_count() const { return count_; }
  int highest_conference() const { return allocated() ? 39 + count_ : -1; }
  bool has(int conference) const { return allocated() && conference >= 0 && conference <= highest_conference(); }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }

  // Entry of a conference (flags byte then 4 pointer bytes), nullptr beyond the block.
  std::uint8_t* entry(int conference);
  const std::uint8_t* entry(int conference) const;
  std::uint8_t flags(int conference) const;  // 0 beyond the block
  void set_flags(int conference, std::uint8_t f);
  bool flag(int conference, std::uint8_t bit) const { return (flags(conference) & bit) != 0; }
  void set_flag(int conference, std::uint8_t bit, bool on);
  std::uint8_t* last_read(int conference);  // 4 bytes MbfSingle, nullptr beyond the block
  std::uint8_t reg_lock() const { return allocated() ? bytes_[ext::reg_lock] : 0; }
  void set_reg_lock(std::uint8_t v) { if (allocated()) bytes_[ext::reg_lock] = v; }
  std::string_view name() const;

 private:
  std::uint16_t count_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// Module state: the extension count of the session, the file name, the caller's block.
struct ExtUserState {
  std::uint16_t ext_count = kDefaultExtCount;
  bool header_read = false;
  std::string file_name;            // whole; empty: EXTUSER from the environment, else "EXTUSER"
  ExtUser caller;                   // the caller's block (memory only)
};
ExtUserState& extuser_state();
void reset_extuser();
std::uint16_t ext_count();
std::string_view extuser_file_name();
void set_extuser_file_name(std::string_view name);

// The caller's block, allocated zero-filled for the current C when missing.
ExtUser& caller_extuser();

// C from the header of the open EXTUSER, or -1 when the file is shorter than
// its header (then no user has a record in it); a read that fails is fatal.
int whole_header_count(int handle);
// Opens EXTUSER read-write (fatal 103) and derives C from its header, or creates
// it (fatal 104) with a header for the current C and sets the caller's USERS
// offset 390 to 0; one shorter than its header is made again so.  Either way
// the caller's block exists afterwards.  Returns the handle.
int open_extuser();
// Opens EXTUSER read-only (the addressee lookup); fatal with the given code.
int open_extuser_read(int fatal_code);

// Record r into a block sized for the session's C (first 119 bytes at 0, the
// rest at 319); zero-filled when r is 0x2020 or not below the file's record count.
void read_extuser(int handle, std::uint16_t r, ExtUser& block);
// The reverse; r beyond the end of file is fatal.
void write_extuser(int handle, std::uint16_t r, const ExtUser& block);
// Entries 0-39 from a USERS record (and the host record's joined map).
void users_to_extuser(ExtUser& block, const UserRecord& rec);
// The same with the joined map given (pure).
void users_to_extuser(ExtUser& block, const UserRecord& rec, const std::uint8_t* joined_map);

// Reads another user's block: a record whose name differs from the user's is
// taken as absent (zero-filled block).
void read_extuser_for(int handle, const UserRecord& rec, ExtUser& block);

}  // namespace hostfiles
