// The door's readers of outside input, as the door uses them.
#include "testlib/loaders.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "display/display_file.h"
#include "editor/capture.h"
#include "editor/entry.h"
#include "hostfiles/conferences.h"
#include "hostfiles/door_record.h"
#include "hostfiles/extuser.h"
#include "hostfiles/system_config.h"
#include "hostfiles/user_index.h"
#include "hostfiles/users.h"
#include "mailentry/base_reports.h"
#include "msgbase/format.h"
#include "msgbase/reader.h"
#include "msgbase/writer.h"
#include "platform/term_keys.h"
#include "session/access.h"
#include "session/host_files.h"
#include "support/files.h"
#include "sysop/node_status.h"
#include "sysop/translate.h"
#include "terminal/console.h"
#include "terminal/output.h"
#include "testlib/base_check.h"
#include "testlib/door_run.h"
#include "testlib/door_setups.h"
#include "testlib/fake_console.h"
#include "testlib/settings.h"

namespace testlib {

// Feeds possibly damaged bytes to the door's readers and checks what they must keep: files that
// are only read stay the same, and a write-back touches just the bytes it owns. Each loader that
// needs host files puts them in the scratch directory, sets the configuration that names them,
// then calls the door's own code. The scratch directory is drive C: only during run_door, so these
// belong inside its body. A broken rule goes to fail, which throws back to run_door or aborts.
void load_door_record(std::string_view in) {
  using namespace hostfiles;
  put_file("PCBOARD.SYS", in);
  session::load_host_record();
  session::save_host_record();
  const std::string out = get_file("PCBOARD.SYS");
  // The length expected back is the input's own, capped at one record: a short file must not be
  // padded, and bytes past the record are not written back.
  const std::size_t whole = std::min(in.size(), kHostRecordSize);
  check(out.size() == whole, "the write-back is not the length read");
  for (std::size_t i = 0; i < whole; ++i) {
    // The conference byte and the two bytes of conference_high may differ after the save; a change
    // in any other byte is a failure.
    const bool refreshed = i == host::conference || i == host::conference_high || i == host::conference_high + 1;
    if (!refreshed && out[i] != in[i]) fail("the write-back changed a byte the door does not own");
  }
}

void load_system_config(std::string_view dat) {
  put_file("PCBOARD.DAT", dat);
  session::load_system_config();
  // A caller with no keys, set up first so that the macro line has a line to go out on.
  remote_caller("");
  terminal::display_macros_line("$DEFAULT$default $RED$red @X1Fbright$DEFAULT$ again");
}

// Loads and saves the caller in record `number` (counted from 1), with a look-up of SYSOP in
// between, then compares the files with the input. An empty extuser means that no EXTUSER file is
// put there.
void load_users(std::uint16_t number, std::string_view users, std::string_view pcbndx, std::string_view extuser) {
  using namespace hostfiles;
  put_file("USERS", users);
  put_file("PCBNDX.S", pcbndx);
  if (!extuser.empty()) put_file("EXTUSER", extuser);
  system_config().users_file = "C:\\USERS";
  system_config().user_index_dir = "C:\\";
  set_extuser_file_name("C:\\EXTUSER");
  host_record().set_u16(host::user_number, number);
  // The caller is whoever the record PCBOARD.SYS names holds, as the host wrote it.
  const std::size_t rec_at = (number - 1u) * kUserRecordSize + user::name;
  // Takes the name from the USERS bytes so that the host record and the user record agree. When
  // the record starts past the end, as in a cut file, a fixed name stands in; number 0 wraps to a
  // huge offset and ends there too.
  host_record().set_field(host::full_name, host::full_name_width,
                          rec_at < users.size() ? users.substr(rec_at, user::name_width) : "NORA NOVAK");
  session::load_caller();
  UserRecord& sysop = shared_user_record();
  if (find_user(sysop, "SYSOP")) {
    ExtUser block(ext_count());
    if (support::file_exists(extuser_file_name())) {
      int h = open_extuser_read(101);
      read_extuser_for(h, sysop, block);
      support::file_close(h);
    }
    users_to_extuser(block, sysop);
  }
  session::save_caller();
  const std::string after = get_file("USERS");
  const std::size_t at = (number - 1u) * kUserRecordSize;
  // Checked before the loop, which indexes `users` by the length of `after`.
  check(after.size() == users.size(), "the write-back changed the length of USERS");
  for (std::size_t i = 0; i < after.size(); ++i)
    if ((i < at || i >= at + kUserRecordSize) && after[i] != users[i]) fail("the write-back changed another user's record");
  check(get_file("PCBNDX.S") == pcbndx, "the index was written");
  if (!extuser.empty()) check(get_file("EXTUSER") == extuser, "EXTUSER was written by a read-only look-up");
}

void load_conferences(std::string_view cnames, std::string_view confinfo, std::string_view extuser,
                      bool empty_confinfo) {
  using namespace hostfiles;
  caller_record();
  put_file("CNAMES", cnames);
  // An empty confinfo normally means no file at all; empty_confinfo asks for a file of zero length
  // instead, so both cases can be run.
  if (!confinfo.empty() || empty_confinfo) put_file("CONFINFO", confinfo);
  if (!extuser.empty()) put_file("EXTUSER", extuser);
  system_config().conf_config_file = "C:\\CNAMES";
  system_config().public_confs = "X X";
  set_extuser_file_name("C:\\EXTUSER");
  testlib::set_setting("CONFINFO", "C:\\CONFINFO");
  open_conference_table(session::conference_table_events());
  load_conference(0);
  // The highest number comes from files that may be damaged, so the walk stops at conference 300
  // to keep a run short.
  const int last = std::min<int>(highest_conference(), 300);
  for (int c = 0; c <= last; ++c) {
    load_conference(static_cast<std::uint16_t>(c));
    (void)current_conference().name();
    (void)current_conference().msg_file();
  }
  check(get_file("CNAMES") == cnames, "the conference configuration was written");
}

// Walks a base both ways, captures a message, saves a comment into it, then opens it again to find
// that comment by its number. The order matters: the save runs on a base whose damage the reader
// has already met.
void load_message_base(std::string_view msgs, std::string_view ndx) {
  using namespace msgbase;
  caller_record();
  put_file("MSGS", msgs);
  put_file("MSGS.NDX", ndx);
  allocate_message_buffers();
  open_message_base("C:\\MSGS", mailentry::message_base_run());
  MsgReader& r = msg_reader();
  for (char dir : {'+', '-'}) {
    r.current = dir == '+' ? r.low : r.high;
    r.direction = dir;
    // The cap of 2000 steps ends the walk even if damaged links or numbers would keep it going.
    for (int n = 0; n < 2000 && find_readable(); ++n) step_message();
  }
  r.current = r.low;
  r.direction = '+';
  editor::capture_open();
  editor::capture_one();
  editor::capture_close();
  editor::capture_delete();

  Draft comment;
  MsgHeader& h = comment.header;
  // Blanks the whole header first, so fields not set below hold spaces.
  h.fill(' ');
  h.set_u8(MsgHeader::kStatus, '~');
  h.set_field(MsgHeader::kTo, MsgHeader::kNameWidth, "SYSOP");
  h.set_field(MsgHeader::kFrom, MsgHeader::kNameWidth, "NORA NOVAK");
  h.set_field(MsgHeader::kSubject, MsgHeader::kNameWidth, "DAMAGED BASE");
  MsgLines& l = comment.lines;
  // Lines count from 1 here: with a count of 2, the text sits in line[1] and line[2].
  l.count = 2;
  l.line[1] = "A comment";
  l.line[2] = "on two lines";
  const std::int32_t saved = save_message(comment, mailentry::save_reports());
  // Closed before the check, which looks at the base and its index as files.
  close_message_base();
  check_base_after_save(saved);
  if (saved > 0) {
    // The comment took its own two records at most, never a gap before them.
    const std::size_t whole = std::max<std::size_t>(msgs.size() / kBlockSize, 1);
    // `whole` drops a partial last block and is at least 1, so an empty file may grow to three
    // blocks.
    check(get_file("MSGS").size() <= (whole + 2) * kBlockSize, "the save grew the file by more than the message");
    // The number the caller was told finds the comment.
    open_message_base("C:\\MSGS", mailentry::message_base_run());
    // Starts at the returned number, so the header found must carry that same number, and the text
    // must be the comment's.
    r.current = saved;
    r.direction = '+';
    check(load_header() != kNoRecord && r.header.number() == saved, "the saved number does not find the message");
    load_text();
    check(msg_lines().count >= 2 && msg_lines().line[1].view() == "A comment", "the saved number finds another text");
    close_message_base();
  }
}

// Sets this node's status in a node file of any length, then checks that only its own record
// changed.
void load_node_file(std::string_view nodes) {
  constexpr int kNode = 3;
  caller_record();
  put_file("NODES", nodes);
  auto& cfg = hostfiles::system_config();
  cfg.multi_node = true;
  cfg.node_number = std::to_string(kNode);
  cfg.node_status_file = "C:\\NODES";
  sysop::set_node_status('E');
  const std::string after = get_file("NODES");
  // Node 3 owns the third record: it starts after two whole records and ends after three.
  const std::size_t at = (kNode - 1) * sysop::kNodeRecordSize, end = at + sysop::kNodeRecordSize;
  check(after.size() == std::max(nodes.size(), end), "the node file did not end at this node's record or after");
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i >= at && i < end) continue;
    // Bytes that were in the file must stay, and a gap before the record must be filled with
    // spaces: an empty file ends as two blank records followed by node 3's.
    if (i < nodes.size() ? after[i] != nodes[i] : after[i] != ' ') fail("a byte outside this node's record changed");
  }
}

