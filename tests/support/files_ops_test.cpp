// DOS file operations: RETRY_COUNT, retries and reports, names, seeks.
#include <fcntl.h>
#include <unistd.h>

#include "support/caller_gone.h"
#include "support/files_fixture.h"
#include "support/hooks.h"
#include "testlib/settings.h"

using namespace support;

// Runs the file layer's open, create, read, write, seek, delete and rename calls on real files and
// checks their results, the report lines they print and the time they idle on the fake clock.
// Failures come mostly from the fault hook, which is handed the operation's name: a nonzero return
// makes that operation fail with the code, zero lets it go on. Retry counts come either from the
// environment by way of init_file_layer or straight from set_retry_count_for_tests.
TEST_F(FilesTest, RetryCountFromEnvironment) {
  struct Case { const char* value; int expected; };
  // Zero, an empty value, text that is not wholly a number and 99999 all give the default of 5.
  // Leading blanks are skipped, and a negative number is kept as it is.
  const Case cases[] = {{nullptr, 5}, {"", 5}, {"0", 5}, {"abc", 5}, {"12x", 5}, {"1", 1},
                        {"  7", 7}, {"-2", -2}, {"99999", 5}};
  for (const Case& c : cases) {
    if (c.value) testlib::set_setting("RETRY_COUNT", c.value);
    else testlib::unset_setting("RETRY_COUNT");
    // The setting is taken up by init_file_layer, so it has to run again after each change of the
    // environment.
    init_file_layer();
    EXPECT_EQ(retry_count(), c.expected) << (c.value ? c.value : "(unset)");
  }
  reset_file_layer_for_tests();
  EXPECT_EQ(retry_count(), 3);  // before start-up reads the environment
}

TEST_F(FilesTest, HeldFileIsTriedRetryCountTimesWithAReportAndWaitEach) {
  put("HELD.DAT", "x");
  int calls = 0;
  platform::set_fs_fault_hook([&](std::string_view op, const std::string&) {
    if (op != "open") return 0;
    ++calls;
    // A positive DOS code stands for a file held by another process, which is worth another try; a
    // negative errno such as -EACCES is treated differently, as LastingRefusalsAreReportedAtOnce
    // shows.
    return platform::kDosAccessDenied;
  });
  // The caller is told as each wait begins.
  int told = 0;
  support_hooks().file_retry_wait = [&] { ++told; };
  struct Case { int count; int attempts; };
  // With a count of -1 no attempt is made at all: the open still returns -1, but without a report
  // or a wait.
  for (Case c : {Case{3, 3}, Case{1, 1}, Case{-1, 0}}) {
    calls = told = 0;
    reports_.clear();
    std::int64_t idled = clock_.idled_ms();
    set_retry_count_for_tests(c.count);
    EXPECT_EQ(file_open("HELD.DAT", kModeRead), -1);
    EXPECT_EQ(calls, c.attempts) << c.count;
    EXPECT_EQ(told, c.attempts) << c.count;
    ASSERT_EQ(reports_.size(), static_cast<std::size_t>(c.attempts));
    for (auto& r : reports_) EXPECT_EQ(r, " DOS error [ACCESS DENIED] on file [HELD.DAT] during [OPEN]");
    // Each report waits 3 seconds on the 55 ms tick clock.
    std::int64_t waited = clock_.idled_ms() - idled;
    // The bounds leave about one tick on either side of 3000 ms for each attempt, so three
    // attempts must idle between 8835 and 9180 ms.
    EXPECT_GE(waited, c.attempts * 2945);
    EXPECT_LE(waited, c.attempts * 3060);
  }
  // Still 5, access denied, although the last case made no attempt.
  EXPECT_EQ(last_file_error(), 5);
  // The callback refers to the local variable told, so it must be taken out before the test
  // returns.
  support_hooks().file_retry_wait = nullptr;
}

// A hang-up cuts the waits between the tries short: the try in hand ends
// its wait within a moment, the tries after it are made without one, so a
// save on the way out never keeps the door past the host's patience.
namespace {
// These two stand at file scope so that the query lambda can reach them without a capture.
testlib::FakeClock* g_clock_for_gone = nullptr;
std::int64_t g_gone_at = 0;
}  // namespace

