// PCBOARD.SYS: round trips at every size class, the no-caller check, the
// logoff blanking, derived values, and the refusal to write an unread image.
// What the session makes of them is tested with the session.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/fs.h"

#include "fixture.h"

namespace hosttest {
namespace {

using namespace hostfiles;

// A record of `size` bytes: a byte pattern everywhere, then a valid caller.
std::string host_bytes(std::size_t size) {
  std::string b(size, '\0');
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  auto put = [&](std::size_t off, std::string_view s) {
    for (std::size_t i = 0; i < s.size() && off + i < size; ++i) b[off + i] = s[i];
  };
  put(host::connect_speed, "2400 ");
  put(host::user_number, std::string("\x03\x00", 2));
  put(host::first_name, "JOHN           ");
  put(host::graphics, "Y");
  put(host::language, ".FR ");
  put(host::full_name, "JOHN SMITH               ");
  return b;
}

class DoorRecordTest : public HostFilesTest {};

TEST_F(DoorRecordTest, RoundTripKeepsEveryByteReadAndRefreshesConference) {
  struct Case {
    std::size_t size;
    std::size_t written;
  };
  for (Case c : {Case{127, 127}, Case{128, 128}, Case{144, 144}, Case{1144, 1144}, Case{5000, 1144}}) {
    SCOPED_TRACE(c.size);
    reset_door_record();
    std::string orig = host_bytes(c.size);
    write_file(path("PCBOARD.SYS"), orig);
    ASSERT_TRUE(read_host_record(sysdir()));
    EXPECT_EQ(door_record().head_count, std::min<std::size_t>(c.size, 144));
    EXPECT_EQ(door_record().rest_count, c.size > 144 ? std::min<std::size_t>(c.size - 144, 1000) : 0);

    UserRecord& u = current_user().record;
    u.set_u8(user::last_conference, 9);
    u.set_u16(user::conference_high, 0x1234);
    EXPECT_TRUE(write_host_record(sysdir()));

    std::string back = read_file(path("PCBOARD.SYS"));
    std::string want = orig.substr(0, c.written);
    want[host::conference] = 9;
    if (c.written > host::conference_high + 1) {
      want[host::conference_high] = 0x34;
      want[host::conference_high + 1] = 0x12;
    }
    EXPECT_EQ(back, want);
  }
}

// The write-back goes to a file beside PCBOARD.SYS that is renamed over it:
// the host's file keeps its mode, and a write that fails leaves the record
// the host wrote, whole, with no file left beside it.
TEST_F(DoorRecordTest, WriteBackReplacesTheFileWholeKeepingItsMode) {
  std::string orig = host_bytes(1144);
  write_file(path("PCBOARD.SYS"), orig);
  ASSERT_EQ(0, chmod(path("PCBOARD.SYS").c_str(), 0640));
  ASSERT_TRUE(read_host_record(sysdir()));
  current_user().record.set_u8(user::last_conference, 9);
  write_host_record(sysdir());
  struct stat st;
  ASSERT_EQ(0, stat(path("PCBOARD.SYS").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ(9, read_file(path("PCBOARD.SYS"))[host::conference]);

  write_file(path("PCBOARD.SYS"), orig);
  for (int fail_at : {1, 2}) {
    int writes = 0;
    platform::set_fs_fault_hook([&](std::string_view op, const std::string&) {
      return op == "write" && ++writes == fail_at ? platform::dos_error_from_errno(ENOSPC) : 0;
    });
    EXPECT_FATAL(write_host_record(sysdir()), "PCBOARD.SYS not written back");
    platform::set_fs_fault_hook({});
    EXPECT_EQ(orig, read_file(path("PCBOARD.SYS"))) << fail_at;
  }
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) files += e.path().filename().string().find("PCBOARD.SYS") == 0;
  EXPECT_EQ(1u, files);
}

TEST_F(DoorRecordTest, DerivedValues) {
  std::string b = host_bytes(144);
  write_file(path("PCBOARD.SYS"), b);
  ASSERT_TRUE(read_host_record(sysdir()));
  EXPECT_TRUE(door_record().graphics);
  EXPECT_EQ(door_record().connect_speed_text, "2400");
  EXPECT_EQ(door_record().first_name, "JOHN");
  EXPECT_EQ(door_record().language, ".FR");

  b.replace(host::connect_speed, 5, "Local");
  b[host::graphics] = '7';
  write_file(path("PCBOARD.SYS"), b);
  ASSERT_TRUE(read_host_record(sysdir()));
  EXPECT_FALSE(door_record().graphics);
  EXPECT_EQ(door_record().connect_speed_text, "Local");
}

TEST_F(DoorRecordTest, AfterLogoffBlanksNineTo127Only) {
  std::string orig = host_bytes(1144);
  write_file(path("PCBOARD.SYS"), orig);
  ASSERT_TRUE(read_host_record(sysdir()));
  current_user().record.set_u8(user::last_conference, static_cast<std::uint8_t>(orig[host::conference]));
  EXPECT_TRUE(write_host_record(sysdir(), true));
  std::string back = read_file(path("PCBOARD.SYS"));
  ASSERT_EQ(back.size(), 1144u);
  EXPECT_EQ(back.substr(0, 9), orig.substr(0, 9));
  // All blank, the conference byte (65) too: no caller is left on the node.
  EXPECT_EQ(back.substr(9, 119), std::string(119, ' '));
  // 142-143 take the user's (zero) high conference; everything else is kept.
  EXPECT_EQ(back.substr(128, 14), orig.substr(128, 14));
  EXPECT_EQ(back.substr(144), orig.substr(144));
}

TEST_F(DoorRecordTest, ImageNotReadIsNeverWritten) {
  write_file(path("PCBOARD.SYS"), "untouched");
  EXPECT_FALSE(write_host_record(sysdir()));  // start-up image only
  EXPECT_EQ(read_file(path("PCBOARD.SYS")), "untouched");
}

TEST_F(DoorRecordTest, NoCallerOrTooShortToNameOneIsNoCaller) {
  struct Case {
    const char* what;
    std::size_t off;
    std::string bytes;
  };
  const Case cases[] = {
      {"blank name", host::full_name, " "},
      {"control character name", host::full_name, "\x05"},
      {"spaces as user number", host::user_number, "  "},
      {"-1 as user number", host::user_number, "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = host_bytes(144);
    b.replace(c.off, c.bytes.size(), c.bytes);
    write_file(path("PCBOARD.SYS"), b);
    EXPECT_FALSE(read_host_record(sysdir()));
  }
  // Too short to name a caller: no caller, never a crash.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{84}}) {
    SCOPED_TRACE(size);
    write_file(path("PCBOARD.SYS"), host_bytes(size));
    EXPECT_FALSE(read_host_record(sysdir()));
  }
  fs::remove(path("PCBOARD.SYS"));
  EXPECT_FATAL(read_host_record(sysdir()), "[9,990] Can't open:");
}

TEST_F(DoorRecordTest, StartImageHoldsTheDefaults) {
  const HostRecord& r = host_record();
  EXPECT_EQ(r.field(0, 2), "-1");
  EXPECT_EQ(r.field(host::connect_speed, 5), "Local");
  EXPECT_EQ(r.field(host::port_speed, 5), "19200");
  EXPECT_EQ(r.field(host::full_name, 25), std::string(25, ' '));
}

}  // namespace
}  // namespace hosttest
