// The host's files cut at every length and with garbage over each record
// boundary: every reader of the door survives, writes only its own records,
// and where it must give up, gives the report the door gives for that file.
#include <gtest/gtest.h>

#include "hostfiles/conferences.h"
#include "hostfiles/extuser.h"
#include "hostfiles/users.h"
#include "testlib/damaged_run.h"
#include "testlib/loaders.h"

namespace {

using testlib::DamagedFileCase;
using testlib::line_starts;
using testlib::record_starts;
using testlib::run_damaged;
using testlib::seed_files;

TEST(DamagedHostFiles, DoorRecord) {
  auto sys = seed_files("door_record", "sample-caller", 1);
  // Cut before the caller's name is complete, no caller is logged in.
  EXPECT_GT(run_damaged({"PCBOARD.SYS", sys, 0, {0, 23, 84}, [](auto& p) { testlib::load_door_record(p[0]); },
                         {"Not Logged In or Invalid User Number in PCBOARD.SYS!"}}),
            0);
}

TEST(DamagedHostFiles, SystemConfig) {
  auto dat = seed_files("system_config", "sample", 1);
  // Only a file the door cannot run on at all is fatal: empty, not text, or
  // cut before it names the users file.
  EXPECT_GT(run_damaged({"PCBOARD.DAT", dat, 0, line_starts(dat[0]),
                         [](auto& p) { testlib::load_system_config(p[0]); },
                         {"Error: PCBOARD.DAT is empty", "Error: PCBOARD.DAT is not a text file",
                          "Error: PCBOARD.DAT names no users file"}}),
            0);
}

TEST(DamagedHostFiles, UsersIndexAndExtuser) {
  auto files = seed_files("users", "sample", 3);
  files[0].erase(0, 1);  // the seed's first byte picks the caller
  auto read = [](auto& p) { testlib::load_users(1, p[0], p[1], p[2]); };
  const std::vector<std::string> reports{"READ FAILURE, FN=", "Can't open:", "nor in the user index"};
  // A USERS file without the caller's whole record is a read failure.
  EXPECT_EQ(run_damaged({"USERS", files, 0, record_starts(files[0], hostfiles::kUserRecordSize), read, reports}),
            static_cast<int>(hostfiles::kUserRecordSize));
  EXPECT_EQ(run_damaged({"PCBNDX", files, 1, record_starts(files[1], 27), read, reports}), 0);
  const auto ext_size = hostfiles::ext_record_size(hostfiles::ext_count_from_header(
      static_cast<std::uint8_t>(files[2][0]), static_cast<std::uint8_t>(files[2][1])));
  EXPECT_EQ(run_damaged({"EXTUSER", files, 2, record_starts(files[2], ext_size), read, reports}), 0);
}

TEST(DamagedHostFiles, ConferenceTableAndConfiguration) {
  auto files = seed_files("conferences", "sample", 3);
  auto read = [](auto& p) { testlib::load_conferences(p[0], p[1], p[2], true); };
  const std::vector<std::string> reports{"READ FAILURE, FN=", "Can't open:"};
  run_damaged({"CONFINFO", files, 1, record_starts(files[1], hostfiles::kConfRecordSize), read, reports});
  // Without CONFINFO the table is built from the conference configuration.
  auto build = seed_files("conferences", "build", 3);
  auto read_built = [](auto& p) { testlib::load_conferences(p[0], "", p[2]); };
  run_damaged({"CNAMES", build, 0, line_starts(build[0]), read_built, reports});
}

}  // namespace
