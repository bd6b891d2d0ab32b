// Mail entry pieces on hand-built files: the message header's forms, read
// marking, the capture file, and conference selection with registration.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/capture.h"
#include "hostfiles/call_files.h"
#include "hostfiles/conferences.h"
#include "hostfiles/extuser.h"
#include "hostfiles/users.h"
#include "mailentry/conference_select.h"
#include "msgbase/msgbase_fixture.h"
#include "msgbase/reader.h"
#include "support/mbf.h"
#include "terminal/output_fixture.h"
#include "testlib/settings.h"

namespace {

using msgbase::MsgHeader;
namespace mt = msgbase::testing;

// Gives each test a private scratch directory holding CONFINFO, the message base MSGS and the
// capture file 7.TXT. CONFINFO and MSGS exist only once a test writes them.
class MailTest : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a string
    // literal.
    char tmpl[] = "/tmp/vardelo-mail.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    testlib::set_setting("CONFINFO", dir_ + "/CONFINFO");
    hostfiles::door_files().capture_file = dir_ + "/7.TXT";
    // The record is blank-filled before the name goes in, so every byte a test does not set reads
    // as 0x20, not 0. SelectConferencePosition relies on this for the last conference.
    hostfiles::current_user().record.fill(' ');
    hostfiles::current_user().record.set_field(hostfiles::user::name, 25, "JOHN DOE");
    hostfiles::current_user().security = 20;
  }
  void TearDown() override {
    // The base is closed before its directory is removed, and the setting is dropped so that it
    // does not go on naming a deleted file.
    msgbase::close_message_base();
    testlib::unset_setting("CONFINFO");
    std::string cmd = "rm -rf " + dir_;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    OutputFixture::TearDown();
  }

  // The defaults describe a conference that is not public and has a 0 to 0 registration window; a
  // test names only what it changes.
  struct Conf {
    const char* name = "Main";
    std::string msg_file;  // empty: the test's base
    bool is_public = false;
    std::uint8_t reg_min = 0, reg_max = 0;
    std::uint8_t echo = 0;
  };
  // Writes a CONFINFO of a single record, conference 0. The zero fill makes each field not set
  // here 0, and the reset at the end comes after the write, so that the next load starts from the
  // new file.
  void write_confinfo(const Conf& c) {
    hostfiles::ConfRecord r;
    r.fill(0);
    r.set_text(hostfiles::ConfRecord::kName, hostfiles::ConfRecord::kNameWidth, c.name);
    r.set_text(hostfiles::ConfRecord::kMsgFile, hostfiles::ConfRecord::kPathWidth,
               c.msg_file.empty() ? base_path() : c.msg_file);
    r.set_u8(hostfiles::ConfRecord::kPublic, c.is_public ? 1 : 0);
    r.set_u8(hostfiles::ConfRecord::kAutoRegMin, c.reg_min);
    r.set_u8(hostfiles::ConfRecord::kAutoRegMax, c.reg_max);
    r.set_u8(hostfiles::ConfRecord::kEchoMode, c.echo);
    mt::write_all(dir_ + "/CONFINFO", mt::Bytes(r.bytes.begin(), r.bytes.end()));
    hostfiles::reset_conferences_for_tests();
  }
  std::string base_path() const { return dir_ + "/MSGS"; }
  // The order matters: the base header is read from the base that was just opened. Call it after
  // mt::write_base.
  void open_base() {
    msgbase::open_message_base(base_path());
    msgbase::read_base_header();
  }
  // Takes the path from door_files() at each call, so it follows a test that points capture_file
  // elsewhere.
  std::string capture() { return testlib_read(hostfiles::door_files().capture_file.str()); }
  static std::string testlib_read(const std::string& p) {
    mt::Bytes b = mt::read_all(p);
    return std::string(b.begin(), b.end());
  }

  std::string dir_;
};

