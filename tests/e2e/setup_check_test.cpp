// `vardelo --check`: a setup read as a call reads it, one line per file, exit
// 0 when a call would work; nothing changed, unless --build-confinfo builds
// the conference table ahead of the first caller.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

class SetupCheckE2E : public testlib::SampleSystemTest {
 protected:
  SetupCheckE2E() : SampleSystemTest("setup-check") {}

  // vardelo --check [extra...] VARDELO.CFG DIR from the door directory; with
  // `read_only` (below the system) read-only for it alone.
  int check(std::string& out, const std::vector<std::string>& extra = {}, const std::string& read_only = "") {
    std::vector<std::string> argv;
    if (!read_only.empty()) {
      argv = {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
              "mount --make-rprivate / && mount --bind -o ro \"$1\" \"$1\" && shift && exec \"$0\" \"$@\"",
              testlib::vardelo_path(), dir_ + "/" + read_only};
    } else {
      argv = {testlib::vardelo_path()};
    }
    argv.push_back("--check");
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back("VARDELO.CFG");
    argv.push_back(dir_);
    testlib::PtyProcess p;
    if (!p.start(argv, testlib::door_env(dir_, "stdio"), dir_ + "/DOOR")) return -1;
    const int code = p.wait_exit(20000);
    out = p.output();
    return code;
  }

  // Every file of the system and its bytes.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_))
      if (e.is_regular_file()) files[e.path().string()] = testlib::read_file_bytes(e.path().string());
    return files;
  }
};

TEST_F(SetupCheckE2E, TheSampleSystemPassesAndNothingChanges) {
  const auto before = snapshot();
  std::string out;
  EXPECT_EQ(0, check(out)) << out;
  for (const std::string& line :
       {"ok       door configuration VARDELO.CFG = " + dir_ + "/DOOR/VARDELO.CFG: a comment to the sysop",
        "ok       USERS C:\\MAIN\\USERS = " + dir_ + "/MAIN/USERS: ",
        "ok       main message base C:\\MAIN\\MSGS = " + dir_ + "/MAIN/MSGS: 5 messages indexed",
        "ok       opening screen C:\\GEN\\WELCOME = " + dir_ + "/GEN/WELCOME: found",
        "ok       help file KELENTR = " + dir_ + "/DOOR/KELENTR: found", std::string("0 errors, 0 warnings: a call would work")})
    EXPECT_NE(std::string::npos, out.find(line)) << line << "\n---\n" << out;
  EXPECT_EQ(std::string::npos, out.find("error  ")) << out;
  EXPECT_TRUE(before == snapshot());
}

// Without CONFINFO the first caller would wait; --build-confinfo builds it
// (and EXTUSER) now, with the log line of a build.
TEST_F(SetupCheckE2E, BuildsTheConferenceTableAheadOfTheFirstCaller) {
  std::filesystem::remove(dir_ + "/MAIN/CONFINFO");
  std::filesystem::remove(dir_ + "/MAIN/EXTUSER");
  const std::string log_before = file("MAIN/CALLER1");
  std::string out;
  EXPECT_EQ(0, check(out)) << out;
  EXPECT_NE(std::string::npos, out.find("warning  CONFINFO C:\\MAIN\\CONFINFO = " + dir_ + "/MAIN/CONFINFO: missing"))
      << out;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/MAIN/CONFINFO"));

  EXPECT_EQ(0, check(out, {"--build-confinfo"})) << out;
  EXPECT_NE(std::string::npos, out.find("ok       CONFINFO C:\\MAIN\\CONFINFO = " + dir_ + "/MAIN/CONFINFO: built: 3 conferences"))
      << out;
  EXPECT_EQ(3u * 473u, file("MAIN/CONFINFO").size());
  EXPECT_FALSE(file("MAIN/EXTUSER").empty());
  const std::string log = file("MAIN/CALLER1");
  ASSERT_GT(log.size(), log_before.size());
  EXPECT_EQ(0u, log.compare(log_before.size(), 35, "      New CONFINFO file created by ")) << log;
}

TEST_F(SetupCheckE2E, WhatWouldFailACallIsNamed) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::string read_only;  // below the system, for the check alone
    std::string line;       // "DIR" stands for the system's directory
    int code;
  };
  const Case cases[] = {
      {"no opening screen",
       [this] {
         std::filesystem::remove(dir_ + "/GEN/WELCOME");
         std::filesystem::remove(dir_ + "/GEN/WELCOMEG");
       },
       "", "error    opening screen C:\\GEN\\WELCOME = DIR/GEN/WELCOME: missing (nor C:\\GEN\\WELCOMEG)", 1},
      {"read-only USERS", [] {}, "MAIN/USERS",
       "error    cannot be written: C:\\MAIN\\USERS = DIR/MAIN/USERS: Read-only file system", 1},
      {"no help file", [this] { std::filesystem::remove(dir_ + "/DOOR/KELMORE"); }, "",
       "warning  help file KELMORE = DIR/DOOR/KELMORE: missing (nor KELMOREG): the More prompt's ? shows nothing",
       0},
      {"no PCBOARD.DAT", [this] { std::filesystem::rename(dir_ + "/PCBOARD.DAT", dir_ + "/PCBOARD.OLD"); }, "",
       "error    PCBOARD.DAT: DIR/PCBOARD.DAT: No such file or directory", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.read_only.empty() && ::geteuid() != 0) continue;  // a read-only bind mount needs root
    TearDown();
    SetUp();
    c.setup();
    std::string out;
    EXPECT_EQ(c.code, check(out, {}, c.read_only)) << out;
    std::string line = c.line;
    line.replace(line.find("DIR"), 3, dir_);
    EXPECT_NE(std::string::npos, out.find(line)) << line << "\n---\n" << out;
  }
}

}  // namespace
