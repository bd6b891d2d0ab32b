// A comment whose save ends in doubt, through the whole entry: from the index
// entry on, the base's volume refuses every write, sync and cut (a network
// file system that lost our lock; EIO).  The door does not take the fatal
// road: it says the comment may or may not be in, keeps it in a file of its
// own, looks at the base and says which it was, and the entry ends.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "editor/entry.h"
#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "mailentry/base_reports.h"
#include "msgbase/reader.h"
#include "platform/fs.h"
#include "terminal/output.h"
#include "testlib/door_run.h"
#include "testlib/door_setups.h"

namespace {

TEST(DoubtfulSave, CallerToldTheTruthAndTheCommentKept) {
  struct Case {
    const char* what;
    bool made;  // the entry's write was made, only its sync refused
    const char* said;
  };
  const Case cases[] = {{"the entry refused", false, "Comment checked - it did not go in"},
                        {"the entry's sync refused", true, "Comment checked - it went in as # 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string sent;
    const testlib::Outcome out = testlib::run_door([&] {
      testlib::caller_record();
      hostfiles::current_user().record.set_u8(hostfiles::user::packed_flags, 0x08);  // the line editor
      hostfiles::system_config().max_message_lines = 99;
      testlib::put_empty_base();
      testlib::remote_caller("In doubt\rthe text\r\rS\r");
      // What the caller is told is on the sysop's screen too.
      hostfiles::host_record().set_flag2(hostfiles::host::display, true);
      terminal::set_local_screen_sink([&](std::string_view t) { sent += t; });
      msgbase::allocate_message_buffers();
      msgbase::open_message_base("C:\\MSGS", mailentry::message_base_run());
      // The save's syncs: the message's, then the index entry's.  The kept
      // file lives on another volume, which works.
      int syncs = 0;
      bool failing = false, elsewhere = false;
      platform::set_fs_fault_hook([&](std::string_view op, const std::string& path) {
        if (op == "create" && path.find("KEPT") != std::string::npos) elsewhere = true;
        if (elsewhere) return 0;
        if (op == "sync" && ++syncs == 2 && c.made) failing = true;
        if (op == "write" && syncs == 1 && !c.made) failing = true;
        const bool changes = op == "write" || op == "sync" || op == "truncate";
        return failing && changes ? platform::dos_error_from_errno(EIO) : 0;
      });
      editor::enter_message(mailentry::save_reports());
      platform::set_fs_fault_hook({});
      msgbase::close_message_base();
    });
    EXPECT_EQ(testlib::Outcome::returned, out) << sent;
    EXPECT_NE(std::string::npos, sent.find("Save uncertain - the comment may or may not be in")) << sent;
    EXPECT_EQ(std::string::npos, sent.find("not saved")) << sent;
    EXPECT_EQ(std::string::npos, sent.find("Comment Left")) << sent;
    EXPECT_NE(std::string::npos, sent.find("Comment kept in KEPT0001.MSG")) << sent;
    EXPECT_NE(std::string::npos, sent.find(c.said)) << sent;
    EXPECT_EQ(std::string::npos, sent.find("Message Entry Command?", sent.find("Save uncertain"))) << sent;
    const std::string kept = testlib::get_file("KEPT0001.MSG");
    EXPECT_NE(std::string::npos, kept.find("Subject: In doubt\r\n")) << kept;
    EXPECT_NE(std::string::npos, kept.find("\r\n\r\nthe text\r\n")) << kept;
  }
}

}  // namespace