void show_display_text(std::string_view text, std::string_view keys) {
  caller_record();
  put_file("SHOW", text);
  // The keys are in place before the file is shown, so a prompt on the way finds them.
  remote_caller(keys);
  display::show_file("C:\\SHOW");
  // Sends the same text down the single-line macro road as well, cut to its first 255 bytes.
  terminal::display_macros_line(text.substr(0, 255));
}

void console_bytes(std::string_view in, bool direct) {
  terminal::console_init_with(std::make_unique<FakeConsoleDevice>(), direct);
  // In pieces, so sequences are cut between writes as output cuts them.
  for (std::size_t at = 0; at < in.size(); at += 61) terminal::console_write(in.substr(at, 61));
  check(terminal::where_x() >= 1 && terminal::where_x() <= 80, "the cursor left the screen's columns");
  check(terminal::where_y() >= 1 && terminal::where_y() <= terminal::status_top() + 2, "the cursor left the screen's rows");
}

void terminal_keys(std::string_view in) {
  (void)platform::decode_keys(in);
  // A begun sequence waits for more, a timed-out one always takes at least
  // one byte, and nothing is taken past the end.
  for (std::string_view rest = in; !rest.empty();) {
    platform::KeyDecode d = platform::decode_key(rest, false);
    if (d.consumed == 0) d = platform::decode_key(rest, true);
    check(d.consumed > 0 && static_cast<std::size_t>(d.consumed) <= rest.size(), "the decoder took no byte or too many");
    // One key is at most two bytes of output; zero is allowed, for a sequence that gives no key.
    check(d.out_len >= 0 && d.out_len <= 2, "the decoder gave more than one key");
    rest.remove_prefix(static_cast<std::size_t>(d.consumed));
  }
  FakeConsoleDevice& con = memory_console();
  con.input.assign(in);
  // The hang watch starts counting only when the device is empty and no decoded key is still
  // waiting.
  set_input_left([&con] { return !con.input.empty() || terminal::local_key_waiting(); });
  // Bounded by the input's length plus a few calls, so a reader that keeps reporting a waiting key
  // cannot hold the loop for ever.
  for (std::size_t n = 0; n <= in.size() + 2 && (!con.input.empty() || terminal::local_key_waiting()); ++n)
    (void)terminal::local_read_key();
}

