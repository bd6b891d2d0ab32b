// pcbhost as a program: the sample system `init` lays out, the PCBOARD.SYS it
// writes for a call, and the bridge and report of `call` around a stand-in door.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <termios.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostfiles/conferences.h"
#include "hostfiles/readbas.h"
#include "hostfiles/system_config.h"
#include "hostfiles/user_index.h"
#include "hostfiles/users.h"
#include "msgbase/format.h"
#include "platform/dos_names.h"
#include "support/session_state.h"
#include "support/bytes.h"
#include "support/files.h"
#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"
#include "testlib/settings.h"

namespace {

namespace fs = std::filesystem;

const std::string kPcbhost = testlib::pcbhost_path();

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      out.push_back(text.substr(at));  // not CRLF-terminated: shows up in the checks
      break;
    }
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

const std::uint8_t* u8(const std::string& s, std::size_t off) {
  return reinterpret_cast<const std::uint8_t*>(s.data()) + off;
}

class PcbhostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kPcbhost)) << "build the pcbhost target first";
    char tmpl[] = "/tmp/pcbhost-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(run("init " + dir_ + " --with-confinfo"), 0) << out_;
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  // Runs pcbhost with the arguments (shell words) and stdin text; the exit code.
  int run(const std::string& args, const std::string& input = "") {
    std::string in = dir_ + "/.in", out = dir_ + "/.out";
    { std::ofstream(in, std::ios::binary) << input; }
    std::string cmd = kPcbhost + " " + args + " <" + in + " >" + out + " 2>&1";
    int st = std::system(cmd.c_str());
    out_ = slurp(out);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  // A stand-in door: a shell script with the given body, "$1" and "$2" being
  // the configuration file and the system directory as the door gets them.
  std::string fake_door(const std::string& body) {
    std::string path = dir_ + "/fakedoor.sh";
    std::ofstream(path) << "#!/bin/sh\nexec 3<>\"$KELCOMM\"\n" << body;
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  std::string dir_;
  std::string out_;
};

TEST_F(PcbhostTest, PcboardDatHasEveryLineInItsPlace) {
  std::string text = slurp(dir_ + "/PCBOARD.DAT");
  ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> lines = crlf_lines(text);
  ASSERT_EQ(lines.size(), 183u);  // a 14.5 file: lines 151-183 too
  EXPECT_EQ(lines[0].substr(20, 2), "14");
  EXPECT_EQ(lines[0][23], '5');
  struct { int line; const char* value; } cases[] = {
      {28, "C:\\MAIN\\"},           {29, "C:\\MAIN\\USERS"},   {30, "C:\\MAIN\\CALLER"},
      {31, "C:\\MAIN\\CNAMES"},     {33, "C:\\GEN\\"},         {41, "C:\\MAIN\\USERNET.DAT"},
      {47, "C:\\GEN\\LOGOFF"},      {52, "COM1"},              {81, "-1"},
      {89, "10"},                   {90, "-1"},                {91, "1"},
      {96, ".ZIP"},                 {110, "37;40"},            {111, "0"},
      {112, "0"},                   {119, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(lines[c.line - 1], c.value) << "line " << c.line;
  EXPECT_EQ(lines[106].size(), 40u);
  EXPECT_EQ(lines[106].substr(0, 3), "XX ");
  // Every named file exists where the DOS name says, with C: as the directory.
  for (const char* rel : {"MAIN/USERS", "MAIN/CNAMES", "GEN/WELCOME", "GEN/WELCOMEG",
                          "GEN/LOGOFF", "DOOR/VARDELO.CFG", "DOOR/KELMORE", "DOOR/KELENTR",
                          "DOOR/KELVIS", "MAIN/PCBNDX.A", "MAIN/PCBNDX.Z", "MAIN/MSGS",
                          "MAIN/MSGS.NDX", "SUPPORT/MSGS", "SYSOPS/MSGS.NDX"})
    EXPECT_TRUE(fs::exists(dir_ + "/" + rel)) << rel;
}

TEST_F(PcbhostTest, TheDoorsReadersTakeTheSampleSystem) {
  testlib::set_setting("KELDRIVES", "C=" + dir_);
  testlib::reset_dos_names();
  support::reset_session_state_for_tests();
  support::session_state().system_dir = "C:";  // what the door keeps of "C:\"
  hostfiles::reset_system_config();
  hostfiles::read_system_config(support::session_state().system_dir);
  const hostfiles::SystemConfig& c = hostfiles::system_config();
  EXPECT_TRUE(c.version_14);
  EXPECT_TRUE(c.version_145);
  EXPECT_EQ(c.users_file, "C:\\MAIN\\USERS");
  EXPECT_EQ(c.callers_log, "C:\\MAIN\\CALLER1");
  EXPECT_EQ(c.node_status_file, "C:\\MAIN\\USERNET.DAT");
  EXPECT_EQ(c.comm_port, 1);
  EXPECT_TRUE(c.multi_node);
  EXPECT_TRUE(c.subscription_mode);
  EXPECT_TRUE(c.ignore_cts);
  EXPECT_FALSE(c.event_active);
  EXPECT_EQ(c.kbd_timeout_minutes, 10);
  EXPECT_EQ(c.max_message_lines, 99);
  EXPECT_EQ(c.board_name, "Vardelo Sample BBS");
  EXPECT_EQ(c.colour0.view(), "0;37;40");

  // Users by name through the index, the sysop without one.
  hostfiles::UserRecord rec;
  ASSERT_TRUE(hostfiles::find_user(rec, "LENA BERG"));
  EXPECT_EQ(rec.u8(hostfiles::user::security), 40);
  ASSERT_TRUE(hostfiles::find_user(rec, "SYSOP"));
  EXPECT_EQ(rec.u8(hostfiles::user::security), 110);
  EXPECT_FALSE(hostfiles::find_user(rec, "NOBODY"));

  // The conference table the door builds from the conference configuration.
  ASSERT_TRUE(hostfiles::readbas_open(c.conf_config_file));
  std::vector<std::uint8_t> records;
  int built = hostfiles::build_conference_records(records, c.public_confs.view(), 130);
  hostfiles::readbas_close();
  ASSERT_EQ(support::file_put_whole("C:\\MAIN\\CONFTEST", records.data(), records.size()),
            support::PutResult::kDone);
  ASSERT_EQ(built, 3);
  std::string table = slurp(dir_ + "/MAIN/CONFTEST");
  ASSERT_EQ(table.size(), 3u * hostfiles::kConfRecordSize);
  hostfiles::ConfRecord conf[3];
  for (int i = 0; i < 3; ++i)
    std::memcpy(conf[i].bytes.data(), table.data() + i * hostfiles::kConfRecordSize,
                hostfiles::kConfRecordSize);
  EXPECT_EQ(conf[0].name(), "Main Board");
  EXPECT_EQ(conf[0].msg_file(), "C:\\MAIN\\MSGS");
  EXPECT_EQ(conf[1].msg_file(), "C:\\SUPPORT\\MSGS");
  EXPECT_TRUE(conf[0].is_public());
  EXPECT_TRUE(conf[1].is_public());
  EXPECT_FALSE(conf[2].is_public());
  // init left the same table, so the first call does not wait to build it.
  EXPECT_EQ(slurp(dir_ + "/MAIN/CONFINFO"), table);
  // With the EXTUSER header that run creates: C = 90, records of 569 bytes.
  std::string ext = slurp(dir_ + "/MAIN/EXTUSER");
  ASSERT_EQ(ext.size(), 569u);
  EXPECT_EQ(ext.substr(0, 2), std::string("\x5A\x00", 2));
  EXPECT_EQ(ext.find_first_not_of('\0', 2), std::string::npos);
  testlib::unset_setting("KELDRIVES");
  testlib::reset_dos_names();
}

TEST_F(PcbhostTest, UsersAndIndexAgree) {
  std::string users = slurp(dir_ + "/MAIN/USERS");
  ASSERT_EQ(users.size(), 5u * 400u);
  auto name = [&](int rec) {
    return std::string(support::get_field_trimmed(u8(users, (rec - 1) * 400), 25));
  };
  EXPECT_EQ(name(1), "SYSOP");
  // The kinds of caller the door must handle, by the bytes that make them so.
  struct { int rec; char expert; int security; int page_length; const char* expiry; int expired; } cases[] = {
      {1, 'Y', 110, 23, "000000", 0},
      {2, 'N', 20, 23, "000000", 0},
      {3, 'Y', 30, 24, "000000", 0},
      {4, 'N', 40, 23, "200101", 10},  // subscription over, falls to 10
      {5, 'N', 20, 4, "000000", 0},    // page length below 6: no More prompt
  };
  for (const auto& c : cases) {
    std::size_t at = static_cast<std::size_t>(c.rec - 1) * 400;
    SCOPED_TRACE(c.rec);
    EXPECT_EQ(users[at + 98], c.expert);
    EXPECT_EQ(*u8(users, at + 107), c.security);
    EXPECT_EQ(*u8(users, at + 110), c.page_length);
    EXPECT_EQ(users.substr(at + 185, 6), c.expiry);
    EXPECT_EQ(*u8(users, at + 191), c.expired);
    EXPECT_EQ(*u8(users, at + 394), c.rec);                // archive name number
    EXPECT_EQ(support::get_u16(u8(users, at + 390)), 0);   // no EXTUSER record
  }
  // The expert's visual editor is chosen without a question.
  EXPECT_EQ(*u8(users, 2 * 400 + 100), 0x18);
  // The novice's last-read pointer in the main conference: MBF single 1.
  EXPECT_EQ(users.substr(400 + 225, 4), std::string("\x00\x00\x00\x81", 4));

  // Each user is in the index of its initial, pointing at its record; nothing else is.
  std::size_t entries = 0;
  for (char c = 'A'; c <= 'Z'; ++c) {
    std::string ndx = slurp(dir_ + "/MAIN/PCBNDX." + std::string(1, c));
    ASSERT_EQ(ndx.size() % 27, 0u);
    for (std::size_t at = 0; at < ndx.size(); at += 27, ++entries) {
      int rec = support::get_u16(u8(ndx, at));
      ASSERT_GE(rec, 1);
      ASSERT_LE(rec, 5);
      EXPECT_EQ(ndx.substr(at + 2, 25), users.substr((rec - 1) * 400, 25));
      EXPECT_EQ(ndx[at + 2], c);
    }
  }
  EXPECT_EQ(entries, 5u);
}

// init explains the configuration beside it and prints the command a host
// runs; pasted into a shell after prepare, that command runs the door, here
// from a tree whose paths are far longer than DOS names.
TEST_F(PcbhostTest, InitPrintsTheDoorsCommandLine) {
  std::string top = dir_;
  dir_ += "/home/bbs/nodes/node-one-of-a-system-with-a-long-name/" + std::string(150, 'x') + "/bbs";
  fs::create_directories(dir_);
  ASSERT_EQ(run("init " + dir_ + " --with-confinfo"), 0) << out_;
  std::string notes = slurp(dir_ + "/DOOR/VARDELO.CFG.txt");
  for (const char* line : {"Line 1  I\n", "Line 2  C:\\GEN\\WELCOME\n", "Line 3  M\n"})
    EXPECT_NE(notes.find(line), std::string::npos) << line;
  std::size_t at = out_.find("\n  cd ");
  ASSERT_NE(at, std::string::npos) << out_;
  std::string command = out_.substr(at + 3, out_.find('\n', at + 1) - at - 3);
  EXPECT_NE(command.find("KELDRIVES=C=" + dir_ + " "), std::string::npos) << command;
  EXPECT_NE(command.find(" KELCOMM=stdio "), std::string::npos) << command;
  EXPECT_NE(command.find(" " + dir_ + "/DOOR/VARDELO.CFG " + dir_), std::string::npos) << command;

  ASSERT_EQ(run("prepare " + dir_), 0) << out_;
  std::ofstream(dir_ + "/pasted.sh") << command << "\n";
  std::string in = dir_ + "/.in", out = dir_ + "/.out";
  { std::ofstream(in) << "\r"; }  // past the pause, then the caller's input ends
  int st = std::system(("sh " + dir_ + "/pasted.sh <" + in + " >" + out + " 2>&1").c_str());
  std::string shown = slurp(out);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << shown;
  EXPECT_NE(shown.find("Vardelo 1.2 (4-14-92)"), std::string::npos) << shown;
  // The record, the caller's user record and the opening screen came from the long tree.
  EXPECT_NE(shown.find("NORA NOVAK"), std::string::npos) << shown;
  EXPECT_NE(shown.find("W E L C O M E"), std::string::npos) << shown;
  dir_ = top;
}

TEST_F(PcbhostTest, DoorConfigurationAndDisplayFiles) {
  EXPECT_EQ(slurp(dir_ + "/DOOR/VARDELO.CFG"), "I\r\nC:\\GEN\\WELCOME\r\nM\r\n");
  std::string g = slurp(dir_ + "/GEN/WELCOMEG"), plain = slurp(dir_ + "/GEN/WELCOME");
  EXPECT_NE(g.find("@X1F"), std::string::npos);
  EXPECT_NE(g.find("@USER@"), std::string::npos);
  EXPECT_NE(plain.find("@USER@"), std::string::npos);
  EXPECT_EQ(plain.find("@X"), std::string::npos);  // the plain variant has no colours
  std::string entr = slurp(dir_ + "/DOOR/KELENTR");
  EXPECT_NE(entr.find("\r\n:S\r\n"), std::string::npos);  // topics for "? S"

  // Left to the door's first call unless asked for.
  ASSERT_EQ(run("init " + dir_ + "/bare"), 0) << out_;
  EXPECT_TRUE(fs::exists(dir_ + "/bare/MAIN/CNAMES"));
  EXPECT_FALSE(fs::exists(dir_ + "/bare/MAIN/CONFINFO"));
  EXPECT_FALSE(fs::exists(dir_ + "/bare/MAIN/EXTUSER"));
}

TEST_F(PcbhostTest, PrepareWritesTheDoorRecord) {
  ASSERT_EQ(run("prepare " + dir_ +
                " --user 'erik strand' --no-graphics --speed 2400 --minutes 45 --node 2"),
            0)
      << out_;
  // Node 2 gets a system directory of its own with its node number.
  std::vector<std::string> dat = crlf_lines(slurp(dir_ + "/NODE2/PCBOARD.DAT"));
  ASSERT_EQ(dat.size(), 183u);
  EXPECT_EQ(dat[90], "2");
  EXPECT_FALSE(fs::exists(dir_ + "/PCBOARD.SYS"));

  std::string sys = slurp(dir_ + "/NODE2/PCBOARD.SYS");
  ASSERT_EQ(sys.size(), 144u);
  struct { std::size_t off; std::string bytes; } fields[] = {
      {0, "-1"}, {2, " 0"}, {4, " 0"}, {6, "-1"}, {8, " "},
      {9, " 0"},  // 2400 bps: no error correction
      {11, "N"}, {12, "A"}, {13, "38400"}, {18, "2400 "},
      {23, std::string("\x03\x00", 2)},
      {25, "ERIK           "},
      {54, std::string("\x00\x00", 2)},
      {61, std::string("\x2D\x00", 2)},   // 45 minutes
      {63, std::string("\x00\x04", 2)},   // 1024 K
      {65, std::string("\x00", 1)},
      {66, std::string("\x01\x00\x00\x00\x00", 5)},
      {76, std::string("\x00\x00\x00\x00", 4)},
      {80, "    "},
      {84, "ERIK STRAND              "},
      {109, std::string("\x2D\x00", 2)},
      {142, std::string("\x00\x00", 2)},
  };
  for (const auto& f : fields) EXPECT_EQ(sys.substr(f.off, f.bytes.size()), f.bytes) << "offset " << f.off;
  // The logon time, in minutes and as text, says the same.
  int minutes = support::get_u16(u8(sys, 52));
  char hhmm[8];
  std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", minutes / 60, minutes % 60);
  EXPECT_EQ(sys.substr(56, 5), hhmm);
  // The printed command runs the door from its directory with drive C: at DIR.
  EXPECT_NE(out_.find("KELDRIVES=C=" + dir_), std::string::npos) << out_;

  // A caller at the console, the sysop by number.
  ASSERT_EQ(run("prepare " + dir_ + " --user 1 --local"), 0) << out_;
  sys = slurp(dir_ + "/PCBOARD.SYS");
  EXPECT_EQ(sys.substr(18, 5), "Local");
  EXPECT_EQ(sys.substr(11, 1), "Y");
  EXPECT_EQ(support::get_u16(u8(sys, 63)), 32767);
}

// The command prepare prints runs the door as it stands: here with no caller
// on standard input, so the door sees the carrier gone and logs the caller off.
TEST_F(PcbhostTest, PreparedCommandRunsInAShell) {
  ASSERT_EQ(run("prepare " + dir_ + " --user 'erik strand'"), 0) << out_;
  std::size_t at = out_.find("Run the door with:");
  ASSERT_NE(at, std::string::npos) << out_;
  at = out_.find("  ", at) + 2;
  std::string command = out_.substr(at, out_.find_first_of("\r\n", at) - at);
  EXPECT_NE(command.find(" EXTUSER='C:\\MAIN\\EXTUSER' "), std::string::npos) << command;
  std::string sh = "(" + command + ") </dev/null >/dev/null 2>&1";
  int status = std::system(sh.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), 0) << command;
  // The door ran: the caller went back to the host logged off.
  std::string sys = slurp(dir_ + "/PCBOARD.SYS");
  ASSERT_EQ(sys.size(), 144u);
  EXPECT_EQ(sys.substr(84, 25), std::string(25, ' '));
}

TEST_F(PcbhostTest, BadCallsChangeNothing) {
  struct { const char* args; } cases[] = {
      {"--user 'NOBODY HERE'"}, {"--user 9"}, {"--speed fast"}, {"--node 0"}, {"--frobnicate"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run("prepare " + dir_ + " " + c.args), 2) << c.args;
    EXPECT_NE(out_.find("pcbhost: "), std::string::npos) << c.args;
  }
  EXPECT_FALSE(fs::exists(dir_ + "/PCBOARD.SYS"));
  EXPECT_EQ(run("call " + dir_ + " --door /nonexistent/door"), 127);
}

TEST_F(PcbhostTest, CallBridgesTheLineAndReportsWhatTheDoorLeft) {
  // A comment as the door appends it: a header and one text block.
  msgbase::MsgHeader h;
  h.fill(' ');
  h.set_number(6);
  h.set_u8(msgbase::MsgHeader::kBlocks, 2);
  h.set_field(msgbase::MsgHeader::kTo, 25, "SYSOP");
  h.set_field(msgbase::MsgHeader::kFrom, 25, "NORA NOVAK");
  h.set_field(msgbase::MsgHeader::kSubject, 25, "Hello");
  std::string appended(reinterpret_cast<const char*>(h.bytes.data()), h.size);
  appended += std::string(128, ' ');
  { std::ofstream(dir_ + "/comment.bin", std::ios::binary) << appended; }
  std::string door = fake_door(
      "cat \"${KELDRIVES#C=}/comment.bin\" >> \"${KELDRIVES#C=}/MAIN/MSGS\"\n"
      "printf 'HELLO %s\\r\\n' \"$2\" >&3\n"
      "read -r line <&3\n"
      "printf 'GOT %s\\r\\n' \"$line\" >&3\n"
      "printf 'X' | dd of=\"$2/PCBOARD.SYS\" bs=1 seek=8 conv=notrunc 2>/dev/null\n"
      "printf '%-62s\\r\\n' 'Comment Left: test' >> \"${KELDRIVES#C=}/MAIN/CALLER1\"\n"
      "echo \"console: $KELCONSOLE $PWD\"\n"
      "exit 3\n");
  ASSERT_EQ(run("call " + dir_ + " --user 'nora novak' --door " + door + " --mode N", "hi\n"), 3)
      << out_;
  EXPECT_NE(out_.find("HELLO " + dir_), std::string::npos) << out_;
  EXPECT_NE(out_.find("GOT hi"), std::string::npos) << out_;
  EXPECT_NE(out_.find("exit code 3"), std::string::npos) << out_;
  EXPECT_NE(out_.find("sysop next: \" \" -> \"X\""), std::string::npos) << out_;
  EXPECT_NE(out_.find("|Comment Left: test"), std::string::npos) << out_;
  EXPECT_NE(out_.find("console: none " + dir_ + "/DOOR"), std::string::npos) << out_;
  EXPECT_NE(out_.find("USERS record 2: unchanged"), std::string::npos) << out_;
  EXPECT_NE(out_.find("#6 to SYSOP from NORA NOVAK, subject \"Hello\" (2 blocks)"), std::string::npos)
      << out_;
}

// What a door leaves for its host, reported after the call: a door that
// asks the host to end, hands over the event and deletes its door batch,
// with PCB-G set for it; then a door that leaves nothing.
TEST_F(PcbhostTest, CallReportsWhatTheDoorLeftForTheHost) {
  { std::ofstream(dir_ + "/EVENT.SYS") << "echo event\r\n"; }
  { std::ofstream(dir_ + "/$DOOR.BAT") << "vardelo\r\n"; }
  // (The empty input hangs up at once; the door finishes its work first.)
  std::string door = fake_door(
      "trap '' HUP\n"
      "tr '\\000' '\\n' < /proc/$$/environ > \"$2/DOORENV\"\n"
      ": > \"$2/ENDPCB\"\n"
      "mv \"$2/EVENT.SYS\" \"$2/EVENT.BAT\"\n"
      "rm \"$2/\\$DOOR.BAT\"\n"
      "printf '\\342\\377' | dd of=\"$2/PCBOARD.SYS\" bs=1 seek=76 conv=notrunc 2>/dev/null\n"
      "exit 0\n");
  ASSERT_EQ(run("call " + dir_ + " --hangup-at-eof --host-logoff --door " + door, ""), 0) << out_;
  EXPECT_NE(slurp(dir_ + "/DOORENV").find("\nPCB-G=1\n"), std::string::npos);
  EXPECT_NE(out_.find("  ENDPCB: made by the door: the host ends after this caller"), std::string::npos) << out_;
  EXPECT_FALSE(fs::exists(dir_ + "/ENDPCB"));  // taken by the host as it ended
  EXPECT_NE(out_.find("  EVENT.BAT: EVENT.SYS moved there by the door"), std::string::npos) << out_;
  EXPECT_TRUE(fs::exists(dir_ + "/EVENT.BAT"));
  EXPECT_NE(out_.find("  $DOOR.BAT: deleted by the door"), std::string::npos) << out_;
  EXPECT_NE(out_.find("  PCB-G was set: the door left the logoff to the host"), std::string::npos) << out_;
  // The event's reduction, a time field below 0, is shown as the door meant it.
  EXPECT_NE(out_.find("  conference add time: 0 -> -30\n"), std::string::npos) << out_;

  door = fake_door("exit 0\n");
  ASSERT_EQ(run("call " + dir_ + " --hangup-at-eof --door " + door, ""), 0) << out_;
  EXPECT_NE(out_.find("Left for the host:\n  nothing"), std::string::npos) << out_;
}

TEST_F(PcbhostTest, HangingUpDropsTheDoorsCarrier) {
  // The door waits until its line goes away (a hang-up signal is how a real door
  // hears it first), then writes the logoff image.
  std::string door = fake_door(
      "trap '' HUP\n"
      "printf 'READY\\r\\n' >&3\n"
      "cat <&3 >/dev/null 2>&1\n"
      "printf '%119s' '' | dd of=\"$2/PCBOARD.SYS\" bs=1 seek=9 conv=notrunc 2>/dev/null\n"
      "exit 0\n");
  ASSERT_EQ(run("call " + dir_ + " --hangup-at-eof --door " + door, "bye"), 0) << out_;
  EXPECT_NE(out_.find("logged the caller off"), std::string::npos) << out_;

  // A person at a terminal hangs up with Ctrl-]; the terminal gets its modes back.
  testlib::PtyProcess person;
  ASSERT_TRUE(testlib::start_call(person, dir_, {"--door", door}));
  ASSERT_TRUE(person.expect("Ctrl-] hangs up")) << person.output();
  ASSERT_TRUE(person.expect("READY")) << person.output();  // the door has its line
  termios raw{};
  ASSERT_EQ(tcgetattr(person.master_fd(), &raw), 0);
  EXPECT_FALSE(raw.c_lflag & ICANON);  // the person's terminal is raw during the call
  person.send("\x1d");
  EXPECT_EQ(person.wait_exit(10000), 0) << person.output();
  EXPECT_NE(person.output().find("hanging up"), std::string::npos);
  termios after{};
  ASSERT_EQ(tcgetattr(person.master_fd(), &after), 0);
  EXPECT_TRUE(after.c_lflag & ICANON);
}

}  // namespace
