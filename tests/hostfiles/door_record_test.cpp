// PCBOARD.SYS: round trips at every size class, the no-caller check, the
// logoff blanking, derived values, and the refusal to write an unread image.
// What the session makes of them is tested with the session.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/fs.h"
#include "testlib/child_run.h"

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

struct stat stat_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(0, ::stat(p.c_str(), &st)) << p;
  return st;
}

// Temporary files left beside the record, by name.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.find("PCBOARD.SYS.") == 0) names.push_back(n);
  }
  return names;
}

// The write-back keeps the host's file: a plain file of the door's user is
// replaced whole by a rename with its mode, owner and group kept; a link, a
// second name or another user's file gets the record through the link, in
// place; nothing is left beside it.
TEST_F(DoorRecordTest, WriteBackKeepsTheHostsFile) {
  const std::string orig = host_bytes(1144);
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::function<fs::path()> setup;  // the host's real file
    bool renamed;
  };
  const Case cases[] = {
      {"plain file, mode 0640", [&] {
         write_file(path("PCBOARD.SYS"), orig);
         ::chmod(path("PCBOARD.SYS").c_str(), 0640);
         return path("PCBOARD.SYS");
       }, true},
      {"symbolic link", [&] {
         fs::create_directory(path("host"));
         write_file(path("host/REAL.SYS"), orig);
         fs::create_symlink(path("host/REAL.SYS"), path("PCBOARD.SYS"));
         return path("host/REAL.SYS");
       }, false},
      {"hard link", [&] {
         write_file(path("PCBOARD.SYS"), orig);
         fs::create_hard_link(path("PCBOARD.SYS"), path("OTHER.SYS"));
         return path("OTHER.SYS");
       }, false},
      // Run as root the owner is given back to the renamed file.
      {"another user's file", [&] {
         write_file(path("PCBOARD.SYS"), orig);
         if (root) {
           EXPECT_EQ(0, ::chown(path("PCBOARD.SYS").c_str(), 4321, 4322));
         }
         ::chmod(path("PCBOARD.SYS").c_str(), 0664);
         return path("PCBOARD.SYS");
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<fs::path> old(fs::directory_iterator(dir_), fs::directory_iterator{});
    for (const fs::path& p : old) fs::remove_all(p);
    reset_door_record();
    const fs::path real = c.setup();
    const struct stat before = stat_of(real);
    ASSERT_TRUE(read_host_record(sysdir()));
    current_user().record.set_u8(user::last_conference, 9);
    ASSERT_TRUE(write_host_record(sysdir()));

    std::string want = orig;
    want[host::conference] = 9;
    want[host::conference_high] = want[host::conference_high + 1] = 0;
    EXPECT_EQ(want, read_file(real));
    const struct stat after = stat_of(real);
    EXPECT_EQ(c.renamed, after.st_ino != before.st_ino);
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_EQ(before.st_uid, after.st_uid);
    EXPECT_EQ(before.st_gid, after.st_gid);
    EXPECT_EQ(want, read_file(path("PCBOARD.SYS")));
    EXPECT_EQ(std::string(c.what) == "symbolic link", fs::is_symlink(path("PCBOARD.SYS")));
    EXPECT_EQ(std::vector<std::string>{}, leftovers(dir_));
  }
}

// Run as another user than the file's owner (the host's), the door writes
// the record into the host's file: renaming its own file over it would hand
// the host a file it may not own.  The same when the file's group is one the
// door's user cannot give a new file.
TEST_F(DoorRecordTest, WriteBackAsAnotherUserGoesInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
  const std::string orig = host_bytes(144);
  ::chmod(dir_.c_str(), 0777);
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
  };
  for (Case c : {Case{"the host's file", 0, 0}, Case{"the door's file in the host's group", 65534, 0}}) {
    SCOPED_TRACE(c.what);
    write_file(path("PCBOARD.SYS"), orig);
    ASSERT_EQ(0, ::chown(path("PCBOARD.SYS").c_str(), c.owner, c.group));
    ::chmod(path("PCBOARD.SYS").c_str(), 0666);
    const struct stat before = stat_of(path("PCBOARD.SYS"));
    EXPECT_CHILD_PASSES(testlib::as_user(65534, 65534, [&]() -> std::string {
      reset_door_record();
      if (!read_host_record(sysdir())) return "not read";
      current_user().record.set_u8(user::last_conference, 7);
      if (!write_host_record(sysdir())) return "not written";
      return "";
    }));
    const struct stat after = stat_of(path("PCBOARD.SYS"));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(c.owner, after.st_uid);
    EXPECT_EQ(c.group, after.st_gid);
    EXPECT_EQ(7, read_file(path("PCBOARD.SYS"))[host::conference]);
    EXPECT_EQ(std::vector<std::string>{}, leftovers(dir_));
  }
}