TEST_F(FilesTest, HangUpCutsTheRetryWaitsShort) {
  put("HELD.DAT", "x");
  int calls = 0;
  platform::set_fs_fault_hook([&](std::string_view op, const std::string&) {
    return op == "open" ? (++calls, platform::kDosAccessDenied) : 0;
  });
  g_clock_for_gone = &clock_;
  const std::int64_t start = clock_.idled_ms();
  g_gone_at = start + 1000;  // in the first wait
  // The query goes by idled time, so it turns true by itself once the first wait has idled for
  // 1000 ms.
  set_caller_gone_query([] { return g_clock_for_gone->idled_ms() >= g_gone_at; });
  set_retry_count_for_tests(3);
  EXPECT_EQ(file_open("HELD.DAT", kModeRead), -1);
  // The query reads this fixture's clock through a pointer, so it must not outlive the test.
  set_caller_gone_query(nullptr);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(reports_.size(), 3u);
  EXPECT_GE(clock_.idled_ms() - start, 1000);
  // The first wait may run on for one look interval after the hang-up, and the other two tries add
  // nothing. Three full waits would idle for about 9000 ms.
  EXPECT_LE(clock_.idled_ms() - start, 1000 + kCallerGoneLookMs);
}

// Only what another node can cause is tried again: a permission, a read-only
// file system or a directory in the way stays as it is and is reported once,
// without the wait.  Each report is followed by what the name was on Linux and why.
TEST_F(FilesTest, LastingRefusalsAreReportedAtOnce) {
  put("HELD.DAT", "x");
  struct Case { int error; int attempts; const char* reason; };
  // Negative values are host errno codes and the positive one is a DOS code. All four are reported
  // as ACCESS DENIED, so only the number of attempts and the detail line tell them apart.
  const Case cases[] = {{-EACCES, 1, "Permission denied"},
                        {-EROFS, 1, "Read-only file system"},
                        {-EBUSY, 3, "Device or resource busy"},
                        {platform::kDosAccessDenied, 3, "held by another process"}};
  set_retry_count_for_tests(3);
  for (const Case& c : cases) {
    int calls = 0;
    platform::set_fs_fault_hook([&](std::string_view op, const std::string&) {
      return op == "open" ? (++calls, c.error) : 0;
    });
    reports_.clear();
    details_.clear();
    std::int64_t idled = clock_.idled_ms();
    EXPECT_EQ(file_open("held.dat", kModeReadWrite), -1);
    EXPECT_EQ(calls, c.attempts) << c.reason;
    ASSERT_EQ(reports_.size(), static_cast<std::size_t>(c.attempts));
    EXPECT_EQ(reports_[0], " DOS error [ACCESS DENIED] on file [held.dat] during [OPEN]");
    ASSERT_EQ(details_.size(), reports_.size());
    // The left side repeats the name as the caller gave it; the right side is the name as it was
    // found on disk, in upper case.
    EXPECT_EQ(details_[0], "   held.dat = " + path("HELD.DAT") + ": " + c.reason);
    EXPECT_EQ(clock_.idled_ms() - idled > 0, c.attempts > 1) << c.reason;
  }
}

// A DOS name's report says what its drive is mapped to, or that nothing is.
TEST_F(FilesTest, ReportsNameTheHostPathAndKeldrives) {
  put("PCB/MAIN/USERS", "");
  struct Case { const char* keldrives; const char* name; std::string detail; };
  // The cases are no mapping at all, an entry without a drive letter, a mapped drive with a
  // directory missing, and a file standing where a directory is needed. In the last one the parts
  // that were found take their case from the disk, while the unmatched x stays as typed.
  const Case cases[] = {
      {nullptr, "C:\\MAIN\\USERS", "C:\\MAIN\\USERS: drive C: is not mapped (KELDRIVES is not set)"},
      {"C:/srv", "C:\\MAIN\\USERS",
       "C:\\MAIN\\USERS: drive C: is not mapped (KELDRIVES=C:/srv, \"C:/srv\" is not LETTER=DIRECTORY)"},
      {"C=PCB", "C:\\MAIN\\NODIR\\X",
       "C:\\MAIN\\NODIR\\X = " + path("PCB/MAIN/NODIR/X") + ": no directory " + path("PCB/MAIN/NODIR") +
           " (KELDRIVES=C=PCB)"},
      {"C=PCB", "c:\\main\\users\\x",
       "c:\\main\\users\\x = " + path("PCB/MAIN/USERS") + "/x: " + path("PCB/MAIN/USERS") +
           " is not a directory (KELDRIVES=C=PCB)"},
  };
  for (const Case& c : cases) {
    if (c.keldrives) testlib::set_setting("KELDRIVES", c.keldrives);
    else testlib::unset_setting("KELDRIVES");
    // Resetting the names makes the next open go by the KELDRIVES value just set.
    testlib::reset_dos_names();
    details_.clear();
    EXPECT_EQ(file_open(c.name, kModeRead), -1);
    // There is one detail line although the retry count is 5, since a path that leads nowhere is
    // not tried again.
    ASSERT_EQ(details_.size(), 1u) << c.name;
    EXPECT_EQ(details_[0], "   " + c.detail);
    EXPECT_EQ(describe_file_failure(), c.detail);
  }
}

