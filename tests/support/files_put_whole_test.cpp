// file_put_whole beyond the host's record (tested with PCBOARD.SYS): a name
// with no file is made whole or not at all, and the temporary files that
// dead processes of this machine left beside a name are cleared by the next
// write of that name, while those of live processes and other machines stay.
// A symbolic link whose target is not there yet is written through: the
// target is made, whole, and the link stays a link.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files_fixture.h"

namespace {

std::string this_host() {
  char b[256] = {};
  ::gethostname(b, sizeof b - 1);
  return b;
}

// The number of a process that has ended.
pid_t dead_pid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status;
  ::waitpid(pid, &status, 0);
  return pid;
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FilesTest, PutWholeMakesANewNameWholeOrNotAtAll) {
  ASSERT_EQ(support::PutResult::kDone, support::file_put_whole("NEW.DAT", "abc", 3));
  EXPECT_EQ("abc", get("NEW.DAT"));

  platform::set_fs_fault_hook([](std::string_view op, const std::string&) { return op == "write" ? -ENOSPC : 0; });
  EXPECT_EQ(support::PutResult::kNotWritten, support::file_put_whole("OTHER.DAT", "abc", 3));
  platform::set_fs_fault_hook({});
  EXPECT_EQ((std::vector<std::string>{"NEW.DAT"}), names_in(dir_));
  ASSERT_EQ(1u, reports_.size());
  EXPECT_NE(std::string::npos, reports_[0].find("OTHER.DAT] during [WRITE]")) << reports_[0];
}

TEST_F(FilesTest, PutWholeLeavesAFileThatHoldsTheBytesAlready) {
  put("PCBOARD.SYS", "same");
  std::filesystem::last_write_time(path("PCBOARD.SYS"), std::filesystem::file_time_type{});
  const auto stamp = std::filesystem::last_write_time(path("PCBOARD.SYS"));
  struct stat before {};
  ASSERT_EQ(0, ::stat(path("PCBOARD.SYS").c_str(), &before));
  // Any write, new file, rename or sync would fail: none is made.
  platform::set_fs_fault_hook([](std::string_view op, const std::string&) { return op == "open" ? 0 : -EIO; });
  EXPECT_EQ(support::PutResult::kDone, support::file_put_whole("PCBOARD.SYS", "same", 4));
  platform::set_fs_fault_hook({});
  struct stat after {};
  ASSERT_EQ(0, ::stat(path("PCBOARD.SYS").c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_TRUE(stamp == std::filesystem::last_write_time(path("PCBOARD.SYS")));
  EXPECT_TRUE(reports_.empty());
  // Other bytes of the same length, a longer file that begins with them, a
  // shorter one: each is written.
  for (const std::string old : {"SAME", "same and more", "sam"}) {
    put("PCBOARD.SYS", old);
    ASSERT_EQ(support::PutResult::kDone, support::file_put_whole("PCBOARD.SYS", "same", 4)) << old;
    EXPECT_EQ("same", get("PCBOARD.SYS")) << old;
  }
}

TEST_F(FilesTest, PutWholeClearsTheTemporaryFilesOfThisMachinesDeadProcesses) {
  const std::string host = this_host();
  const std::string dead = std::to_string(dead_pid());
  const std::string live = std::to_string(::getppid());
  put("PCBOARD.SYS", "old");
  for (const std::string& n : {"PCBOARD.SYS." + host + "." + dead + ".tmp",    // ours, dead: goes
                               "PCBOARD.SYS." + host + "." + live + ".tmp",    // ours, alive
                               "PCBOARD.SYS.elsewhere." + dead + ".tmp",       // another machine's
                               "PCBOARD.SYS." + host + ".x" + dead + ".tmp",   // not a number
                               "PCBOARD." + host + "." + dead + ".tmp",        // another file's
                               "CONFINFO." + host + "." + dead + ".tmp"})
    put(n, "left");
  ASSERT_EQ(support::PutResult::kDone, support::file_put_whole("PCBOARD.SYS", "new", 3));
  EXPECT_EQ("new", get("PCBOARD.SYS"));
  std::vector<std::string> want = {"CONFINFO." + host + "." + dead + ".tmp",
                                   "PCBOARD." + host + "." + dead + ".tmp",
                                   "PCBOARD.SYS",
                                   "PCBOARD.SYS." + host + "." + live + ".tmp",
                                   "PCBOARD.SYS." + host + ".x" + dead + ".tmp",
                                   "PCBOARD.SYS.elsewhere." + dead + ".tmp"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(want, names_in(dir_));
}

TEST_F(FilesTest, PutWholeMakesTheMissingTargetOfALink) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_ / "MAIN");
  fs::create_directories(dir_ / "shared");
  fs::create_symlink("../shared/CONFINFO", dir_ / "MAIN/CONFINFO");                // relative
  fs::create_symlink(dir_ / "shared/EXT.LNK", dir_ / "MAIN/EXTUSER");             // a chain
  fs::create_symlink("EXTUSER.DAT", dir_ / "shared/EXT.LNK");
  for (const char* name : {"MAIN/CONFINFO", "MAIN/EXTUSER"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(support::file_exists(name));  // nothing there to read
    EXPECT_TRUE(support::file_can_put_whole(name)) << support::describe_file_failure();
    EXPECT_TRUE(support::file_can_create(name)) << support::describe_file_failure();
  }
  ASSERT_EQ(support::PutResult::kDone, support::file_put_whole("MAIN/CONFINFO", "abc", 3));
  ASSERT_EQ(support::PutResult::kDone, support::file_put_whole("MAIN/EXTUSER", "de", 2));
  EXPECT_TRUE(support::file_exists("MAIN/CONFINFO"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "MAIN/CONFINFO"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "MAIN/EXTUSER"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "shared/EXT.LNK"));
  EXPECT_EQ("abc", get("shared/CONFINFO"));
  EXPECT_EQ("de", get("shared/EXTUSER.DAT"));
  EXPECT_EQ((std::vector<std::string>{"CONFINFO", "EXTUSER"}), names_in(dir_ / "MAIN"));
  EXPECT_EQ((std::vector<std::string>{"CONFINFO", "EXT.LNK", "EXTUSER.DAT"}), names_in(dir_ / "shared"));

  // A target whose directory is missing is named as the reason; a loop leads nowhere.
  fs::create_symlink("../gone/PCBOARD.SYS", dir_ / "MAIN/PCBOARD.SYS");
  EXPECT_FALSE(support::file_can_put_whole("MAIN/PCBOARD.SYS"));
  EXPECT_NE(std::string::npos, support::describe_file_failure().find("/gone: No such file")) << support::describe_file_failure();
  EXPECT_FALSE(support::file_can_create("MAIN/PCBOARD.SYS"));
  fs::create_symlink("LOOP", dir_ / "MAIN/LOOP");
  EXPECT_FALSE(support::file_can_put_whole("MAIN/LOOP"));
  for (const char* name : {"MAIN/PCBOARD.SYS", "MAIN/LOOP"}) {
    EXPECT_NE(support::PutResult::kDone, support::file_put_whole(name, "x", 1)) << name;
    EXPECT_TRUE(fs::is_symlink(dir_ / name)) << name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

}  // namespace