void write_comment(std::string_view keys, bool visual) {
  caller_record();
  // The editor is chosen in the caller's record, not asked for.
  hostfiles::current_user().record.set_u8(hostfiles::user::packed_flags, visual ? 0x18 : 0x08);
  hostfiles::system_config().max_message_lines = 99;
  // The base must exist before it is opened, and it starts sound, so a fault found at the end came
  // from this run.
  put_empty_base();
  remote_caller(keys);
  msgbase::allocate_message_buffers();
  msgbase::open_message_base("C:\\MSGS", mailentry::message_base_run());
  editor::enter_message(mailentry::save_reports());
  msgbase::close_message_base();
  // The base started empty and sound: whatever the caller typed, it is sound afterwards.
  const std::string wrong = check_message_base(scratch_dir() + "/MSGS");
  if (!wrong.empty()) fail(("the base after the comment: " + wrong).c_str());
}

void translate_words(std::string_view file, std::string_view keys) {
  // EXEC- runs its program through the command interpreter: a harmless one.
  testlib::set_setting("COMSPEC", "/bin/true");
  testlib::set_setting("NOSAVE", "1");
  caller_record();
  put_file("KELXENTR", file);
  put_file("NEWS", "Today's news\r\n");
  remote_caller(keys);
  // Four passes share one caller: keys taken by one pass are gone for the next, so later passes
  // also run with the input used up.
  for (int n = 0; n < 4; ++n) sysop::read_and_translate("C:\\KELXENTR");
}

void check_access(std::string_view list, std::string_view keys) {
  caller_record();
  put_file("FSEC", list);
  remote_caller(keys);
  // The answers are not looked at, since any list may allow or refuse. The names vary in form: two
  // drives, a dot in a directory name, and a bare name with no drive or path.
  for (const char* f : {"C:\\DL\\X.ZIP", "C:\\GEN\\NEWS", "C:\\A.B\\C", "D:\\PUB\\FILE.TXT", "X"})
    session::file_access_allowed(f, "C:\\FSEC");
  check(get_file("FSEC") == list, "the access list was written");
}

}  // namespace testlib