TEST_F(FilesTest, MissingFileIsSilentMissingDirectoryReportedOnce) {
  EXPECT_EQ(file_open("NOFILE.DAT", kModeRead), -1);
  EXPECT_TRUE(reports_.empty());
  // DOS code 2 is file not found: nothing is printed, but the caller can still ask for the reason.
  EXPECT_EQ(last_dos_error(), 2);
  EXPECT_EQ(file_open("NODIR\\NOFILE.DAT", kModeRead), -1);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0], " DOS error [DIR NOT FOUND] on file [NODIR\\NOFILE.DAT] during [OPEN]");
  // An unmapped drive letter is a missing directory too.
  reports_.clear();
  EXPECT_EQ(file_create("Q:\\X"), -1);
  EXPECT_EQ(reports_, std::vector<std::string>{" DOS error [DIR NOT FOUND] on file [Q:\\X] during [CREAT]"});
}

// A directory, FIFO or device where a file belongs is refused at once, in
// every mode and by create too: one report, no retry, never a block in open.
TEST_F(FilesTest, NonFilesWhereAFileIsExpectedAreRefusedAtOnce) {
  std::filesystem::create_directory(dir_ / "SUB");
  ASSERT_EQ(0, mkfifo((dir_ / "FIFO").c_str(), 0600));
  set_retry_count_for_tests(3);
  for (const char* name : {"sub", "fifo", "/dev/null"}) {
    for (int mode : {kModeRead, kModeWrite, kModeReadWrite}) {
      reports_.clear();
      EXPECT_EQ(file_open(name, mode), -1) << name << mode;
      ASSERT_EQ(reports_.size(), 1u) << name << mode;
      EXPECT_EQ(reports_[0], std::string(" DOS error [NOT A FILE] on file [") + name + "] during [OPEN]");
    }
    reports_.clear();
    EXPECT_EQ(file_create(name), -1) << name;
    EXPECT_EQ(file_open_or_create(name), -1) << name;
    // One report comes from file_create and one from file_open_or_create.
    EXPECT_EQ(reports_.size(), 2u) << name;
  }
  // The refused creates must not have put a regular file in place of the FIFO.
  EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "FIFO"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST_F(FilesTest, NamesAreTrimmedAndBlankNamesFailSilently) {
  put("NAME.TXT", "hello");
  int h = file_open("name.txt  \t\r", kModeRead);
  ASSERT_GE(h, 0);
  EXPECT_EQ(current_filename(), "name.txt");
  char buf[8];
  // Eight bytes are asked for and five are there: a short read returns the count and is not an
  // error.
  EXPECT_EQ(file_read(h, buf, 8), 5);
  file_close(h);
  int calls = 0;
  // This hook counts every operation, so zero calls shows that a blank name is turned away before
  // the host is asked.
  platform::set_fs_fault_hook([&](std::string_view, const std::string&) { ++calls; return 0; });
  EXPECT_EQ(file_open("   ", kModeRead), -1);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(reports_.empty());
  EXPECT_FALSE(file_exists("  "));
}

TEST_F(FilesTest, HandleNamesKeptForHandlesTwoToTen) {
  put("A.DAT", "");
  std::vector<int> hs;
  // Thirteen handles are open at once, and descriptors are handed out lowest free number first, so
  // the last must lie above 10, where no name is kept.
  for (int i = 0; i < 12; ++i) hs.push_back(file_open("A.DAT", kModeRead));
  hs.push_back(file_create("B.DAT"));
  for (int h : hs) {
    ASSERT_GE(h, 0);
    std::string_view want = h > 10 ? "" : (h == hs.back() ? "B.DAT" : "A.DAT");
    EXPECT_EQ(handle_name(h), want) << h;
  }
  EXPECT_GT(hs.back(), 10);
  for (int h : hs) file_close(h);
}

TEST_F(FilesTest, ReadRetriesOnlyWhileAccessIsDenied) {
  put("R.DAT", "abc");
  int h = file_open("R.DAT", kModeRead);
  int reads = 0;
  platform::set_fs_fault_hook([&](std::string_view op, const std::string&) {
    // The count goes up for reads alone, because && stops at any other operation. Reads 1 and 2
    // are refused and the third goes through.
    return op == "read" && ++reads < 3 ? platform::kDosAccessDenied : 0;
  });
  char buf[4];
  EXPECT_EQ(file_read(h, buf, 4), 3);  // two refusals, then the read
  EXPECT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0], " DOS error [ACCESS DENIED] on file [R.DAT] during [READ]");
  platform::set_fs_fault_hook({});
  file_close(h);
  reports_.clear();
  EXPECT_EQ(file_read(h, buf, 4), -1);  // closed handle: one report, no retry
  ASSERT_EQ(reports_.size(), 1u);
  // The host's EBADF is shown as 100 plus its errno, which is 109 on Linux. The name kept for the
  // handle outlives the close, so the report can still give it.
  EXPECT_EQ(reports_[0], " DOS error [" + std::to_string(100 + EBADF) + "] on file [R.DAT] during [READ]");
  set_retry_count_for_tests(-1);
  // With no attempt allowed a read returns 0, unlike file_open, which returns -1.
  EXPECT_EQ(file_read(h, buf, 4), 0);
}

