// A file another node (or a network volume) keeps refusing is tried again
// every 3 seconds; the report is the sysop's, and the caller, who would see
// only a pause, is told of each wait.
#include <gtest/gtest.h>

#include <string>

#include "hostfiles/door_record.h"
#include "platform/fs.h"
#include "support/files.h"
#include "terminal/output.h"
#include "testlib/door_run.h"
#include "testlib/door_setups.h"

namespace {

TEST(FileBusy, CallerToldOfEachRetryWait) {
  std::string sent;
  const testlib::Outcome out = testlib::run_door([&] {
    testlib::caller_record();
    testlib::remote_caller("");
    hostfiles::host_record().set_flag2(hostfiles::host::display, true);
    terminal::set_local_screen_sink([&](std::string_view t) { sent += t; });
    testlib::put_file("HELD.DAT", "x");
    const int retries = support::retry_count();
    support::set_retry_count_for_tests(2);
    platform::set_fs_fault_hook([](std::string_view op, const std::string& path) {
      return op == "open" && path.find("HELD.DAT") != std::string::npos ? platform::kDosAccessDenied : 0;
    });
    EXPECT_EQ(-1, support::file_open("HELD.DAT", support::kModeRead));
    platform::set_fs_fault_hook({});
    support::set_retry_count_for_tests(retries);
  });
  EXPECT_EQ(testlib::Outcome::returned, out) << sent;
  std::size_t told = 0;
  for (std::size_t p = sent.find("Network Delay - File Busy"); p != std::string::npos;
       p = sent.find("Network Delay - File Busy", p + 1))
    ++told;
  EXPECT_EQ(2u, told) << sent;
}

}  // namespace
