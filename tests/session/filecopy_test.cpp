// copy_file and move_file: whole copies across buffer boundaries, a full
// disk leaving no partial file behind, and a moved file's new date.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <ctime>

#include "session/filecopy.h"
#include "session/logoff_fixture.h"

namespace {

class FileCopyTest : public LogoffFixture {
 protected:
  static std::string bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
  }
};

TEST_F(FileCopyTest, WholeFilesAcrossBufferBoundaries) {
  // Empty, one byte, exactly two buffers (the last read comes back empty),
  // and two buffers and a part.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{70001}}) {
    const std::string data = bytes(n);
    write("SRC.DAT", data);
    unlink(path("DST.DAT").c_str());
    ASSERT_TRUE(session::copy_file("SRC.DAT", "DST.DAT")) << n;
    EXPECT_EQ(read("DST.DAT"), data) << n;
  }
  // A source that is not there: nothing copied, nothing created, nothing said.
  EXPECT_FALSE(session::copy_file("NOSUCH.DAT", "NEW.DAT"));
  EXPECT_FALSE(exists("NEW.DAT"));
  EXPECT_FALSE(exists("CALLER"));
}

// A disk that fills in the middle of the copy: the partial destination is
// deleted and the sysop told.  The file size limit stands in for the full
// disk, in a child so that the limit stays there.
TEST_F(FileCopyTest, FullDiskDeletesThePartialCopy) {
  write("SRC.DAT", bytes(100000));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{40000, 40000};
    setrlimit(RLIMIT_FSIZE, &lim);
    _exit(session::copy_file("SRC.DAT", "DST.DAT") ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "copy_file said the copy was whole";
  EXPECT_FALSE(exists("DST.DAT"));
  EXPECT_NE(read("CALLER").find("Sorry, no disk space for DST.DAT"), std::string::npos) << read("CALLER");
}

TEST_F(FileCopyTest, MovedFileHoldsItsBytesWithTodaysDate) {
  write("EVENT.SYS", "echo event\r\n");
  utimbuf old{1000000000, 1000000000};  // 2001
  ASSERT_EQ(utime(path("EVENT.SYS").c_str(), &old), 0);
  ASSERT_TRUE(session::move_file("EVENT.SYS", "EVENT.BAT"));
  EXPECT_FALSE(exists("EVENT.SYS"));
  EXPECT_EQ(read("EVENT.BAT"), "echo event\r\n");
  struct stat st {};
  ASSERT_EQ(stat(path("EVENT.BAT").c_str(), &st), 0);
  EXPECT_GT(st.st_mtime, std::time(nullptr) - 60);
  // Nothing to move: false, and nothing appears.
  EXPECT_FALSE(session::move_file("EVENT.SYS", "OTHER.BAT"));
  EXPECT_FALSE(exists("OTHER.BAT"));
}

}  // namespace