TEST_F(FilesTest, WriteFailedAndPositionAfterAReport) {
  int h = file_create("W.DAT");
  file_write(h, "abcd", 4);
  EXPECT_FALSE(write_failed());
  file_seek(h, 0, kSeekCurrent);
  EXPECT_EQ(file_position(), 4);
  // Record 3 of 100 bytes starts at offset 300, far past the 4 bytes written. Seeking there does
  // not lengthen the file, as the last check shows.
  file_seek_record(h, 3, 100, kSeekStart);
  EXPECT_EQ(file_position(), 300);
  file_close(h);
  h = file_open("W.DAT", kModeRead);
  file_write(h, "x", 1);
  EXPECT_TRUE(write_failed());
  EXPECT_TRUE(reports_.back().ends_with("] during [WRITE]")) << reports_.back();
  // A failed write leaves -1 as the position instead of the 300 from the earlier seek.
  EXPECT_EQ(file_position(), -1);
  file_seek(h, -10, kSeekStart);
  EXPECT_TRUE(reports_.back().ends_with("] during [LSEEK]")) << reports_.back();
  file_close(h);
  EXPECT_EQ(get("W.DAT"), "abcd");
}

TEST_F(FilesTest, SeekTextEndStopsAtFirstCtrlZOfLastBlock) {
  struct Case { std::string bytes; std::int32_t pos; };
  // The fourth case is 154 bytes long with its Ctrl-Z at offset 133, so the position is 133 and
  // the 20 bytes behind it are ignored. In the fifth the Ctrl-Z at offset 2 lies more than 128
  // bytes before the end, so the position is the full length, 138.
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"ab\x1a\x1a", 2},
      {std::string(130, 'x') + "abc\x1a" + std::string(20, 'q'), 133},
      // A Ctrl-Z outside the last block does not count.
      {"12\x1a" + std::string(135, 'y'), 138},
      {std::string(128, 'z'), 128},
  };
  for (const Case& c : cases) {
    put("T.TXT", c.bytes);
    int h = file_open("T.TXT", kModeReadWrite);
    file_seek_text_end(h);
    EXPECT_EQ(file_position(), c.pos) << c.bytes.size();
    file_close(h);
  }
}

TEST_F(FilesTest, TickDelayEndsAtTheClockWrap) {
  // The cast to 16 bits makes this clock wrap at 65536: tick 1191 gives 65505 and tick 1192 gives
  // 24.
  auto ms_clock = [&] { return static_cast<std::uint16_t>((clock_.bios_ticks() & 0xFFFF) * 55u); };
  while (ms_clock() < 64000) clock_.advance_ms(50);
  std::int64_t before = clock_.idled_ms();
  tick_delay(3000);
  // From 64000 at most 1536 ms remain before the wrap, so the delay of 3000 must end within 1596
  // ms, one tick's slack included.
  EXPECT_LE(clock_.idled_ms() - before, 65536 - 64000 + 60);
}

TEST_F(FilesTest, ExistsDeleteRenameAndTimes) {
  put("Docs/ReadMe.txt", "r");
  EXPECT_TRUE(file_exists("DOCS\\README.TXT"));
  EXPECT_TRUE(file_exists("docs"));
  EXPECT_FALSE(file_exists("DOCS\\NONE"));
  EXPECT_EQ(file_set_time_now("DOCS\\README.TXT"), 0);
  put("Docs/Other.txt", "o");
  // The result is DOS code 5, access denied, and README.TXT keeps its name for the next rename.
  EXPECT_EQ(file_rename("DOCS\\README.TXT", "DOCS\\OTHER.TXT"), 5);  // DOS will not rename over a file
  EXPECT_EQ(file_rename("DOCS\\README.TXT", "DOCS\\NEW.TXT"), 0);
  // The new file lands in the existing Docs directory, with its own name in upper case.
  EXPECT_EQ(get("Docs/NEW.TXT"), "r");
  file_delete("docs\\new.txt");
  file_delete("");
  file_delete("NODIR\\X");
  EXPECT_FALSE(file_exists("DOCS\\NEW.TXT"));
  // Neither the refused rename nor the deletes of a blank name and of a name in a missing
  // directory print a report.
  EXPECT_TRUE(reports_.empty());
  file_create_empty("DOCS\\EMPTY");
  EXPECT_EQ(get("Docs/EMPTY"), "");
}
