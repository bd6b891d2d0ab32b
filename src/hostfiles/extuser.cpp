// EXTUSER: the header rule, record reads and writes split around the block's
// 40 USERS-record entries, and the caller's in-memory block.
#include "hostfiles/extuser.h"

#include <cstdlib>
#include <cstring>

#include "hostfiles/door_record.h"
#include "support/fatal.h"
#include "support/files.h"
#include "support/settings.h"

namespace hostfiles {

namespace {
// File-wide state: the session's count here sizes each block that read_extuser fills and each
// header that open_extuser makes.
ExtUserState g_ext;
}  // namespace

// The count is a word only while its high byte is below 32, so 8191 is the largest word count.
// Bytes 44 and 1 give 44 + 256 = 300; with 65 as the second byte the count is 44 alone.
std::uint16_t ext_count_from_header(std::uint8_t b0, std::uint8_t b1) {
  if (b1 < 32) return static_cast<std::uint16_t>(b0 + 256 * b1);
  return b0;  // a one-byte count followed by text
}

void ExtUser::allocate(std::uint16_t ext_count) {
  count_ = ext_count;
  // Replaces the whole buffer, so pointers from entry(), last_read() and data() and views from
  // name() must not be kept across this call.
  bytes_.assign(ext_block_size(ext_count), 0);
}

void ExtUser::clear() { std::fill(bytes_.begin(), bytes_.end(), std::uint8_t{0}); }

std::uint8_t* ExtUser::entry(int conference) {
  // Conference 40 lands at 119 + 5 * 40 = 319, the point where the part stored in the file
  // resumes.
  return has(conference) ? bytes_.data() + ext::entries + ext::entry_size * static_cast<std::size_t>(conference) : nullptr;
}
const std::uint8_t* ExtUser::entry(int conference) const {
  return has(conference) ? bytes_.data() + ext::entries + ext::entry_size * static_cast<std::size_t>(conference) : nullptr;
}
std::uint8_t ExtUser::flags(int conference) const {
  const std::uint8_t* e = entry(conference);
  return e ? e[0] : 0;
}
void ExtUser::set_flags(int conference, std::uint8_t f) {
  if (std::uint8_t* e = entry(conference)) e[0] = f;
}
void ExtUser::set_flag(int conference, std::uint8_t bit, bool on) {
  if (std::uint8_t* e = entry(conference)) e[0] = static_cast<std::uint8_t>(on ? (e[0] | bit) : (e[0] & ~bit));
}
std::uint8_t* ExtUser::last_read(int conference) {
  std::uint8_t* e = entry(conference);
  return e ? e + 1 : nullptr;
}
std::string_view ExtUser::name() const {
  if (!allocated()) return {};
  // A view into the block at full field width, padding included, so that it can be compared
  // directly with the USERS name field.
  return std::string_view(reinterpret_cast<const char*>(bytes_.data() + ext::name), user::name_width);
}

ExtUserState& extuser_state() { return g_ext; }
void reset_extuser() { g_ext = ExtUserState{}; }
std::uint16_t ext_count() { return g_ext.ext_count; }

std::string_view extuser_file_name() {
  // The name is settled on first use and kept; setting an empty name makes the next call look it
  // up again. The returned view points into the state and goes stale when the name is set or the
  // state reset.
  if (g_ext.file_name.empty()) {
    const auto& env = support::setting(support::Setting::extuser);
    g_ext.file_name = (env && !env->empty()) ? std::string_view(*env) : std::string_view("EXTUSER");
  }
  return g_ext.file_name;
}
void set_extuser_file_name(std::string_view name) { g_ext.file_name = name; }

ExtUser& caller_extuser() {
  // A block that is already allocated keeps its size even if the session's count has changed
  // since; read_extuser is what resizes it.
  if (!g_ext.caller.allocated()) g_ext.caller.allocate(g_ext.ext_count);
  return g_ext.caller;
}

int whole_header_count(int handle) {
  support::file_seek(handle, 0, support::kSeekEnd);
  const std::int32_t size = support::file_position();
  if (size < 2) return -1;
  std::uint8_t head[2];
  support::file_seek(handle, 0, support::kSeekStart);
  support::read_or_fail(handle, head, 2);  // a file that has them but will not give them is no cut file
  const std::uint16_t c = ext_count_from_header(head[0], head[1]);
  // A count of 90 needs 119 + 450 = 569 bytes; a file of 568 gives -1.
  return static_cast<std::size_t>(size) < ext_record_size(c) ? -1 : c;
}

int open_extuser() {
  std::string_view name = extuser_file_name();
  if (support::file_exists(name)) {
    int h = support::file_open(name, support::kModeReadWrite);
    if (h < 0) support::fatal_error_code(103);
    int c = whole_header_count(h);
    if (c >= 0) {
      // Set before caller_extuser, which sizes a new block from it.
      g_ext.ext_count = static_cast<std::uint16_t>(c);
      g_ext.header_read = true;
      caller_extuser();
      return h;
    }
    // Shorter than its header: a node died making it.  No user has a
    // record in it yet, so it is made again.
    support::file_close(h);
  }
  // Made whole beside its name and renamed into place, so a kill or a full
  // disk never leaves a file too short for its header.
  std::vector<std::uint8_t> head(ext_record_size(g_ext.ext_count), 0);
  // The session's count goes in, not the one a cut header claimed.
  support::put_u16(head.data(), g_ext.ext_count);
  if (support::file_put_whole(name, head.data(), head.size()) != support::PutResult::kDone)
    support::fatal_error_code(104);
  // The new file holds nothing but its header, so a record number from the old one would point
  // past its end.
  current_user().record.set_u16(user::extuser_record, 0);
  int h = support::file_open(name, support::kModeReadWrite);
  if (h < 0) support::fatal_error_code(103);
  caller_extuser();
  return h;
}

int open_extuser_read(int fatal_code) {
  // The header is not read here: read_extuser goes on with the session's count as it stands.
  int h = support::file_open(extuser_file_name(), support::kModeRead);
  if (h < 0) support::fatal_error_code(fatal_code);
  return h;
}

void read_extuser(int handle, std::uint16_t r, ExtUser& block) {
  std::uint16_t c = g_ext.ext_count;
  if (!block.allocated() || block.ext_count() != c) block.allocate(c);
  // Cleared before the early returns, so an absent record never shows the data of the user read
  // before.
  block.clear();
  if (r == kNoExtRecord) return;
  std::size_t rec_size = ext_record_size(c);
  support::file_seek(handle, 0, support::kSeekEnd);
  std::int32_t size = support::file_position();
  // The division drops a partial record at the end: with 569-byte records, 1200 bytes hold records
  // 0 and 1.
  std::uint32_t records = size > 0 ? static_cast<std::uint32_t>(size) / rec_size : 0;
  if (r >= records) return;
  std::vector<std::uint8_t> buf(rec_size);
  support::file_seek(handle, static_cast<std::int32_t>(r * rec_size), support::kSeekStart);
  support::read_or_fail(handle, buf.data(), static_cast<int>(rec_size));
  std::memcpy(block.data(), buf.data(), kExtHeadSize);
  // Bytes 119 to 318, conferences 0 to 39, stay zero until users_to_extuser fills them, so that
  // call has to come after this one.
  std::memcpy(block.data() + 319, buf.data() + kExtHeadSize, rec_size - kExtHeadSize);
}

void write_extuser(int handle, std::uint16_t r, const ExtUser& block) {
  // The size follows the block's own count, which must match the file's or the record will not
  // line up with its neighbours.
  std::size_t rec_size = ext_record_size(block.ext_count());
  std::vector<std::uint8_t> buf(rec_size, 0);
  if (block.allocated()) {
    std::memcpy(buf.data(), block.data(), kExtHeadSize);
    // The first 40 entries are left out because the USERS record holds them.
    std::memcpy(buf.data() + kExtHeadSize, block.data() + 319, rec_size - kExtHeadSize);
  }
  support::write_record_at(handle, r, buf.data(), static_cast<unsigned>(rec_size));
}

void users_to_extuser(ExtUser& block, const UserRecord& rec, const std::uint8_t* joined_map) {
  for (int c = 0; c < user::map_conferences; ++c) {
    std::uint8_t* e = block.entry(c);
    if (!e) return;
    // Flags are built from zero, so bits set earlier in the entry are lost; without a joined map
    // the joined bit stays off.
    std::uint8_t f = 0;
    if (map_bit(rec.at(user::registered_map), c)) f |= kConfRegistered;
    if (joined_map && map_bit(joined_map, c)) f |= kConfJoined;
    if (map_bit(rec.at(user::scan_map), c)) f |= kConfScan;
    e[0] = f;
    // The pointer's four bytes are copied unconverted: conference 3 goes from last_read + 12 to
    // block offset 135.
    std::memcpy(e + 1, rec.at(user::last_read + 4 * static_cast<std::size_t>(c)), 4);
  }
}

void users_to_extuser(ExtUser& block, const UserRecord& rec) {
  // This map is the current caller's, so for another user's record it would mark the caller's
  // joined conferences.
  users_to_extuser(block, rec, host_record().at(host::conf_map));
}

void read_extuser_for(int handle, const UserRecord& rec, ExtUser& block) {
  std::uint16_t r = rec.u16(user::extuser_record);
  if (r == 0) r = kNoExtRecord;  // 0 is the header, never a user's record
  read_extuser(handle, r, block);
  if (r != kNoExtRecord && block.name() != rec.field(user::name, user::name_width)) {
    // Reading the no-record number only zeroes the block, wiping what the mismatched record left
    // in it.
    read_extuser(handle, kNoExtRecord, block);
  }
}

}  // namespace hostfiles
