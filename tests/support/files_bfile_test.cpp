// BufferedFile against real files: capacity, partial records, backward
// read-ahead, appending one past the buffer, read-only refusal.
#include <cstring>

#include "support/bfile.h"
#include "support/files_fixture.h"

using namespace support;

namespace {

constexpr std::uint16_t kRec = 16;

std::string record(int n) {
  std::string r = "rec" + std::to_string(n);
  r.resize(kRec, '.');
  return r;
}

std::string records(int from, int to) {
  std::string s;
  for (int i = from; i < to; ++i) s += record(i);
  return s;
}

std::string read_one(BufferedFile& f) {
  char buf[kRec];
  bfile_read(f, buf);
  return bfile_status() ? std::string("<none>") : std::string(buf, kRec);
}

}  // namespace

TEST_F(FilesTest, BfileCapacityIsCutToTheBufferLimit) {
  put("C.DAT", "");
  struct Case { std::uint16_t wanted, size, capacity; };
  for (Case c : {Case{150, 27, 150}, Case{128, 1024, 63}, Case{0, 10, 1}, Case{5, 65535, 1}}) {
    BufferedFile f;
    bfile_open(f, "C.DAT", c.wanted, c.size, kModeRead);
    EXPECT_FALSE(bfile_status());
    EXPECT_EQ(f.capacity, c.capacity) << c.wanted << "/" << c.size;
    EXPECT_EQ(f.buffer_bytes, c.capacity * c.size);
    EXPECT_EQ(bfile_close(f), 0);
  }
}