// The four header lines in every form (no ANSI: the text alone).
TEST_F(MailTest, HeaderForms) {
  write_confinfo({});
  hostfiles::load_conference(0);
  auto& r = msgbase::msg_reader();
  // This is the total shown behind the slash, with a thousands separator: message 5 gives "5 /
  // 1,234".
  r.base.set_high(1234);
  struct Case {
    const char* what;
    std::int32_t number, reference, read_date;
    char status, reply, echo;
    std::vector<std::string> shown, absent;
  } cases[] = {
      {"plain unread", 5, 0, 0, ' ', ' ', ' ',
       {"Date: 04-14-92 (12:00)         Main Number: 5 / 1,234\r\n", "  To: ALL                      \r\n",
        "Read: NO\r\n", "Subj: Subject 5                \r\n"},
       {"Refer#", "(Echo)", "Status:", "Replies"}},
      {"number 0, refer 1234, echo", 0, 1234, 0, ' ', ' ', 'E',
       {"Main (Echo)\r\n", "     Refer#: 1,234\r\n"}, {"Number:"}},
      {"read, date 0", 1, 0, 0, '-', 'R', ' ', {"Read: YES (Has Replies)\r\n"}, {}},
      {"read, date and time", 1, 0, 920414, '+', ' ', ' ',
       {"Read: 04-14-92 (13:05)\r\n", "Status: RECEIVER ONLY\r\n"}, {}},
      {"group password", 1, 0, 0, '!', ' ', ' ', {"Status: GROUP PASSWORD\r\n"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mt::HandMsg m;
    m.number = c.number;
    m.status = c.status;
    r.header = mt::hand_header(m, 1);
    r.header.set_reference(c.reference);
    // The read date is stored as an MBF number in yymmdd form: 920414 is shown as 04-14-92. With
    // date 0 a read message shows "YES" in place of date and time.
    support::long_to_mbf(c.read_date, r.header.at(MsgHeader::kReadDate));
    r.header.set_field(MsgHeader::kReadTime, 5, "13:05");
    r.header.set_u8(MsgHeader::kReplyFlag, static_cast<std::uint8_t>(c.reply));
    r.header.set_u8(MsgHeader::kEcho, static_cast<std::uint8_t>(c.echo));
    // The header is built in memory and not read from a base, so the reader's flags that belong to
    // the status byte are filled in by hand before show_header runs.
    auto p = msgbase::status_props(static_cast<std::uint8_t>(c.status));
    r.receiver_only = p.receiver_only;
    r.read = p.read;
    r.group_password = p.group_password;
    r.display_to = "ALL                      ";
    r.display_subject = r.header.subject();
    // Without this the text of the case before would still be on the screen and could satisfy
    // `shown` or break `absent`.
    screen.clear();
    editor::show_header();
    for (const auto& s : c.shown) EXPECT_NE(screen.find(s), std::string::npos) << s << "\n" << screen;
    for (const auto& s : c.absent) EXPECT_EQ(screen.find(s), std::string::npos) << s << "\n" << screen;
  }
  // Output asked to redraw: no header at all.
  terminal::more_state().line_count = 2000;
  // Drops the last case's header, so an empty screen afterwards proves that show_header itself
  // wrote nothing.
  screen.clear();
  editor::show_header();
  EXPECT_EQ(screen, "");
}

// The status byte's read forms, only for the addressee or a message to ALL.
TEST_F(MailTest, MarkReadTransitions) {
  auto& r = msgbase::msg_reader();
  auto& rec = hostfiles::current_user().record;
  struct Case {
    char status;
    bool to_you, to_all;
    std::uint8_t want;
  } cases[] = {
      {' ', true, false, '-'}, {'#', true, false, '$'}, {'%', false, true, '^'},
      {'*', true, false, '+'}, {'~', true, false, 0x60}, {'!', true, false, '!'},
      {'-', true, false, '-'}, {'+', false, true, '+'}, {' ', false, false, ' '},
      {'*', false, false, '*'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.status) + (c.to_you ? " to you" : c.to_all ? " to all" : " other"));
    mt::HandMsg m;
    m.status = c.status;
    r.header = mt::hand_header(m, 1);
    r.to_you = c.to_you;
    r.to_all = c.to_all;
    // Both low bits start set. A message to the caller clears bit 0 and leaves 0x02, even when its
    // status does not change, as with '!'; a message to ALL leaves 0x03.
    rec.set_u8(hostfiles::user::toolkit_flags, 0x03);
    editor::mark_message_read();
    EXPECT_EQ(r.header.status(), c.want);
    // The stamp goes with the status change: a message already read, or one for somebody else,
    // must keep its read date of 0.
    const bool changed = c.want != static_cast<std::uint8_t>(c.status);
    EXPECT_EQ(support::mbf_to_long(r.header.at(MsgHeader::kReadDate)), changed ? 260307 : 0);
    if (changed) {
      EXPECT_EQ(r.header.field(MsgHeader::kReadTime, 5), "14:05");
    }
    EXPECT_EQ(rec.u8(hostfiles::user::toolkit_flags), c.to_you ? 0x02 : 0x03);
  }
}

// A position above the high message is first pulled back, 15 to 10, and stored. Going back to
// message 4 then leaves the stored pointer at 10.
TEST_F(MailTest, LastReadNeverMovesBack) {
  write_confinfo({});
  auto& r = msgbase::msg_reader();
  r.high = 10;
  r.current = 15;
  editor::update_last_read();
  EXPECT_EQ(r.current, 10);
  EXPECT_EQ(editor::last_read_pointer(), 10);
  r.current = 4;
  editor::update_last_read();
  EXPECT_EQ(editor::last_read_pointer(), 10);
}

// The capture: header and text into the file, the message marked read on
// disk, the pointer advanced; a group-password message gives its header only.
TEST_F(MailTest, CaptureWritesTheMessageAndMarksIt) {
  write_confinfo({});
  hostfiles::load_conference(0);
  mt::HandMsg a;
  a.number = 1;
  // The message is addressed to the fixture's caller, since marking depends on the addressee; its
  // status '*' is therefore expected to become '+'.
  a.to = "JOHN DOE";
  a.status = '*';
  a.lines = {"first line", "second $RED$ line"};
  mt::HandMsg b;
  b.number = 2;
  b.status = '!';
  b.lines = {"secret text"};
  // The two numbers are the high and the low message number, here 2 and 1.
  mt::write_base(base_path(), 2, 1, {a, b});
  open_base();
  auto& r = msgbase::msg_reader();
  // The search looks forward from the position and includes it: 0 finds message 1, and 2 further
  // down finds message 2 itself.
  r.current = 0;
  r.direction = '+';

  editor::capture_open();
  editor::capture_one();
  editor::capture_close();
  EXPECT_EQ(editor::capture_state().captured, 1);
  // The header still says "Read: NO" because it is written before the message is marked. Names and
  // subject are padded to 25 characters ("JOHN DOE" is 8 plus 17 blanks), and $RED$ goes into the
  // file as typed, not as a colour.
  EXPECT_EQ(capture(),
            std::string("\r\n") +
            "Date: 04-14-92 (12:00)" + std::string(9, ' ') + "Main Number: 1 / 2\r\n" +
                "  To: JOHN DOE" + std::string(17, ' ') + "\r\n" +
                "From: SOMEONE" + std::string(18 + 7, ' ') + "Read: NO\r\n" +
                "Subj: Subject 1" + std::string(16 + 5, ' ') + "Status: RECEIVER ONLY\r\n" +
                "\r\n"
                "first line\r\n"
                "second $RED$ line\r\n");
  EXPECT_EQ(screen, "");  // nothing reached the caller
  mt::Bytes disk = mt::read_all(base_path());
  // The base header takes the first 128 bytes, so this is the first byte of message 1's header,
  // its status.
  EXPECT_EQ(disk[128], '+');
  EXPECT_EQ(editor::last_read_pointer(), 1);

  // The next one is a group-password message: header only.
  r.current = 2;
  editor::capture_open();
  editor::capture_one();
  editor::capture_close();
  std::string text = capture();
  EXPECT_NE(text.find("Status: GROUP PASSWORD"), std::string::npos);
  EXPECT_EQ(text.find("secret"), std::string::npos);

  // Nothing at or after the position: no capture file, pointer clamped.
  mailentry::reset_mail_for_tests();
  editor::reset_capture_for_tests();
  r.current = 3;
  editor::capture_open();
  editor::capture_one();
  editor::capture_close();
  // The file read a few lines above did exist, so this also checks that an empty capture leaves no
  // earlier file behind.
  EXPECT_EQ(access(hostfiles::door_files().capture_file.c_str(), F_OK), -1);
  EXPECT_EQ(r.current, 2);
}

// EXPECT_EXIT runs its block in a child process, so the chdir does not move the other tests. A
// failed chdir aborts, which cannot be mistaken for exit code 99.
TEST_F(MailTest, CaptureFileThatCannotBeMadeIsFatal301) {
  hostfiles::door_files().capture_file = dir_ + "/no/such/dir/7.TXT";
  // (The fatal road leaves its report in the current directory.)
  EXPECT_EXIT(
      {
        if (chdir(dir_.c_str()) != 0) std::abort();
        editor::capture_open();
      },
      ::testing::ExitedWithCode(99), "");
}

// Registration and selectability.
TEST_F(MailTest, SelectConferenceRegistration) {
  // A base without messages is enough here, as the cases turn on the conference record, the
  // caller's level and his flags.
  mt::write_base(base_path(), 8, 1, {});
  // `selected` and `registered` are separate results: a public conference with a bad path or no
  // name still registers the caller but cannot be selected. An empty msg_file means the test's own
  // base, so the "no name" case fails for its name alone.
  struct Case {
    const char* what;
    bool is_public;
    std::uint8_t reg_min, reg_max;
    int security;
    std::uint8_t flags, lock;
    bool selected, registered, announced;
    std::string msg_file = "";
    const char* name = "Main";
  } cases[] = {
      {"public registers silently", true, 0, 0, 10, 0, 0, true, true, false},
      {"in the window", false, 10, 30, 20, 0, 0, true, true, true},
      {"below the window", false, 30, 40, 20, 0, 0, false, false, false},
      {"0 and 0 read as 255: 254 is out", false, 0, 0, 254, 0, 0, false, false, false},
      {"0 and 0 read as 255: 255 is in", false, 0, 0, 255, 0, 0, true, true, true},
      {"already registered", false, 0, 0, 10, 0x80, 0, true, true, false},
      {"the lock byte 1 stops it", true, 0, 0, 10, 0, 1, false, false, false},
      {"a lock above 1 counts as 0", true, 0, 0, 10, 0, 7, true, true, false},
      {"no message file", true, 0, 0, 10, 0, 0, false, true, false, "/nonexistent/MSGS"},
      {"path under 5 characters", true, 0, 0, 10, 0, 0, false, true, false, "C:\\M"},
      {"no name", true, 0, 0, 10, 0, 0, false, true, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Conf conf;
    conf.name = c.name;
    conf.msg_file = c.msg_file;
    conf.is_public = c.is_public;
    conf.reg_min = c.reg_min;
    conf.reg_max = c.reg_max;
    write_confinfo(conf);
    // The caller's extended record is reset before the reference to it is taken and before flags
    // and lock are set, so no registration carries over from the previous case.
    hostfiles::reset_extuser();
    mailentry::reset_mail_for_tests();
    editor::reset_capture_for_tests();
    auto& ext = hostfiles::caller_extuser();
    ext.set_flags(0, c.flags);
    ext.set_reg_lock(c.lock);
    hostfiles::current_user().security = static_cast<std::uint16_t>(c.security);
    screen.clear();
    EXPECT_EQ(mailentry::select_conference(0), c.selected);
    // Read through the same reference after the call, so it shows the flag as select_conference
    // left it, whether set by the case or by registration.
    EXPECT_EQ(ext.flag(0, hostfiles::kConfRegistered), c.registered);
    EXPECT_EQ(screen.find("Auto Register: Main") != std::string::npos, c.announced) << screen;
  }
}

// The reading position from the pointer; above high it is high - 1.
TEST_F(MailTest, SelectConferencePosition) {
  mt::write_base(base_path(), 8, 3, {});
  Conf conf;
  conf.is_public = true;
  write_confinfo(conf);
  // With high 8 the new count is high minus pointer, not high minus current: pointer 5 gives 8 - 5
  // = 3 although the position is 4. Pointer 20 lies past the end and gives 0, not -12.
  struct Case {
    std::int32_t pointer, current, new_count;
  } cases[] = {{0, 0, 8}, {1, 1, 7}, {5, 4, 3}, {8, 7, 0}, {20, 7, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pointer);
    mailentry::reset_mail_for_tests();
    editor::reset_capture_for_tests();
    // Must come before select_conference, which works out the position and the new count from the
    // pointer.
    editor::set_last_read_pointer(c.pointer);
    ASSERT_TRUE(mailentry::select_conference(0));
    EXPECT_EQ(msgbase::msg_reader().current, c.current);
    EXPECT_EQ(msgbase::msg_reader().low, 3);
    EXPECT_EQ(mailentry::mail_state().new_count, c.new_count);
  }
  // SetUp left this byte as a blank, 0x20, so 0 means that the selected conference's number was
  // written into the caller's record.
  EXPECT_EQ(hostfiles::current_user().record.u8(hostfiles::user::last_conference), 0);
}

}  // namespace
