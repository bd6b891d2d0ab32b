// DOS names to host paths in a tree of mixed-case names, with and without
// drive mappings.
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "testlib/door_state.h"
#include "testlib/fake_clock.h"
#include "testlib/settings.h"

namespace {

class DosNames : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::string tmpl = (std::filesystem::temp_directory_path() / "vnames_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = std::filesystem::canonical(tmpl).string();
    std::filesystem::create_directories(dir_ + "/Pcb/Main");
    std::filesystem::create_directories(dir_ + "/pcb2");
    std::ofstream(dir_ + "/Pcb/Main/Msgs.DAT") << "m";
    std::ofstream(dir_ + "/Pcb/PCBOARD.DAT") << "p";
    std::filesystem::current_path(dir_);
    testlib::unset_setting("KELDRIVES");
    testlib::fresh_door_state(clock_);
  }
  void TearDown() override {
    platform::set_clock(nullptr);
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
    testlib::unset_setting("KELDRIVES");
    testlib::reset_dos_names();
  }
  void drives(const std::string& v) {
    testlib::set_setting("KELDRIVES", v);
    testlib::reset_dos_names();
  }

  std::string dir_;
  std::filesystem::path old_cwd_;
  testlib::FakeClock clock_;
};

struct Case {
  const char* name;
  const char* want;  // relative to the scratch directory; nullptr = error 3
};

void check(const std::string& dir, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    platform::DosPath p = platform::dos_path(c.name);
    if (!c.want) {
      EXPECT_EQ(p.error, 3) << c.name << " gave " << p.path;
    } else {
      EXPECT_EQ(p.error, 0) << c.name;
      EXPECT_EQ(p.path, dir + c.want) << c.name;
    }
  }
}

// The last component may be missing and is then kept as written, but a missing directory before it
// gives error 3, as does a file in the middle of a path.
TEST_F(DosNames, RelativeNamesMatchEveryComponentWithoutCase) {
  check(dir_, {
      {"PCB\\MAIN\\MSGS.DAT", "/Pcb/Main/Msgs.DAT"},
      {"pcb/main/msgs.dat", "/Pcb/Main/Msgs.DAT"},
      {"Pcb\\PCBOARD.DAT", "/Pcb/PCBOARD.DAT"},
      {"PCB\\MAIN\\NEWFILE.TXT", "/Pcb/Main/NEWFILE.TXT"},  // to be created: as written
      {"PCB\\.\\MAIN\\..\\MAIN\\\\MSGS.DAT", "/Pcb/Main/Msgs.DAT"},
      {"PCB\\MAIN\\", "/Pcb/Main"},
      {"PCB2", "/pcb2"},
      {"PCB\\NOPE\\X", nullptr},
      {"PCB\\MAIN\\MSGS.DAT\\X", nullptr},  // a file used as a directory
  });
  // Host paths are matched the same way.
  EXPECT_EQ(platform::dos_path(dir_ + "/PCB/MAIN/MSGS.DAT").path, dir_ + "/Pcb/Main/Msgs.DAT");
  // Going up from the root stays at the root.
  EXPECT_EQ(platform::dos_path("/../../..").path, "/");
  EXPECT_EQ(platform::dos_path("").error, 3);
}

TEST_F(DosNames, WithoutDrivesTheRootIsTheStartDirectory) {
  std::filesystem::current_path(dir_ + "/Pcb/Main");
  EXPECT_EQ(platform::root_of_current_drive(), dir_);
  check(dir_, {
      {"\\PCB\\PCBOARD.DAT", "/Pcb/PCBOARD.DAT"},
      {"\\..\\..\\PCB2", "/pcb2"},  // ".." never climbs above the root
      {"..\\PCBOARD.DAT", "/Pcb/PCBOARD.DAT"},
      {"C:\\PCB", nullptr},
  });
}

