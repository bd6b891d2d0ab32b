// The message base on disk: the base header (record 0), message headers, text
// blocks and index entries in the host's layout, and the status-byte table.
//
// Message file: fixed 128-byte records addressed by 16-bit record numbers.
// Record 0 is the MsgBaseHeader; each message is a MsgHeader followed by
// (block count - 1) text blocks.  Index file ("<message file>.NDX"): 4-byte
// MBF singles; entry i is message low + i and holds header record + 1
// (negative when killed, 0 for no message).  All numbers are MBF singles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/bytes.h"
#include "support/shortstr.h"

namespace msgbase {

inline constexpr std::size_t kBlockSize = 128;
inline constexpr std::uint8_t kLineEnd = 0xE3;       // ends every text line
inline constexpr std::uint8_t kActiveFlag = 0xE1;
inline constexpr std::uint8_t kKilledFlag = 0xE2;
inline constexpr int kMaxTextBlocks = 178;           // 22,784 bytes of text
inline constexpr int kMaxLines = 257;
inline constexpr int kLineWidth = 80;
inline constexpr std::uint32_t kMaxRecords = 65536;  // 16-bit record numbers
inline constexpr std::uint16_t kNoRecord = 0xFFFF;
// The largest message number the 4-byte single holds together with every
// whole number below it (2^24): a base whose numbers go past it needs
// renumbering.
inline constexpr std::int32_t kMaxMessageNumber = 16777216;

// 4-byte MBF single <-> 32-bit integer, with the host's reading rules (truncate
// toward zero; out-of-range values read as 0).
std::int32_t mbf4_get(const std::uint8_t* p);
void mbf4_put(std::uint8_t* p, std::int32_t v);
// True, with the number, when the single at p is a whole number from 0 to
// kMaxMessageNumber, as a message number and a base header's high and low
// numbers must be.  A single out of the 32-bit range reads as 0 (mbf4_get):
// here it is no number at all.
bool mbf4_message_number(const std::uint8_t* p, std::int32_t& out);
// The single at p in decimal, as stored: whole numbers in full
// ("2147483648"), others with nine significant digits ("1.5").
std::string mbf4_text(const std::uint8_t* p);

// Record 0 of the message file.  Bytes 12-15 and 22-127 belong to the host
// and are carried over unchanged: the writer rewrites the record it read.
struct MsgBaseHeader : support::ByteRecord<kBlockSize> {
  static constexpr std::size_t kHigh = 0, kLow = 4, kActiveCount = 8, kLock = 16,
                               kLockWidth = 6;
  std::int32_t high() const { return mbf4_get(at(kHigh)); }
  std::int32_t low() const { return mbf4_get(at(kLow)); }
  std::int32_t active_count() const { return mbf4_get(at(kActiveCount)); }
  void set_high(std::int32_t v) { mbf4_put(at(kHigh), v); }
  void set_low(std::int32_t v) { mbf4_put(at(kLow), v); }
  void set_active_count(std::int32_t v) { mbf4_put(at(kActiveCount), v); }
  // A NUL or a blank in the first byte means free.
  bool locked() const { return u8(kLock) > 0x20; }
  void set_lock_text(bool take) { set_field(kLock, kLockWidth, take ? "LOCKED" : ""); }
};
static_assert(sizeof(MsgBaseHeader) == kBlockSize);

// The first record of a message.
struct MsgHeader : support::ByteRecord<kBlockSize> {
  static constexpr std::size_t kStatus = 0, kNumber = 1, kReference = 5, kBlocks = 9,
                               kDate = 10, kTime = 18, kTo = 23, kReadDate = 48,
                               kReadTime = 52, kReplyFlag = 57, kFrom = 58, kSubject = 83,
                               kPassword = 108, kActive = 120, kEcho = 121, kReserved = 122;
  static constexpr std::size_t kDateWidth = 8, kTimeWidth = 5, kNameWidth = 25,
                               kPasswordWidth = 12, kReservedWidth = 6;
  std::uint8_t status() const { return u8(kStatus); }
  std::int32_t number() const { return mbf4_get(at(kNumber)); }
  std::int32_t reference() const { return mbf4_get(at(kReference)); }
  std::uint8_t block_count() const { return u8(kBlocks); }
  std::string_view to() const { return field(kTo, kNameWidth); }
  std::string_view from() const { return field(kFrom, kNameWidth); }
  std::string_view subject() const { return field(kSubject, kNameWidth); }
  bool killed() const { return u8(kActive) == kKilledFlag; }
  void set_number(std::int32_t v) { mbf4_put(at(kNumber), v); }
  void set_reference(std::int32_t v) { mbf4_put(at(kReference), v); }
};
static_assert(sizeof(MsgHeader) == kBlockSize);

// What a status character says (the reader derives these flags from it), and
// what it becomes when the addressee (or anyone, for ALL) first reads it.
struct StatusProps {
  bool receiver_only = false;
  bool read = false;
  bool group_password = false;
  std::uint8_t on_first_read = 0;  // the same character when unchanged
};
StatusProps status_props(std::uint8_t status);

// Text blocks actually read for a header's block count: count - 1, or 1 when
// that is below 1 or above 178.
int text_blocks_for(std::uint8_t block_count);

// The lines of a message: lines[1..count] (slot 0 unused), as the reader
// splits them and as the editor composes them.
using MsgLine = support::ShortStr<kLineWidth>;
struct MsgLines {
  MsgLine line[kMaxLines + 1];
  std::uint16_t count = 0;
};

// A message being composed: its header's fields and its lines, owned by
// whoever composes it (the editor) and handed to the save.
struct Draft {
  MsgHeader header;
  MsgLines lines;
};

// Splits a text stream into lines: 0xE3 ends a line; a line keeps its first
// 79 characters and its last one; past 257 lines the last line replaces line
// 257; bytes after the last 0xE3 never form a line.
void split_text(const std::uint8_t* text, std::size_t length, MsgLines& out);

// Appends one line and its 0xE3 to a text buffer of `cap` bytes; false (and
// nothing appended) when it does not fit.
bool append_line(std::uint8_t* buf, std::size_t cap, std::size_t& len, std::string_view line);
// Pads with blanks to the next multiple of 128 (nothing when already on one).
void pad_to_block(std::uint8_t* buf, std::size_t& len);

// Security-range address of a To field ("@10-20", "@50", "@-20"): true with
// the range when the field begins with "@".
struct SecurityRange {
  int low = 0;
  int high = 0;
};
bool parse_security_range(std::string_view to_field, SecurityRange& out);

}  // namespace msgbase