// A full disk: the new file beside the record cannot be written, so the
// record goes into the host's file in place (its blocks are already there);
// only when that fails too is the write-back fatal.
TEST_F(DoorRecordTest, WriteBackOnAFullDiskGoesInPlace) {
  const std::string orig = host_bytes(1144);
  write_file(path("PCBOARD.SYS"), orig);
  ASSERT_TRUE(read_host_record(sysdir()));
  current_user().record.set_u8(user::last_conference, 9);
  // The calls that fail, counted per kind: the new file's write or sync, or
  // the rename (a server that refuses it) go in place; the in-place write
  // failing as well is fatal, with the host's record untouched.
  struct Case {
    const char* what;
    std::string_view op;
    int failing;
    bool written;
  };
  for (const Case& c : {Case{"new file's write", "write", 1, true}, Case{"new file's sync", "sync", 1, true},
                        Case{"rename", "rename", 1, true}, Case{"both writes", "write", 2, false}}) {
    SCOPED_TRACE(c.what);
    write_file(path("PCBOARD.SYS"), orig);
    int calls = 0;
    platform::set_fs_fault_hook([&](std::string_view op, const std::string&) {
      return op == c.op && ++calls <= c.failing ? (op == "rename" ? -EBUSY : -ENOSPC) : 0;
    });
    if (c.written) {
      EXPECT_TRUE(write_host_record(sysdir()));
      EXPECT_EQ(9, read_file(path("PCBOARD.SYS"))[host::conference]);
    } else {
      EXPECT_FATAL(write_host_record(sysdir()), "PCBOARD.SYS not written back");
      EXPECT_EQ(orig, read_file(path("PCBOARD.SYS")));
    }
    platform::set_fs_fault_hook({});
    EXPECT_EQ(std::vector<std::string>{}, leftovers(dir_));
  }

  // A real one: a small file system with no block left.
  fs::create_directory(path("full"));
  const std::string full = path("full").string();
  EXPECT_CHILD_PASSES(testlib::in_private_mounts([&]() -> std::string {
    if (std::string e = testlib::mount_tmpfs(full, 64); !e.empty()) return e;
    write_file(full + "/PCBOARD.SYS", orig);
    testlib::fill_disk(full);
    reset_door_record();
    if (!read_host_record(full)) return "not read";
    current_user().record.set_u8(user::last_conference, 5);
    if (!write_host_record(full)) return "not written";
    if (read_file(full + "/PCBOARD.SYS")[host::conference] != 5) return "the record did not change";
    if (!leftovers(full).empty()) return "left " + leftovers(full)[0];
    return "";
  }));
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

// A record a PCBoard would write (logon at 10:00, 60 minutes allowed).
std::string pcboard_bytes() {
  std::string b = host_bytes(144);
  auto word = [&](std::size_t off, int v) {
    b[off] = static_cast<char>(v & 0xFF);
    b[off + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  b.replace(host::port_speed, 5, "38400");
  word(host::logon_minute, 600);
  b.replace(host::logon_time, 5, "10:00");
  for (std::size_t off : {host::minutes_used, host::conf_add_time, host::credit_minutes}) word(off, 0);
  word(host::time_allowed, 60);
  return b;
}

const HostReading kStartAt1230{HostForm::Pcboard, 750, "12:30"};

// What other hosts write where PCBoard keeps its logon time, minute counts
// and blank-padded text: the door works with its own start, one day at most
// and blanks, and the host gets back every byte it wrote.
TEST_F(DoorRecordTest, OtherHostsFieldsTakenWithSenseAndWrittenBackAsRead) {
  struct Case {
    const char* what;
    std::size_t off;
    std::string bytes;
    unsigned corrections;
    std::size_t check_off;   // a field of the image afterwards ...
    std::string image;       // ... as the door uses it
  };
  const std::string name_nul = std::string("NORA NOVAK") + std::string(15, '\0');
  const Case cases[] = {
      {"a PCBoard record", 0, "", 0, host::logon_time, "10:00"},
      {"logon minute 1440", host::logon_minute, std::string("\xA0\x05", 2), kLogonMinute, host::logon_minute,
       std::string("\xEE\x02", 2)},
      {"logon minute -1", host::logon_minute, "\xFF\xFF", kLogonMinute, host::logon_minute,
       std::string("\xEE\x02", 2)},
      {"logon time 24:00", host::logon_time, "24:00", kLogonTime, host::logon_time, "12:30"},
      {"600 hours", host::logon_time, "60::0", kLogonTime, host::logon_time, "12:30"},
      {"logon time 10:60", host::logon_time, "10:60", kLogonTime, host::logon_time, "12:30"},
      {"logon time cut by a NUL", host::logon_time, std::string("9:05\0", 5), kLogonTime | kNulPadding,
       host::logon_time, "12:30"},
      {"32767 minutes allowed", host::time_allowed, "\xFF\x7F", kOverADay, host::time_allowed,
       std::string("\xA0\x05", 2)},
      {"credit of -2000 minutes", host::credit_minutes, std::string("\x30\xF8", 2), kOverADay,
       host::credit_minutes, std::string("\x60\xFA", 2)},
      {"a day allowed exactly", host::time_allowed, std::string("\xA0\x05", 2), 0, host::time_allowed,
       std::string("\xA0\x05", 2)},
      {"NUL-padded name", host::full_name, name_nul, kNulPadding, host::full_name,
       "NORA NOVAK" + std::string(15, ' ')},
      {"text after the NUL", host::full_name, std::string("NORA\0NOVAK", 10), kNulPadding, host::full_name,
       "NORA" + std::string(21, ' ')},
      {"connect speed 3840 and a NUL", host::connect_speed, std::string("3840\0", 5), kNulPadding,
       host::connect_speed, "3840 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_door_record();
    std::string orig = pcboard_bytes();
    orig.replace(c.off, c.bytes.size(), c.bytes);
    write_file(path("PCBOARD.SYS"), orig);
    ASSERT_TRUE(read_host_record(sysdir(), kStartAt1230));
    EXPECT_EQ(door_record().corrections, c.corrections);
    EXPECT_EQ(host_record().field(c.check_off, c.image.size()), c.image);
    EXPECT_EQ(door_record().connect_speed_text.view().find('\0'), std::string_view::npos);

    current_user().record.set_u8(user::last_conference, static_cast<std::uint8_t>(orig[host::conference]));
    current_user().record.set_u16(user::conference_high, 0);
    orig[host::conference_high] = orig[host::conference_high + 1] = 0;
    ASSERT_TRUE(write_host_record(sysdir()));
    EXPECT_EQ(read_file(path("PCBOARD.SYS")), orig);
  }
}

// A field the door changes after taking it goes back as the door left it.
TEST_F(DoorRecordTest, TakenFieldTheDoorChangedGoesBackChanged) {
  std::string orig = pcboard_bytes();
  orig.replace(host::credit_minutes, 2, std::string("\x30\xF8", 2));  // -2000
  orig.replace(host::connect_speed, 5, std::string("2400\0", 5));
  write_file(path("PCBOARD.SYS"), orig);
  ASSERT_TRUE(read_host_record(sysdir(), kStartAt1230));
  host_record().set_i16(host::credit_minutes, -1435);  // the sysop gave five minutes
  host_record().set_field(host::connect_speed, 5, "38400");  // a quick logoff
  current_user().record.set_u8(user::last_conference, static_cast<std::uint8_t>(orig[host::conference]));
  ASSERT_TRUE(write_host_record(sysdir()));
  std::string back = read_file(path("PCBOARD.SYS"));
  EXPECT_EQ(back.substr(host::credit_minutes, 2), std::string("\x65\xFA", 2));
  EXPECT_EQ(back.substr(host::connect_speed, 5), "38400");
  EXPECT_EQ(back.substr(host::logon_minute, 9), orig.substr(host::logon_minute, 9));
}

// WWIV's record (its layout byte by byte): the seconds left become minutes,
// the door's start the logon, NUL padding blanks, nothing of it a
// correction; the four fields go back in WWIV's units whatever the door
// counted, unless a logoff blanks the caller.
TEST_F(DoorRecordTest, WwivFormInWwivUnits) {
  std::string w(144, '\0');
  auto put = [&](std::size_t off, std::string_view s) { w.replace(off, s.size(), s); };
  put(0, "-1 0 0 0");
  put(9, "-1Y 38400");
  put(18, std::string("3840\0", 5));
  put(23, std::string("\x02\x00", 2));
  put(25, "NORA           XXX\n");
  put(52, std::string("\xA0\x8C\x00\x00" "60::0" "\x7C\x0B\x00\x04", 13));  // 36000, 2940 s, 1024 K
  put(80, "EnglNORA NOVAK");
  put(109, std::string("\x7C\x0B\x00", 3));
  put(112, "01:00 0 0");
  put(125, "1\x1B 101/02/27");
  put(139, "00");
  const HostReading wwiv{HostForm::Wwiv, 750, "12:30"};
  struct Case {
    std::string seconds;
    int minutes;
  };
  for (const Case& c : {Case{std::string("\x7C\x0B", 2), 49}, Case{std::string("\x29\x01", 2), 4},
                        Case{std::string("\xFF\x7F", 2), 546}}) {
    SCOPED_TRACE(c.minutes);
    put(61, c.seconds);
    put(109, c.seconds);
    write_file(path("PCBOARD.SYS"), w);
    ASSERT_TRUE(read_host_record(sysdir(), wwiv));
    const HostRecord& r = host_record();
    EXPECT_EQ(r.i16(host::time_allowed), c.minutes);
    EXPECT_EQ(r.i16(host::minutes_left), c.minutes);
    EXPECT_EQ(r.i16(host::logon_minute), 750);
    EXPECT_EQ(r.field(host::logon_time, 5), "12:30");
    EXPECT_EQ(r.field(host::full_name, 25), "NORA NOVAK" + std::string(15, ' '));
    EXPECT_EQ(door_record().connect_speed_text, "3840");
    EXPECT_EQ(door_record().corrections, 0u);

    host_record().set_i16(host::minutes_left, static_cast<std::int16_t>(c.minutes - 1));
    current_user().record.set_u8(user::last_conference, 0);
    ASSERT_TRUE(write_host_record(sysdir()));
    EXPECT_EQ(read_file(path("PCBOARD.SYS")), w);
  }
  ASSERT_TRUE(read_host_record(sysdir(), wwiv));
  ASSERT_TRUE(write_host_record(sysdir(), true));
  EXPECT_EQ(read_file(path("PCBOARD.SYS")).substr(9, 119), std::string(119, ' '));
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
