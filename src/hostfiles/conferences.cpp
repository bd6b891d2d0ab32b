// CONFINFO: built from the host's conference configuration by the first run
// that finds it missing; records loaded by conference number.
#include "hostfiles/conferences.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "hostfiles/extuser.h"
#include "hostfiles/readbas.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "platform/self_path.h"
#include "support/caller_gone.h"
#include "support/fatal.h"
#include "support/files.h"
#include "support/settings.h"

namespace hostfiles {

namespace {

std::unique_ptr<ConferenceState>& state_ptr() {
  static std::unique_ptr<ConferenceState> s = std::make_unique<ConferenceState>();
  return s;
}

constexpr std::string_view kStampText = "400 eltkwn360";
constexpr int kWaitTries = 10;


// A line of the block; past the end of the file it reads as nothing.
support::Str255 block_line(std::size_t n) {
  support::Str255 s = readbas_line(n);
  if (s.view() == kReadbasEof) s.clear();
  return s;
}
std::uint8_t block_flag() { return readbas_flag() ? 1 : 0; }
// The mode lines (private messages, echo) carry small numbers; a "-1" flag
// line there means 1.
std::uint8_t block_mode() {
  std::int16_t v = readbas_int();
  return v == -1 ? 1 : static_cast<std::uint8_t>(v);
}
std::uint16_t block_int() { return static_cast<std::uint16_t>(readbas_int()); }

void read_block(ConfRecord& rec) {
  using R = ConfRecord;
  auto path = [&](std::size_t off) { rec.set_text(off, R::kPathWidth, block_line(50).view()); };
  rec.set_text(R::kName, R::kNameWidth, block_line(11).view());  // 1
  rec.set_u8(R::kLine2, block_flag());                           // 2
  readbas_skip();                                                // 3
  rec.set_u8(R::kPathPair, block_flag());                        // 4
  rec.set_u8(R::kPrivateMode, block_mode());                     // 5
  rec.set_u8(R::kEchoMode, block_mode());                        // 6
  rec.set_u16(R::kAddSecurity, block_int());                     // 7
  rec.set_u16(R::kAddMinutes, block_int());                      // 8
  rec.set_u16(R::kLine9, block_int());                           // 9
  path(R::kMsgFile);                                             // 10
  readbas_skip_lines(2);                                         // 11, 12
  path(R::kNewsFile);                                            // 13
  readbas_skip();                                                // 14
  path(R::kPathA1);                                              // 15
  path(R::kPathA2);                                              // 16
  readbas_skip();                                                // 17
  path(R::kPathB1);                                              // 18
  path(R::kPathB2);                                              // 19
  readbas_skip();                                                // 20
  path(R::kLine21);                                              // 21
  path(R::kLine22);                                              // 22
  readbas_skip();                                                // 23
  path(R::kLine24);                                              // 24
  path(R::kBulletinList);                                        // 25
  readbas_skip_lines(4);                                         // 26-29
  path(R::kLine30);                                              // 30
  path(R::kLine31);                                              // 31
  readbas_skip();                                                // 32
  path(R::kDownloadList);                                        // 33
}

// The records a build would write: the configuration's blocks, at most
// `max_records`; -1 when the configuration cannot be read now.
int configured_conferences(int max_records) {
  if (readbas_is_open() || !readbas_open(system_config().conf_config_file)) return -1;
  int n = 0;
  while (!readbas_eof() && n < max_records) {
    readbas_skip_lines(kConfBlockLines);
    ++n;
  }
  readbas_close();
  return n;
}

// The extension count a build would use: the EXTUSER file's, when there is
// a whole one, else the session's (the build makes the file with it).
std::uint16_t build_ext_count() {
  if (extuser_state().header_read) return ext_count();
  int h = support::file_open_once(extuser_file_name(), support::kModeRead);
  if (h < 0) return ext_count();
  int c = whole_header_count(h);
  support::file_close(h);
  return c >= 0 ? static_cast<std::uint16_t>(c) : ext_count();
}

enum class Table { kMissing, kWhole, kShort };

// An existing table sets the highest conference number.  One that is empty,
// ends inside a record or has fewer records than the configuration has
// conferences was cut short (a node died building it) and is built again.
Table table_present(ConferenceState& st) {
  const std::string name = confinfo_name();
  if (!support::file_exists(name)) return Table::kMissing;
  int h = support::open_or_fail(name, support::kModeRead, 125);
  support::file_seek(h, 0, support::kSeekEnd);
  std::int32_t size = support::file_position();
  support::file_close(h);
  std::int32_t records = size < 0 ? 0 : size / static_cast<std::int32_t>(kConfRecordSize);
  st.highest = static_cast<std::int16_t>(records > 0x7FFF ? 0x7FFF : records - 1);
  caller_extuser();
  if (size <= 0 || size % static_cast<std::int32_t>(kConfRecordSize) != 0 ||
      records < configured_conferences(build_ext_count() + 41))
    return Table::kShort;
  return Table::kWhole;
}

void build_table(const ConferenceTableEvents& events) {
  int ext = open_extuser();
  support::file_close(ext);
  if (events.note) events.note("New CONFINFO file created by " + platform::program_path());
  const std::string& config = system_config().conf_config_file;
  if (!readbas_open(config)) support::fatal_error_code(107);
  std::vector<std::uint8_t> table;
  build_conference_records(table, system_config().public_confs.view(), ext_count() + 41);
  readbas_close();
  // Put in place whole: no node ever finds half a table, and a node killed
  // building it leaves no table.
  switch (support::file_put_whole(confinfo_name(), table.data(), table.size())) {
    case support::PutResult::kDone: break;
    case support::PutResult::kNotOpened: support::fatal_error_code(106);
    case support::PutResult::kNotWritten:
      support::fatal_error("CONFINFO not built: it could not be written whole", support::describe_file_failure());
  }
}

}  // namespace

std::string_view ConfRecord::text(std::size_t off, std::size_t width) const {
  std::size_t len = u8(off);
  if (len > width - 1) len = width - 1;
  return std::string_view(reinterpret_cast<const char*>(at(off + 1)), len);
}

void ConfRecord::set_text(std::size_t off, std::size_t width, std::string_view s) {
  std::size_t len = s.size() < width - 1 ? s.size() : width - 1;
  std::memset(at(off), 0, width);
  set_u8(off, static_cast<std::uint8_t>(len));
  std::memcpy(at(off + 1), s.data(), len);
}

ConferenceState& conference_state() { return *state_ptr(); }
void reset_conferences_for_tests() { state_ptr() = std::make_unique<ConferenceState>(); }
std::int16_t highest_conference() { return conference_state().highest; }
ConfRecord& current_conference() { return conference_state().current; }

std::string confinfo_name() {
  const auto& env = support::setting(support::Setting::confinfo);
  return env && !env->empty() ? *env : std::string("CONFINFO");
}

std::string main_message_file() {
  ConfRecord rec;
  bool have = false;
  int h = support::file_open_once(confinfo_name(), support::kModeRead);
  if (h >= 0) {
    have = support::file_read(h, rec.bytes.data(), static_cast<int>(kConfRecordSize)) ==
           static_cast<int>(kConfRecordSize);
    support::file_close(h);
  }
  if (!have) {
    if (readbas_is_open() || !readbas_open(system_config().conf_config_file)) return {};
    read_block(rec);
    readbas_close();
  }
  // A name the table cannot hold whole is the mail entry's report to make.
  WholeName w = whole_msg_file(rec, 0);
  return w.problem.empty() ? w.name : std::string();
}

int build_conference_records(std::vector<std::uint8_t>& out, std::string_view public_confs, int max_records) {
  int n = 0;
  while (!readbas_eof() && n < max_records) {
    ConfRecord rec;
    rec.set_text(ConfRecord::kStamp, ConfRecord::kStampWidth, kStampText);
    read_block(rec);
    bool is_public = public_confs.size() < static_cast<std::size_t>(n) + 1 ||
                     public_confs[static_cast<std::size_t>(n)] == 'X';
    rec.set_u8(ConfRecord::kPublic, is_public ? 1 : 0);
    out.insert(out.end(), rec.bytes.begin(), rec.bytes.end());
    ++n;
  }
  return n;
}

namespace {
// A second's wait for another node that may be building the table, cut
// short when the caller's side says so: the door then builds it at once.
bool wait_a_second_for_another_node(const ConferenceTableEvents& events) {
  return support::wait_unless(1000, [&] { return events.still_waiting && !events.still_waiting(); });
}
}  // namespace

void open_conference_table(const ConferenceTableEvents& events) {
  ConferenceState& st = conference_state();
  for (int attempt = 0; attempt < kWaitTries; ++attempt) {
    Table t = table_present(st);
    if (t == Table::kWhole) return;
    if (t == Table::kShort) {
      if (events.note) events.note("CONFINFO was cut short: built again");
      break;
    }
    // Another node may be building the table.  The waits are for the
    // caller's sake: a caller who has hung up does not wait for them.
    if (events.waiting && !events.waiting()) break;
    if (!wait_a_second_for_another_node(events)) break;
  }
  build_table(events);
  std::uint16_t conf = current_user().conference;
  if (table_present(st) == Table::kMissing) support::fatal_error_code(125);
  // The caller's conference when the table has it, else the main board.
  if (st.highest >= 0) load_conference(conf <= st.highest ? conf : 0);
}

void load_conference(std::uint16_t c) {
  ConferenceState& st = conference_state();
  support::read_record_or_fail(confinfo_name(), c, st.current.bytes.data(),
                               static_cast<unsigned>(kConfRecordSize));
  st.current_number = c;
}

WholeName whole_msg_file(const ConfRecord& rec, std::uint16_t c) {
  WholeName w;
  const std::string held(rec.msg_file());
  if (held.size() < ConfRecord::kPathWidth - 1) {
    w.name = held;
    return w;
  }
  const std::string& config = system_config().conf_config_file;
  const long line = static_cast<long>(c) * kConfBlockLines + 10;  // block line 10
  std::string there;
  bool read = !readbas_is_open() && readbas_open(config);
  if (read) {
    readbas_skip_lines(static_cast<int>(line - 1));
    there = readbas_path();
    readbas_close();
    if (there == kReadbasEof) there.clear();
  }
  if (read && there.size() >= held.size() && there.compare(0, held.size(), held) == 0) {
    w.name = there;
    return w;
  }
  w.problem = "CONFINFO holds conference " + std::to_string(c) +
              "'s message base cut to 31 characters, and CNAMES does not hold it whole";
  w.detail = "CONFINFO (" + confinfo_name() + ") holds \"" + held + "\"; " +
             (read ? "line " + std::to_string(line) + " of " + config + " holds \"" + there + "\""
                   : config + " cannot be read") +
             ": delete CONFINFO so the next call builds it from the conference configuration";
  return w;
}

std::string current_msg_file() {
  const ConferenceState& st = conference_state();
  WholeName w = whole_msg_file(st.current, st.current_number);
  if (!w.problem.empty()) support::fatal_error(w.problem, w.detail);
  return w.name;
}

}  // namespace hostfiles
