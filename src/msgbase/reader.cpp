// The reading state of the current conference's message base: open and
// close, locating by number through the index, headers, text and the search.
#include "msgbase/reader.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "hostfiles/conferences.h"
#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "msgbase/hooks.h"
#include "support/fatal.h"
#include "support/files.h"
#include "support/mbf.h"
#include "support/settings.h"
#include "support/strings.h"

namespace msgbase {

namespace {

struct MsgBaseModule {
  MsgReader reader;
  MsgLines lines;
};

std::unique_ptr<MsgBaseModule>& module_ptr() {
  static std::unique_ptr<MsgBaseModule> m = std::make_unique<MsgBaseModule>();
  return m;
}
MsgBaseModule& module() { return *module_ptr(); }

constexpr std::uint16_t kMsgBufferRecords = 128;
constexpr std::uint16_t kIndexBufferEntries = 128;

support::ShortStr<25> padded25(std::string_view s) {
  std::string out(s.substr(0, 25));
  out.resize(25, ' ');
  return support::ShortStr<25>(out);
}

// The caller as the comparisons see him, from the session's records.
void load_caller_identity(MsgReader& r) {
  const auto& user = hostfiles::current_user();
  r.caller_name = padded25(user.record.field(hostfiles::user::name, hostfiles::user::name_width));
  const auto& host = hostfiles::host_record();
  r.caller_host_name = padded25(host.field(hostfiles::host::full_name, hostfiles::host::full_name_width));
  r.caller_record = user.record_number;
  r.caller_security = user.security;
  std::int16_t retries = hostfiles::system_config().net_delay_retries;
  r.net_retries = retries < 0 ? 0 : static_cast<std::uint16_t>(retries);
}

bool contains_nosubs(std::string_view pcb) {
  // ASCII upper case (the C library's toupper would map its locale tables).
  std::string up(pcb);
  for (char& c : up) c = support::upcase_char(c);
  return up.find("/NOSUBS") != std::string::npos;
}

void derive_flags(MsgReader& r) {
  StatusProps p = status_props(r.header.status());
  r.receiver_only = p.receiver_only;
  r.read = p.read;
  r.group_password = p.group_password;
  r.to_all = r.display_to == padded25("ALL");
  r.to_you = (r.display_to == padded25("SYSOP") && r.caller_record == 1) ||
             r.display_to == r.caller_name;
  r.from_you = padded25(r.header.from()) == r.caller_name;
}

// The index entry at `position` (number - low, in 64 bits so a damaged low
// number cannot wrap); false when it lies past the end of the index, which
// 16-bit positions cannot go beyond either.
bool index_entry(std::int64_t position, std::int32_t& value) {
  value = 0;
  if (position < 0 || position > 0xFFFF) return false;
  MsgReader& r = module().reader;
  std::uint8_t entry[4];
  support::bfile_seek(r.index_file, static_cast<std::uint16_t>(position));
  support::bfile_read(r.index_file, entry);
  if (support::bfile_status()) return false;
  value = mbf4_get(entry);
  return true;
}

// The current number lies past the end of the index, and so does every
// number after it: no step in between could find anything.  Forward, the
// search goes on past the high number, where a message another node has
// added since is noticed; backward, at the last number the index holds.
// False (with the number left where the search stops) when nothing is left.
bool leave_past_index_end(MsgReader& r) {
  if (r.direction != '-') {
    if (r.high == std::numeric_limits<std::int32_t>::max()) {
      r.current = r.high;
      return false;
    }
    r.current = r.high + 1;
    return true;
  }
  std::uint32_t entries = whole_records(r.index_file);
  if (entries == 0) {
    r.current = r.low;
    return false;
  }
  if (entries > 0x10000) entries = 0x10000;
  std::int64_t last = std::int64_t{r.low} + entries - 1;
  // An entry that appeared meanwhile is passed as a missing one would be.
  if (last >= r.current) last = std::int64_t{r.current} - 1;
  r.current = static_cast<std::int32_t>(last);
  return true;
}

}  // namespace

MsgReader& msg_reader() { return module().reader; }
MsgLines& msg_lines() { return module().lines; }
std::uint16_t& msg_line_count() { return module().lines.count; }

void reset_msgbase_for_tests() {
  close_message_base();
  module_ptr() = std::make_unique<MsgBaseModule>();
}

void allocate_message_buffers() {
  msg_reader().tagline = support::setting_text(support::Setting::tagline);
}

MsgBaseHooks& msgbase_hooks() {
  static MsgBaseHooks hooks;
  return hooks;
}

void open_message_base(std::string_view msg_file_name, const BaseRun& run) {
  MsgReader& r = msg_reader();
  if (r.current < r.low) r.current = r.low - 1;
  load_caller_identity(r);
  r.macros_allowed = !(contains_nosubs(run.pcb_env) && !is_sysop_level());
  r.program_name = run.program_name;
  const std::string name(msg_file_name);  // whole: a cut name is another base
  std::string index_name = name + ".NDX";
  support::bfile_open_update(r.msg_file, name, kMsgBufferRecords, kBlockSize);
  if (support::bfile_status()) support::fatal_error_code(202);
  support::bfile_open_update(r.index_file, index_name, kIndexBufferEntries, 4);
  if (support::bfile_status()) support::fatal_error_code(201);
  r.header_record = kNoRecord;
  r.is_open = true;
}

void open_current_message_base(const BaseRun& run) {
  open_message_base(hostfiles::current_msg_file(), run);
}

bool try_reopen_message_file() {
  MsgReader& r = msg_reader();
  // The pending index entry goes to disk before the message file's close
  // drops our lock on the base.
  support::bfile_flush(r.index_file);
  const std::string name = r.msg_file.name;
  support::bfile_close(r.msg_file);
  support::bfile_open_update(r.msg_file, name, kMsgBufferRecords, kBlockSize);
  return !support::bfile_status();
}

void reopen_message_file() {
  if (!try_reopen_message_file()) support::fatal_error_code(203);
}

void close_message_base() {
  MsgReader& r = msg_reader();
  support::bfile_close(r.index_file);
  support::bfile_close(r.msg_file);
  r.is_open = false;
  r.header_record = kNoRecord;
}

void read_base_header() {
  MsgReader& r = msg_reader();
  support::bfile_flush(r.msg_file);
  support::bfile_seek(r.msg_file, 0);
  support::bfile_read(r.msg_file, r.base.bytes.data());
  r.high = r.base.high();
  r.low = r.base.low();
}

std::int32_t read_index_entry(std::uint16_t position) {
  std::int32_t value = 0;
  index_entry(position, value);
  return value;
}

std::uint32_t whole_records(support::BufferedFile& f) {
  if (!f.buffer || f.record_size == 0) return 0;  // not open
  // The second flush puts the file position back where the buffer expects it.
  support::bfile_flush(f);
  support::file_seek(f.handle, 0, support::kSeekEnd);
  std::int32_t size = support::file_position();
  support::bfile_flush(f);
  return size < 0 ? 0 : static_cast<std::uint32_t>(size) / f.record_size;
}

void step_message() {
  MsgReader& r = msg_reader();
  if (r.direction == '-')
    --r.current;
  else
    ++r.current;
}

std::uint16_t locate_message() {
  MsgReader& r = msg_reader();
  for (;;) {
    if (r.current < r.low) {
      r.current = r.low;
      return kNoRecord;
    }
    if (r.current > r.high) {
      support::bfile_flush(r.msg_file);
      support::bfile_seek(r.msg_file, 0);
      support::bfile_read(r.msg_file, r.base.bytes.data());
      r.high = r.base.high();
      support::bfile_flush(r.index_file);
      if (r.current > r.high) {
        r.current = r.high;
        return kNoRecord;
      }
      if (msgbase_hooks().new_messages) msgbase_hooks().new_messages();
    }
    std::int32_t entry = 0;
    if (!index_entry(std::int64_t{r.current} - r.low, entry)) {
      if (!leave_past_index_end(r)) return kNoRecord;
      continue;
    }
    std::int32_t record = entry - 1;
    if (record < 0 || record > 0xFFFE) {
      // No message here, or a killed one; a record number the file cannot
      // hold counts as no message too.
      step_message();
      continue;
    }
    return static_cast<std::uint16_t>(record);
  }
}

std::uint16_t load_header() {
  MsgReader& r = msg_reader();
  r.header_record = kNoRecord;
  r.index_mismatch = false;
  std::uint16_t record = locate_message();
  if (record == kNoRecord) return kNoRecord;
  support::bfile_seek(r.msg_file, record);
  support::bfile_read(r.msg_file, r.header.bytes.data());
  // A header past the end of the file reads as nothing: never the stale
  // header of the message loaded before.
  if (support::bfile_status()) r.header.fill(0);
  if (r.header.number() != r.current) {
    if (msgbase_hooks().index_mismatch) msgbase_hooks().index_mismatch(r.current, r.header.number());
    r.index_mismatch = true;
    return kNoRecord;
  }
  std::string_view to = r.header.to();
  r.display_to = to;
  SecurityRange range;
  if (parse_security_range(to, range) && range.low <= r.caller_security &&
      r.caller_security <= range.high)
    r.display_to = r.caller_host_name;
  r.display_to = padded25(r.display_to.view());
  r.display_subject = r.header.subject();
  derive_flags(r);
  r.header_record = record;
  return record;
}

void load_text() {
  MsgReader& r = msg_reader();
  r.text_length = 0;
  msg_line_count() = 0;
  if (r.header_record == kNoRecord) return;
  int blocks = text_blocks_for(r.header.block_count());
  int room = 0xFFFF - r.header_record;  // record numbers stop at 65535
  if (blocks > room) blocks = room;
  support::bfile_seek(r.msg_file, static_cast<std::uint16_t>(r.header_record + 1));
  int got = 0;
  for (; got < blocks; ++got) {
    support::bfile_read(r.msg_file, r.text + got * kBlockSize);
    if (support::bfile_status()) break;  // end of file: only what was there
  }
  r.text_length = static_cast<std::uint16_t>(got * kBlockSize);
  split_text(r.text, r.text_length, msg_lines());
}

bool is_sysop_level() {
  // The "=" check always passes; it makes "=" the command letter the sysop sees.
  bool allowed = !msgbase_hooks().sysop_command_allowed || msgbase_hooks().sysop_command_allowed();
  return msg_reader().caller_security >= 100 && allowed;
}

bool message_visible() {
  const MsgReader& r = msg_reader();
  return !r.receiver_only || r.to_you || r.from_you || is_sysop_level();
}

bool message_matches() {
  if (!message_visible()) return false;
  load_text();
  return true;
}

bool find_readable() {
  MsgReader& r = msg_reader();
  if (r.direction == '+' && r.current < r.low) r.current = r.low;
  if (r.direction == '-' && r.current > r.high) r.current = r.high;
  for (;;) {
    if (load_header() == kNoRecord) {
      // A message the index no longer matches counts as absent: go past it.
      if (!r.index_mismatch) return false;
      step_message();
      continue;
    }
    if (r.header.u8(MsgHeader::kActive) != kKilledFlag && message_matches()) return true;
    step_message();
  }
}

const MsgHeader& loaded_header() { return msg_reader().header; }
const MsgLines& loaded_lines() { return msg_lines(); }

void mark_loaded_read(std::string_view time, std::int32_t yymmdd) {
  MsgHeader& h = msg_reader().header;
  const std::uint8_t status = h.status();
  if (std::strchr(" #%*~", status) == nullptr || status == 0) return;
  h.set_u8(MsgHeader::kStatus, status_props(status).on_first_read);
  h.set_field(MsgHeader::kReadTime, MsgHeader::kTimeWidth, time);
  support::long_to_mbf(yymmdd, h.at(MsgHeader::kReadDate));
  rewrite_header();
}

void rewrite_header() {
  MsgReader& r = msg_reader();
  if (r.header_record == kNoRecord) return;
  support::bfile_seek(r.msg_file, r.header_record);
  support::bfile_write(r.msg_file, r.header.bytes.data());
  support::bfile_flush(r.msg_file);
}

}  // namespace msgbase
