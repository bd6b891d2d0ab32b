// The sample system's message bases, laid out byte by byte in the host's
// format, and `pcbhost messages`, which lists a base through the door's reader.
#include "sample_msgbase.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base_records.h"
#include "conference_base.h"
#include "msgbase/format.h"
#include "msgbase/hooks.h"
#include "person_terminal.h"
#include "msgbase/reader.h"
#include "platform/dos_names.h"
#include "layout.h"
#include "sample_system.h"

namespace pcbhost {

namespace {

namespace L = layout;
using msgbase::kBlockSize;
using msgbase::MsgBaseHeader;
using msgbase::MsgHeader;

// One base: the header, each message's header and text blocks, the index.
bool write_base(const std::string& path, const std::vector<SampleMsg>& msgs, std::string& err) {
  // The first block is reserved with zeros so that the messages are appended behind it. Its real
  // contents, the base header, need the final counts and are copied in after the loop.
  std::vector<std::uint8_t> file(kBlockSize, 0);
  std::vector<std::uint8_t> index;
  std::int32_t number = 0;
  int active = 0;
  for (const SampleMsg& m : msgs) {
    ++number;
    // Messages are numbered from 1 without gaps, and the number also sets the minute: message 1 is
    // at 09:11, message 5 at 09:15. Past number 49 the minutes would run beyond 59. A failure here
    // leaves the disk untouched, since both files are built in memory first.
    if (!append_message(file, index, number, m, "12-01-26", "09:" + std::to_string(10 + number), err)) return false;
    // A killed message still takes a number and is appended like the others, but is not counted as
    // active. The main board therefore ends with high 5, low 1 and active 4.
    if (!m.killed) ++active;
  }
  MsgBaseHeader base;
  base.set_high(number);
  base.set_low(number ? 1 : 0);
  base.set_active_count(active);
  base.set_lock_text(false);
  std::copy(base.bytes.begin(), base.bytes.end(), file.begin());

  std::error_code ec;
  // The error code is not looked at: if the directory could not be made, opening the file below
  // fails and is reported there.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  for (auto [name, bytes] : {std::pair{path, &file}, std::pair{L::index_path(path), &index}}) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    // Catches a failed open too, because writing to a stream that did not open leaves it in a
    // failed state. The message file goes first, so it may already be on disk when the index
    // fails.
    if (!out) {
      err = "cannot write " + name;
      return false;
    }
  }
  return true;
}

// Five messages, each a different case for a reader: one to a named user, one to ALL, a killed
// one, one with a group password, and one of 300 lines.
std::vector<SampleMsg> main_board() {
  std::vector<std::string> long_text;
  for (int i = 1; i <= 300; ++i) long_text.push_back("Line " + std::to_string(i) + " of the long one.");
  return {
      {"NORA NOVAK", "SYSOP", "Welcome aboard", '*', "", false,
       {"Hello Nora,", "", "welcome to the board.  Leave me a comment any time.", "", "The sysop"}},
      {"ALL", "SYSOP", "Board rules", ' ', "", false,
       {"Be kind, stay on topic, and no adverts.", "Messages to @USER@ are not expanded here."}},
      {"ALL", "ERIK STRAND", "For sale: modem", ' ', "", true, {"Sold, never mind."}},
      {"ALL", "SYSOP", "Beta testers only", '!', "BETA", false, {"The group password is on the flyer."}},
      {"ALL", "LENA BERG", "The long one", ' ', "", false, long_text},
  };
}

std::vector<SampleMsg> support_board() {
  return {{"ALL", "SYSOP", "Ask here", ' ', "", false, {"Questions about the board go here."}}};
}

// Addressed to a range of security levels instead of a name; the 255 that cmd_messages reads with
// lies inside it.
std::vector<SampleMsg> sysops_board() {
  return {{"@100-255", "SYSOP", "Sysops only", ' ', "", false, {"For the eyes of sysop-level callers."}}};
}

// Trailing blanks and NULs are cut before the conversion, because shown_as_utf8 turns control
// characters into dots and NUL padding would show up as a row of them. A field of nothing but
// padding gives an empty string.
std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return shown_as_utf8(s);
}

}  // namespace

