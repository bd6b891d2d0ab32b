// The report after a call: what the door changed in PCBOARD.SYS and the
// USERS records, the messages it added, what it left for the host, the
// callers log lines, the node status record and its local screen.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "call_parts.h"
#include "layout.h"
#include "msgbase/format.h"
#include "person_terminal.h"
#include "sample_system.h"

namespace pcbhost {

namespace L = layout;

namespace {

// The files through which the door tells the host what to do next, in the
// node's system directory.
constexpr const char* kEndPcb = "ENDPCB";
constexpr const char* kEventBat = "EVENT.BAT";
constexpr const char* kDoorBat = "$DOOR.BAT";

bool exists_in(const std::string& sysdir, const char* name) {
  return access(L::host_path(sysdir, name).c_str(), F_OK) == 0;
}

// What the door left for the host, and what pcbhost, as the host, does with it.
void report_host_signals(const std::string& sysdir, const CallOptions& o, const Snapshot& before) {
  std::printf("Left for the host:\n");
  bool any = false;
  if (exists_in(sysdir, kEndPcb)) {
    any = true;
    if (before.end_pcb) {
      std::printf("  ENDPCB: there before the call; left as it is\n");
    } else {
      // A host ends after this caller and is started again without it.
      std::remove(L::host_path(sysdir, kEndPcb).c_str());
      std::printf("  ENDPCB: made by the door: the host ends after this caller (pcbhost, ending, removed it)\n");
    }
  }
  // EVENT.BAT counts when it has appeared and $DOOR.BAT when it has gone, each against the
  // snapshot, so what an earlier call left is not put down to this one.
  if (exists_in(sysdir, kEventBat) && !before.event_bat) {
    any = true;
    std::printf("  EVENT.BAT: EVENT.SYS moved there by the door: the host runs the scheduled event now"
                " (pcbhost runs no DOS batch files; it is left for you)\n");
  }
  if (before.door_bat && !exists_in(sysdir, kDoorBat)) {
    any = true;
    std::printf("  $DOOR.BAT: deleted by the door: the host does not start the door again\n");
  }
  if (o.host_logoff) {
    any = true;
    std::printf("  PCB-G was set: the door left the logoff to the host\n");
  }
  if (!any) std::printf("  nothing (no ENDPCB, no event, $DOOR.BAT as it was)\n");
}

// number counts from 1 and must not be 0, or the offset wraps. A record past the end of USERS,
// which --record allows, gives an empty string.
std::string user_bytes(const std::string& dir, int number) {
  std::string users = read_all(L::host_path(dir, L::kUsers));
  std::size_t at = static_cast<std::size_t>(number - 1) * kUserRecordSize;
  return users.size() >= at + kUserRecordSize ? users.substr(at, kUserRecordSize) : std::string();
}

// Goes by growth alone: old_size is the base's size before the call, and a base that has not grown
// is reported as having no new messages, even if bytes inside it changed.
void report_messages(const std::string& dir, std::uintmax_t old_size) {
  std::string msgs = read_all(L::host_path(dir, L::kMainMsgs));
  if (msgs.size() <= old_size) {
    std::printf("Main message base: no new messages\n");
    return;
  }
  std::printf("Main message base: new messages\n");
  // New messages are appended after the old end; walk their headers.
  std::size_t rec = (old_size + msgbase::kBlockSize - 1) / msgbase::kBlockSize;
  // The division above rounds up past a partial block at the old end: with 128-byte blocks, 1000
  // bytes give record 8. A base that was missing or empty gives 0, and the walk then starts at
  // record 1, as record 0 is not read as a message.
  if (rec == 0) rec = 1;
  // Only whole blocks count, so each header read below lies inside msgs.
  std::size_t records = msgs.size() / msgbase::kBlockSize;
  while (rec < records) {
    const auto* p =
        reinterpret_cast<const std::uint8_t*>(msgs.data()) + rec * msgbase::kBlockSize;
    auto field = [&](std::size_t off) {
      return shown_as_utf8(support::get_field_trimmed(p + off, msgbase::MsgHeader::kNameWidth));
    };
    std::printf("  #%d to %s from %s, subject \"%s\" (%d blocks)\n",
                get_mbf_single(p + msgbase::MsgHeader::kNumber),
                field(msgbase::MsgHeader::kTo).c_str(), field(msgbase::MsgHeader::kFrom).c_str(),
                field(msgbase::MsgHeader::kSubject).c_str(), p[msgbase::MsgHeader::kBlocks]);
    // The count includes the header's own block, so adding it lands on the next header: a header
    // at record 10 with 3 blocks leads to 13. A count of 0 is taken as 1, or the loop would never
    // end.
    std::uint8_t blocks = p[msgbase::MsgHeader::kBlocks];
    rec += blocks ? blocks : 1;
  }
  std::printf("  ('pcbhost messages %s' shows them)\n", dir.c_str());
}

}  // namespace

// Must be taken after write_door_record and before the door runs: host_record is read back from
// the file, so it holds the bytes in the chosen host's form, and the report treats later
// differences as the door's work.
Snapshot take_snapshot(const std::string& dir, const std::string& sysdir, const CallOptions& o,
                       int user_number) {
  Snapshot before;
  before.host_record = read_all(drop_file_path(sysdir, o));
  before.user_records.emplace_back(user_number, user_bytes(dir, user_number));
  if (o.record > 0) {
    UserRecord own;
    std::string no_such_user;
    // The error text is dropped because with --record the caller need not be in USERS; then only
    // the numbered record is followed.
    int own_number = find_user_number(dir, o.user, own, no_such_user);
    if (own_number > 0 && own_number != user_number)
      before.user_records.emplace_back(own_number, user_bytes(dir, own_number));
  }
  // A missing file counts as 0 bytes, so if the door creates it, all of it is reported as new.
  before.msgs_size = size_of(L::host_path(dir, L::kMainMsgs));
  before.log_size = size_of(L::host_path(dir, L::callers_log_rel(o.node)));
  before.end_pcb = exists_in(sysdir, kEndPcb);
  before.event_bat = exists_in(sysdir, kEventBat);
  before.door_bat = exists_in(sysdir, kDoorBat);
  return before;
}

void report(const std::string& dir, const std::string& sysdir, const CallOptions& o,
            const Snapshot& before, const std::string& console_out) {
  std::string after = read_all(drop_file_path(sysdir, o));
  std::printf("\nPCBOARD.SYS: %zu bytes written, %zu read back\n", before.host_record.size(),
              after.size());
  auto changes = describe_changes(host_record_fields(), before.host_record, after);
  // In a shorter file the byte range below could run past the end.
  if (after.size() >= kHostRecordSize) {
    bool blank = std::all_of(after.begin() + sysrec::logoff_blank_first,
                             after.begin() + sysrec::logoff_blank_last + 1,
                             [](char c) { return c == ' '; });
    if (blank) std::printf("  bytes 9-127 are blank: the door logged the caller off\n");
  }
  if (changes.empty()) std::printf("  no field changed\n");
  for (const auto& c : changes) std::printf("  %s\n", c.c_str());

  for (const auto& [number, bytes] : before.user_records) {
    auto user_changes = describe_changes(user_record_fields(), bytes, user_bytes(dir, number));
    std::printf("USERS record %d:%s\n", number, user_changes.empty() ? " unchanged" : "");
    for (const auto& c : user_changes) std::printf("  %s\n", c.c_str());
  }

  report_messages(dir, before.msgs_size);
  report_host_signals(sysdir, o, before);

  std::string log = read_all(L::host_path(dir, L::callers_log_rel(o.node)));
  if (log.size() > before.log_size) {
    std::printf("Callers log %s: new lines\n", L::callers_log_rel(o.node).c_str());
    std::istringstream in(log.substr(before.log_size));
    for (std::string line; std::getline(in, line);) {
      // getline removes only the LF, so the CR of a DOS line end has to go here, or it would be
      // printed inside the bars.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::printf("  |%s|\n", shown_as_utf8(line).c_str());
    }
  } else {
    std::printf("Callers log %s: no new lines\n", L::callers_log_rel(o.node).c_str());
  }

  std::string status = read_all(L::host_path(dir, L::kNodeStatus));
  // One 53-byte record per node, from node 1: node 3 starts at byte 106. A file too short for the
  // node prints nothing.
  std::size_t at = static_cast<std::size_t>(o.node - 1) * 53;
  if (status.size() >= at + 53)
    std::printf("Node status record %d: |%s|\n", o.node, shown_as_utf8(status.substr(at, 53)).c_str());

  // An empty console_out reads as an empty string, so a call without a captured screen prints
  // nothing here.
  std::string out = read_all(console_out);
  if (!out.empty()) {
    std::printf("The door's local screen (standard output and errors):\n");
    // Written by length, so a NUL in the door's output does not cut it short.
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (out.back() != '\n') std::printf("\n");
  }
}

}  // namespace pcbhost