TEST_F(FilesTest, BfileOpenFailureAndDoubleClose) {
  BufferedFile f;
  bfile_open(f, "MISSING.DAT", 10, kRec, kModeRead);
  EXPECT_TRUE(bfile_status());
  EXPECT_EQ(f.handle, -1);
  EXPECT_EQ(f.buffer, nullptr);
  EXPECT_EQ(read_one(f), "<none>");
  EXPECT_EQ(bfile_close(f), 0);
  EXPECT_EQ(bfile_close(f), 0);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(FilesTest, BfileForwardReadIgnoresTrailingPartialRecord) {
  // 10 whole records across buffers of 4, then 5 stray bytes.
  put("P.DAT", records(0, 10) + "xxxxx");
  BufferedFile f;
  bfile_open(f, "P.DAT", 4, kRec, kModeRead);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(read_one(f), record(i)) << i;
  EXPECT_EQ(read_one(f), "<none>");
  EXPECT_EQ(read_one(f), "<none>");
  bfile_seek_end(f);
  EXPECT_EQ(bfile_position(f), 10);
  bfile_close(f);
}

TEST_F(FilesTest, BfileBackwardSeekBuffersAQuarterBehind) {
  put("B.DAT", records(0, 100));
  BufferedFile f;
  bfile_open(f, "B.DAT", 20, kRec, kModeRead);
  bfile_seek(f, 80);
  EXPECT_EQ(read_one(f), record(80));
  bfile_seek(f, 50);
  EXPECT_EQ(read_one(f), record(50));
  EXPECT_EQ(f.base, 45);  // 50 - 20 div 4
  EXPECT_EQ(f.count, 20);
  // Walking back within the quarter needs no disk read.
  int reads = 0;
  platform::set_fs_fault_hook([&](std::string_view op, const std::string&) { reads += op == "read"; return 0; });
  for (int r = 49; r >= 45; --r) {
    bfile_seek(f, static_cast<std::uint16_t>(r));
    EXPECT_EQ(read_one(f), record(r));
  }
  EXPECT_EQ(reads, 0);
  // Closer to the start than a quarter: the buffer starts at record 0.
  bfile_seek(f, 3);
  EXPECT_EQ(read_one(f), record(3));
  EXPECT_EQ(f.base, 0);
  EXPECT_EQ(read_one(f), record(4));
  bfile_close(f);
}

TEST_F(FilesTest, BfileBackwardWalkReadsEachRecordOnce) {
  // Every second record from the last to the first, as the search for the
  // last readable message steps through headers, then the record after the
  // last one wanted (its text).
  put("W.DAT", records(0, 100));
  BufferedFile f;
  bfile_open(f, "W.DAT", 20, kRec, kModeRead);
  int reads = 0;
  platform::set_fs_fault_hook([&](std::string_view op, const std::string&) { reads += op == "read"; return 0; });
  for (int r = 99; r >= 1; r -= 2) {
    bfile_seek(f, static_cast<std::uint16_t>(r));
    EXPECT_EQ(read_one(f), record(r));
  }
  EXPECT_EQ(read_one(f), record(2));
  // Record 99 alone, then 79-98, 59-78, 39-58, 19-38 and 0-18.
  EXPECT_EQ(reads, 6);
  EXPECT_EQ(f.base, 0);
  EXPECT_EQ(f.count, 19);
  // Reading on past the records held goes on where they end.
  bfile_seek(f, 18);
  EXPECT_EQ(read_one(f), record(18));
  EXPECT_EQ(read_one(f), record(19));
  EXPECT_EQ(reads, 7);
  bfile_close(f);
}

TEST_F(FilesTest, BfileWritesAppendOnePastTheBufferAndReplaceInPlace) {
  put("U.DAT", records(0, 5) + "zz");  // a partial record at the end gets written over
  BufferedFile f;
  bfile_open_update(f, "U.DAT", 10, kRec);
  for (int i = 0; i < 5; ++i) read_one(f);
  bfile_seek(f, 5);
  EXPECT_EQ(f.base, 0);  // stayed inside the buffer
  bfile_write(f, record(5).data());
  EXPECT_FALSE(bfile_status());
  bfile_write(f, record(6).data());
  bfile_seek(f, 2);
  bfile_write(f, record(92).data());
  EXPECT_EQ(bfile_position(f), 3);
  bfile_seek_end(f);
  bfile_write(f, record(7).data());
  bfile_flush(f);
  EXPECT_FALSE(bfile_status());
  EXPECT_EQ(bfile_position(f), 8);
  EXPECT_EQ(bfile_close(f), 0);
  EXPECT_EQ(get("U.DAT"), records(0, 2) + record(92) + records(3, 8));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(FilesTest, BfileFullWriteBufferGoesToDiskAndCarriesOn) {
  put("F.DAT", "");
  BufferedFile f;
  bfile_open_update(f, "F.DAT", 3, kRec);
  for (int i = 0; i < 8; ++i) bfile_write(f, record(i).data());
  EXPECT_EQ(get("F.DAT"), records(0, 6));  // two full buffers written, two pending
  bfile_close(f);
  EXPECT_EQ(get("F.DAT"), records(0, 8));
}

TEST_F(FilesTest, BfileWriteRefusedOnReadOnlyFile) {
  put("RO.DAT", records(0, 2));
  BufferedFile f;
  bfile_open(f, "RO.DAT", 4, kRec, kModeRead);
  bfile_write(f, record(9).data());
  EXPECT_TRUE(bfile_status());
  EXPECT_TRUE(write_failed());
  EXPECT_EQ(read_one(f), record(0));
  bfile_close(f);
  EXPECT_EQ(get("RO.DAT"), records(0, 2));
  EXPECT_TRUE(reports_.empty());
}

// Another program cuts the file short between two reads: the records
// that are gone read as none, never as stale or partial bytes.
TEST_F(FilesTest, BfileFileCutBetweenReads) {
  put("CUT.DAT", records(0, 10));
  BufferedFile f;
  bfile_open(f, "CUT.DAT", 2, kRec, kModeRead);
  ASSERT_FALSE(bfile_status());
  EXPECT_EQ(read_one(f), record(0));
  put("CUT.DAT", records(0, 3) + "rec3...");  // three records and a stray piece
  bfile_seek(f, 2);
  EXPECT_EQ(read_one(f), record(2));
  EXPECT_EQ(read_one(f), "<none>");
  bfile_seek(f, 7);
  EXPECT_EQ(read_one(f), "<none>");
  put("CUT.DAT", "");
  bfile_seek(f, 0);
  EXPECT_EQ(read_one(f), "<none>");
  EXPECT_EQ(bfile_close(f), 0);
}