bool write_sample_message_bases(const std::string& dir, std::string& err) {
  // The order must follow L::kConferences, as both are read with the same index below. The
  // assertion catches a differing count but not a swapped order.
  const std::vector<SampleMsg> bases[] = {main_board(), support_board(), sysops_board()};
  static_assert(std::size(bases) == static_cast<std::size_t>(L::kConferenceCount));
  for (int c = 0; c < L::kConferenceCount; ++c)
    if (!write_base(L::host_path(dir, L::kConferences[c].msgs), bases[c], err)) return false;
  return true;
}

int cmd_messages(const std::string& dir, int conf) {
  ConferenceBase base;
  if (!find_conference_base(dir, conf, base)) return 2;
  const std::string& path = base.path;
  std::error_code ec;
  // Both files are needed. With the error code passed in, a path that cannot be examined counts as
  // missing instead of throwing.
  if (!std::filesystem::exists(path, ec) || !std::filesystem::exists(platform::dos_path(L::index_path(path)).path, ec)) {
    std::fprintf(stderr, "pcbhost: no message base at %s\n", path.c_str());
    return 1;
  }
  // Opened by its DOS name with drive C: at DIR, as the door opens it: the
  // reader keeps 64 characters of a name, and a host path can be longer.
  msgbase::reset_msgbase_for_tests();
  // An index entry that names the wrong header is listed as the door says it.
  msgbase::msgbase_hooks().index_mismatch = [](std::int32_t expected, std::int32_t found) {
    std::printf("Repack needed - Invalid Index: expected=%d found=%d\n", expected, found);
  };
  msgbase::open_message_base(base.dos);
  // The reader is shared state: the load and step calls below take no arguments and work on the
  // position and direction set through this reference.
  msgbase::MsgReader& r = msgbase::msg_reader();
  r.caller_security = 255;  // the sysop reads everything
  msgbase::read_base_header();
  std::printf("Conference %d (%s): %s\n", conf, base.name.c_str(), path.c_str());
  std::printf("High %d, low %d, active %d%s\n\n", r.high, r.low, r.base.active_count(),
              r.base.locked() ? ", LOCKED" : "");
  int shown = 0;
  r.direction = '+';
  r.current = r.low;
  while (r.current <= r.high) {
    // No record together with an index mismatch means one bad entry, so the listing steps over it;
    // without the step, the loop would try the same number forever. No record for another reason
    // ends the listing.
    if (msgbase::load_header() == msgbase::kNoRecord) {
      if (!r.index_mismatch) break;
      msgbase::step_message();
      continue;
    }
    msgbase::load_text();
    const MsgHeader& h = r.header;
    // The status is not trimmed, so a blank one still appears as ' ' between its quotes.
    std::printf("#%d  %s %s  status '%s'%s%s\n", h.number(), trimmed(h.field(MsgHeader::kDate, 8)).c_str(),
                trimmed(h.field(MsgHeader::kTime, 5)).c_str(), shown_as_utf8(h.field(MsgHeader::kStatus, 1)).c_str(),
                h.killed() ? "  (killed)" : "",
                h.u8(MsgHeader::kEcho) == 'E' ? "  (echo)" : "");
    std::printf("  To:   %s\n  From: %s\n  Subj: %s\n", trimmed(h.to()).c_str(), trimmed(h.from()).c_str(),
                trimmed(h.subject()).c_str());
    // Message lines count from 1, so the last index is the line count itself.
    for (int i = 1; i <= msgbase::msg_line_count(); ++i)
      std::printf("  | %s\n", shown_as_utf8(msgbase::msg_lines().line[i].view()).c_str());
    std::printf("\n");
    ++shown;
    msgbase::step_message();
  }
  std::printf("%d message%s listed.\n", shown, shown == 1 ? "" : "s");
  msgbase::close_message_base();
  return 0;
}

}  // namespace pcbhost