TEST_F(DosNames, DriveLettersComeFromKeldrives) {
  // The value mixes letter case, trailing slashes and blanks on purpose. E has no usable
  // directory, F names one that does not exist and G is not listed; names on these three give
  // error 3, and the good entries still work.
  drives("c=" + dir_ + "/Pcb/;D=" + dir_ + "/pcb2; E = bad ;F=/no/such/dir");
  check(dir_, {
      {"C:\\MAIN\\MSGS.DAT", "/Pcb/Main/Msgs.DAT"},
      {"c:/pcboard.dat", "/Pcb/PCBOARD.DAT"},
      {"C:\\..\\..\\PCBOARD.DAT", "/Pcb/PCBOARD.DAT"},
      {"D:\\NEW.TXT", "/pcb2/NEW.TXT"},
      {"E:\\X", nullptr},
      {"G:\\X", nullptr},
      {"F:\\X", nullptr},
  });
  // The current drive is the one whose directory holds the current directory.
  std::filesystem::current_path(dir_ + "/Pcb/Main");
  EXPECT_EQ(platform::root_of_current_drive(), dir_ + "/Pcb");
  // A relative name is held inside its drive too: from Main, three steps up stop at C's directory.
  // D does not hold the current directory, so a D name without a backslash starts at D's own.
  check(dir_, {
      {"\\PCBOARD.DAT", "/Pcb/PCBOARD.DAT"},
      {"..\\..\\..\\PCBOARD.DAT", "/Pcb/PCBOARD.DAT"},
      {"C:MSGS.DAT", "/Pcb/Main/Msgs.DAT"},  // drive-relative: the current directory
      {"D:X.TXT", "/pcb2/X.TXT"},
  });
  // Outside every mapping the start directory stands in.
  std::filesystem::current_path("/");
  EXPECT_EQ(platform::root_of_current_drive(), dir_);
}

}  // namespace

// Another process makes or removes a file between two lookups in one run: the
// second lookup sees it, whether the directory changed long before the first
// (its listing is kept while its stamp holds) or in the same tick of the
// file system's clock as the change (the stamp stays the same).
TEST_F(DosNames, ListingsKeptForTheRunSeeWhatAnotherProcessChanged) {
  const std::string main_dir = dir_ + "/Pcb/Main";
  struct Case {
    bool settled;         // the directory's last change is long past
    const char* command;  // run by another process between the lookups
    const char* name;
    const char* before;   // relative to the scratch directory
    bool exists_before;
    const char* after;
    bool exists_after;
  } cases[] = {
      {false, "touch New.txt", "PCB\\MAIN\\NEW.TXT", "/Pcb/Main/NEW.TXT", false, "/Pcb/Main/New.txt", true},
      {true, "touch New.txt", "PCB\\MAIN\\NEW.TXT", "/Pcb/Main/NEW.TXT", false, "/Pcb/Main/New.txt", true},
      {false, "rm Msgs.DAT", "PCB\\MAIN\\MSGS.DAT", "/Pcb/Main/Msgs.DAT", true, "/Pcb/Main/MSGS.DAT", false},
      {true, "rm Msgs.DAT", "PCB\\MAIN\\MSGS.DAT", "/Pcb/Main/Msgs.DAT", true, "/Pcb/Main/MSGS.DAT", false},
      {true, "mv Msgs.DAT msgs.dat", "PCB\\MAIN\\MSGS.DAT", "/Pcb/Main/Msgs.DAT", true, "/Pcb/Main/msgs.dat", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.settled ? ", settled" : ", just changed"));
    std::filesystem::remove_all(main_dir);
    std::filesystem::create_directories(main_dir);
    std::ofstream(main_dir + "/Msgs.DAT") << "m";
    auto stamp = std::filesystem::file_time_type::clock::now();
    if (c.settled) stamp -= std::chrono::hours(1);
    std::filesystem::last_write_time(main_dir, stamp);
    testlib::reset_dos_names();
    platform::DosPath p = platform::dos_path(c.name);
    EXPECT_EQ(p.path, dir_ + c.before);
    EXPECT_EQ(p.exists, c.exists_before);
    // A second look before the change answers the same from what was read.
    EXPECT_EQ(platform::dos_path(c.name).path, dir_ + c.before);
    ASSERT_EQ(std::system(("cd '" + main_dir + "' && " + c.command).c_str()), 0);
    // A change within the tick of a coarse clock leaves the directory's time.
    if (!c.settled) std::filesystem::last_write_time(main_dir, stamp);
    p = platform::dos_path(c.name);
    EXPECT_EQ(p.error, 0);
    EXPECT_EQ(p.path, dir_ + c.after);
    EXPECT_EQ(p.exists, c.exists_after);
  }
}
