// EXTUSER: the header rule, creating and opening, record transfers split
// around the USERS entries, and the block's bounds.
#include <cerrno>
#include <cstring>

#include "platform/fs.h"

#include "fixture.h"

namespace hosttest {
namespace {

using namespace hostfiles;

class ExtUserTest : public HostFilesTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because path() joins onto dir_, which is empty until then.
    HostFilesTest::SetUp();
    set_extuser_file_name(path("EXTUSER").string());
  }
};

TEST_F(ExtUserTest, HeaderCount) {
  struct Case {
    std::uint8_t b0, b1;
    std::uint16_t c;
  };
  // The second byte is the high half of the count only while it is below a space: 2C 01 gives
  // 0x012C = 300 and 05 1F gives 7941, but with 0x20 or 'A' there the first byte alone counts, as
  // in a header that begins with text.
  for (Case k : {Case{0x5A, 0x00, 90}, Case{0x32, 0x20, 50}, Case{0x2C, 0x01, 300}, Case{0x05, 0x1F, 7941},
                 Case{0x05, 'A', 5}}) {
    EXPECT_EQ(ext_count_from_header(k.b0, k.b1), k.c);
  }
}

TEST_F(ExtUserTest, CreatesWithTheSessionCountAndClearsTheCallersRecordNumber) {
  // A number left from an earlier file would point past the new one, which holds only its header
  // record, so creating the file has to reset it to 0.
  current_user().record.set_u16(user::extuser_record, 17);
  int h = open_extuser();
  support::file_close(h);
  std::string bytes = read_file(path("EXTUSER"));
  ASSERT_EQ(bytes.size(), 569u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x5A\x00", 2));
  EXPECT_EQ(bytes.substr(2), std::string(567, '\0'));
  EXPECT_EQ(current_user().record.u16(user::extuser_record), 0);
  // In memory the block also has room for the 40 entries kept in USERS, 40 * 5 = 200 bytes more
  // than the file's record of 119 + 450 = 569.
  EXPECT_EQ(caller_extuser().size(), 319u + 450u);
}

TEST_F(ExtUserTest, OpensAndTakesTheCountFromTheHeader) {
  // '2' is 0x32 = 50, and the space after it keeps the second byte out of the count.
  std::string header = "2 text" + std::string(ext_record_size(50) - 6, '\0');
  write_file(path("EXTUSER"), header);
  int h = open_extuser();
  EXPECT_EQ(ext_count(), 50);
  EXPECT_TRUE(extuser_state().header_read);

  // Write record 1, read it back: the first 119 bytes at 0, the rest at 319.
  ExtUser block(50);
  std::memcpy(block.data() + ext::name, "BOB                      ", 25);
  block.set_flags(40, kConfRegistered);
  block.set_flags(89, kConfScan);
  write_extuser(h, 1, block);
  EXPECT_EQ(fs::file_size(path("EXTUSER")), 2u * ext_record_size(50));
  std::string rec = read_file(path("EXTUSER")).substr(ext_record_size(50));
  EXPECT_EQ(rec.substr(5, 3), "BOB");
  EXPECT_EQ(static_cast<std::uint8_t>(rec[119]), kConfRegistered);
  // Conference 40 is the file's first entry, so 89 lies 49 entries of 5 bytes further on.
  EXPECT_EQ(static_cast<std::uint8_t>(rec[119 + 5 * 49]), kConfScan);

  ExtUser back;
  read_extuser(h, 1, back);
  EXPECT_EQ(std::memcmp(back.data(), block.data(), block.size()), 0);
  // Beyond the file, or "no record": zero-filled.
  read_extuser(h, 2, back);
  // The read before this one set conference 40 in the same block, so 0 here shows that old entries
  // are wiped.
  EXPECT_EQ(back.flags(40), 0);
  read_extuser(h, kNoExtRecord, back);
  EXPECT_EQ(back.name(), std::string(25, '\0'));
  // The file ends after record 1, so writing record 3 would leave a gap where record 2 belongs.
  EXPECT_FATAL(write_extuser(h, 3, block), "ATTEMPTED WRITE BEYOND EOF");
  support::file_close(h);
}

// A file shorter than its header was cut making it (a kill, a full disk):
// no user has a record in it, so it is taken as absent and made again whole.
// A whole header that cannot be read is a read failure, never a rebuild.
TEST_F(ExtUserTest, FileShorterThanItsHeaderIsMadeAgain) {
  const std::string whole50 = "2 " + std::string(ext_record_size(50) - 2, '\0');
  for (const std::string& cut : {std::string(), std::string("\x05"), std::string("\x5A\x00", 2),
                                 whole50.substr(0, whole50.size() - 1)}) {
    SCOPED_TRACE(cut.size());
    reset_extuser();
    set_extuser_file_name(path("EXTUSER").string());
    write_file(path("EXTUSER"), cut);
    current_user().record.set_u16(user::extuser_record, 17);
    support::file_close(open_extuser());
    std::string bytes = read_file(path("EXTUSER"));
    ASSERT_EQ(bytes.size(), 569u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\x5A\x00", 2));
    EXPECT_EQ(current_user().record.u16(user::extuser_record), 0);
  }

  write_file(path("EXTUSER"), whole50);
  platform::set_fs_fault_hook([](std::string_view op, const std::string&) { return op == "read" ? -EIO : 0; });
  EXPECT_FATAL(open_extuser(), "READ FAILURE");
  platform::set_fs_fault_hook({});
  EXPECT_EQ(whole50, read_file(path("EXTUSER")));
}

// Made whole or not at all: a full disk while it is written leaves no file.
TEST_F(ExtUserTest, MadeWholeOrNotAtAll) {
  platform::set_fs_fault_hook([](std::string_view op, const std::string&) { return op == "write" ? -ENOSPC : 0; });
  EXPECT_FATAL(open_extuser(), "[104] Can't open:");
  platform::set_fs_fault_hook({});
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(std::string::npos, e.path().filename().string().find("EXTUSER")) << e.path();
}

TEST_F(ExtUserTest, AnotherUsersRecordMustCarryTheirName) {
  int h = open_extuser();
  ExtUser block(90);
  std::memcpy(block.data() + ext::name, "ANN                      ", 25);
  block.set_flags(41, kConfRegistered);
  write_extuser(h, 1, block);

  UserRecord ann = make_user_record({.name = "ANN"});
  ann.set_u16(user::extuser_record, 1);
  ExtUser got;
  read_extuser_for(h, ann, got);
  EXPECT_TRUE(got.flag(41, kConfRegistered));
  // BOB's number points at ANN's record; the name mismatch makes it count as no record, so her
  // flags do not reach him.
  UserRecord bob = make_user_record({.name = "BOB"});
  bob.set_u16(user::extuser_record, 1);
  read_extuser_for(h, bob, got);
  EXPECT_FALSE(got.flag(41, kConfRegistered));
  bob.set_u16(user::extuser_record, 0);  // 0 is the header, never a user's
  read_extuser_for(h, bob, got);
  EXPECT_EQ(got.flags(0), 0);
  support::file_close(h);
}

TEST_F(ExtUserTest, UsersRecordFillsTheFirstFortyEntries) {
  UserRecord r = make_user_record({.name = "X"});
  set_map_bit(r.at(user::registered_map), 0, true);
  set_map_bit(r.at(user::registered_map), 39, true);
  set_map_bit(r.at(user::scan_map), 9, true);
  std::memcpy(r.at(user::last_read + 4 * 9), "\x01\x02\x03\x84", 4);
  std::uint8_t joined[5] = {};
  set_map_bit(joined, 9, true);
  ExtUser b(90);
  b.set_flags(40, 0xFF);
  users_to_extuser(b, r, joined);
  EXPECT_EQ(b.flags(0), kConfRegistered);
  EXPECT_EQ(b.flags(39), kConfRegistered);
  EXPECT_EQ(b.flags(9), kConfScan | kConfJoined);
  EXPECT_EQ(std::memcmp(b.last_read(9), "\x01\x02\x03\x84", 4), 0);
  EXPECT_EQ(b.flags(40), 0xFF);  // the file's entries are left alone
}

TEST_F(ExtUserTest, BlockRefusesConferencesBeyondIt) {
  ExtUser b(90);
  // 40 entries from USERS and 90 from the file, numbered from 0: 40 + 90 - 1 = 129.
  EXPECT_EQ(b.highest_conference(), 129);
  EXPECT_NE(b.entry(129), nullptr);
  EXPECT_EQ(b.entry(130), nullptr);
  EXPECT_EQ(b.entry(-1), nullptr);
  EXPECT_EQ(b.last_read(130), nullptr);
  b.set_flags(130, 0xFF);  // no effect, no write past the block
  EXPECT_EQ(b.flags(130), 0);
  ExtUser none;
  EXPECT_EQ(none.entry(0), nullptr);
  EXPECT_EQ(none.reg_lock(), 0);
}

}  // namespace
}  // namespace hosttest
