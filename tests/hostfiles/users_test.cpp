// USERS records with their guards, the caller's derived values, PCBNDX lookups.
#include <cerrno>

#include "fixture.h"
#include "hostfiles/conferences.h"
#include "hostfiles/user_index.h"
#include "platform/fs.h"

namespace hosttest {
namespace {

using namespace hostfiles;

class UsersTest : public HostFilesTest {
 protected:
  void SetUp() override {
    HostFilesTest::SetUp();
    system_config().users_file = path("USERS").string();
    system_config().user_index_dir = dir_.string();
  }
  // A USERS file of the given users, record n at (n - 1) * 400.
  void write_users(std::initializer_list<UserSpec> specs) {
    std::string bytes;
    for (const UserSpec& s : specs) {
      UserRecord r = make_user_record(s);
      bytes.append(reinterpret_cast<const char*>(r.at(0)), kUserRecordSize);
    }
    write_file(path("USERS"), bytes);
  }
  // One record of the USERS file replaced in place.
  void write_sparse_users_record(std::uint32_t n, const char* name) {
    UserRecord r = make_user_record({.name = name});
    std::fstream f(path("USERS"), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>((n - 1) * kUserRecordSize));
    f.write(reinterpret_cast<const char*>(r.at(0)), kUserRecordSize);
  }
};

TEST_F(UsersTest, ReadAndWriteRecordsByNumber) {
  write_users({{.name = "sysop"}, {.name = "Bob Smith", .security = 20}, {.name = "ann"}});
  UserRecord r;
  read_user(r, 2);
  EXPECT_EQ(r.field(user::name, 25), "BOB SMITH                ");
  EXPECT_EQ(r.u8(user::security), 20);

  r.set_u8(user::security, 30);
  write_user(r, 2);
  write_user(r, 4);  // one past the end appends
  EXPECT_EQ(fs::file_size(path("USERS")), 4u * 400u);
  UserRecord back;
  read_user(back, 4);
  EXPECT_EQ(back.u8(user::security), 30);
}

// A record that goes back as it was read is not written: a write would
// fail here, and the file keeps its stamp.
TEST_F(UsersTest, AnUnchangedRecordIsNotWritten) {
  write_users({{.name = "sysop"}, {.name = "Bob Smith", .security = 20}});
  fs::last_write_time(path("USERS"), fs::file_time_type{});
  UserRecord r;
  read_user(r, 2);
  platform::set_fs_fault_hook([](std::string_view op, const std::string&) { return op == "write" ? -EIO : 0; });
  write_user(r, 2);
  EXPECT_TRUE(fs::last_write_time(path("USERS")) == fs::file_time_type{});
  r.set_u8(user::security, 30);
  EXPECT_FATAL(write_user(r, 2), "WRITE FAILURE");
  platform::set_fs_fault_hook({});
  write_user(r, 2);
  UserRecord back;
  read_user(back, 2);
  EXPECT_EQ(back.u8(user::security), 30);
}

TEST_F(UsersTest, GuardsOfRecordTransfers) {
  write_users({{.name = "A"}, {.name = "B"}});
  UserRecord r;
  EXPECT_FATAL(read_user(r, 3), "READ FAILURE");
  EXPECT_FATAL(read_user(r, 4), "ATTEMPTED READ BEYOND EOF");
  EXPECT_FATAL(write_user(r, 4), "ATTEMPTED WRITE BEYOND EOF");
  // Shorter than a record: the caller's record cannot be read whole.
  write_file(path("USERS"), std::string(399, ' '));
  EXPECT_FATAL(read_user(r, 1), "READ FAILURE");
  system_config().users_file = path("NOUSERS").string();
  EXPECT_FATAL(read_user(r, 1), "[9,999] Can't open:");
}

TEST_F(UsersTest, CurrentSecurityAndConference) {
  struct Sec {
    const char* expiry;
    bool subscription;
    std::uint16_t want;
  };
  UserRecord r = make_user_record({.name = "X", .security = 50, .expired_security = 5});
  for (Sec s : {Sec{"000000", true, 50}, Sec{"260313", true, 5}, Sec{"260314", true, 50},
                Sec{"260313", false, 50}, Sec{"991231", true, 50}}) {
    SCOPED_TRACE(s.expiry);
    r.set_field(user::expiry_date, 6, s.expiry);
    EXPECT_EQ(current_security(r, s.subscription, "260314"), s.want);
  }
  struct Conf {
    std::uint8_t low;
    std::uint16_t high;
    std::uint16_t want;
  };
  for (Conf c : {Conf{5, 300, 5}, Conf{255, 300, 300}, Conf{0, 300, 300}, Conf{0, 0, 0}}) {
    r.set_u8(user::last_conference, c.low);
    r.set_u16(user::conference_high, c.high);
    EXPECT_EQ(current_conference(r), c.want);
  }
}

TEST_F(UsersTest, LoadAndSaveTheCaller) {
  write_users({{.name = "sysop"}, {.name = "Bob Jones", .security = 40, .expiry_date = "250101",
                                   .expired_security = 7, .last_conference = 300}});
  system_config().subscription_mode = true;
  host_record().set_u16(host::user_number, 2);
  host_record().set_field(host::full_name, 25, "Bob Jones");
  ASSERT_TRUE(load_current_user(false).loaded);
  CurrentUser& cu = current_user();
  EXPECT_EQ(cu.security, 7);  // expired (today is 2026-03-14)
  EXPECT_EQ(cu.conference, 300);
  EXPECT_EQ(cu.full_name, "Bob Jones");

  // The conference joined last (300) adds 5 to the caller's level.
  current_conference().set_u16(ConfRecord::kAddSecurity, 5);
  cu.record.set_u16(user::minutes_today, 77);
  save_current_user();
  EXPECT_EQ(cu.conference, 0);
  EXPECT_EQ(cu.security, 2);
  UserRecord back;
  read_user(back, 2);
  EXPECT_EQ(back.u16(user::minutes_today), 77);
  reset_conferences_for_tests();
}

// The door record's number is the caller's only when that record bears the
// caller's name (without case or trailing blanks); otherwise the index finds
// him by name, and every read and the write-back use his own record.
TEST_F(UsersTest, TheCallerIsFoundByNameWhenTheRecordNumberIsAnotherUsers) {
  write_users({{.name = "sysop"}, {.name = "BOB SMITH", .security = 20}, {.name = "ANN LEE", .security = 30}});
  IndexEntry entries[] = {{1, "SYSOP"}, {2, "BOB SMITH"}, {3, "ANN LEE"}};
  ASSERT_TRUE(write_pcbndx(dir_.string(), entries, 3));
  struct Case {
    std::uint16_t number;
    const char* name;
    std::uint16_t caller;
  };
  const Case cases[] = {
      {3, "ann lee", 3},       // the record's own name, another case
      {2, "Ann Lee", 3},       // another user's record
      {9, "ANN LEE", 3},       // beyond the end of the file
      {0, "BOB SMITH", 2},     // no number at all
      {3, "SYSOP", 1},         // the index's own rule for the sysop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" at ") + std::to_string(c.number));
    host_record().set_u16(host::user_number, c.number);
    host_record().set_field(host::full_name, 25, c.name);
    ASSERT_TRUE(load_current_user(false).loaded);
    CurrentUser& cu = current_user();
    EXPECT_EQ(cu.record_number, c.caller);
    EXPECT_EQ(cu.record.field_trimmed(user::name, 25), c.caller == 3 ? "ANN LEE" : c.caller == 2 ? "BOB SMITH" : "SYSOP");
    cu.record.set_u16(user::minutes_today, c.caller);
    save_current_user();
    UserRecord back;
    read_user(back, c.caller);
    EXPECT_EQ(back.u16(user::minutes_today), c.caller);
    EXPECT_EQ(host_record().u16(host::user_number), c.number);  // the host's number goes back as it came
  }
  // Found nowhere: not loaded, and the search says where it looked.
  for (std::uint16_t number : {2, 9}) {
    host_record().set_u16(host::user_number, number);
    host_record().set_field(host::full_name, 25, "John Doe");
    const CallerSearch miss = load_current_user(false);
    EXPECT_FALSE(miss.loaded);
    EXPECT_EQ(miss.name, "John Doe");
    EXPECT_EQ(miss.number, number);
    EXPECT_EQ(miss.there, number == 2 ? "BOB SMITH" : "beyond the end of the file");
  }
}

// A sparse USERS file of `total` records with the given users in place.
void write_sparse_users(const fs::path& file, std::uint32_t total,
                        std::initializer_list<std::pair<std::uint32_t, const char*>> users) {
  write_file(file, "");
  fs::resize_file(file, std::uintmax_t{total} * kUserRecordSize);
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  for (const auto& [n, name] : users) {
    UserRecord r = make_user_record({.name = name});
    f.seekp(static_cast<std::streamoff>((n - 1) * kUserRecordSize));
    f.write(reinterpret_cast<const char*>(r.at(0)), kUserRecordSize);
  }
}

// Files of more than 65,535 records are counted in full; every caller up to
// record 65,535 is read and written back, and a caller past it (whose 16-bit
// number in PCBOARD.SYS and the index wraps to another user's record) is
// named as such, never given that other record.
TEST_F(UsersTest, UsersFilesPastSixteenBitCounts) {
  for (std::uint32_t total : {65537u, 100000u}) {
    SCOPED_TRACE(total);
    const std::uint32_t far = total == 65537u ? 65537u : 70001u;
    const auto wrapped = static_cast<std::uint16_t>(far);  // what a 16-bit field holds
    write_sparse_users(path("USERS"), total,
                       {{1, "SYSOP"}, {3, "CAROL"}, {65535, "LAST ONE"}, {far, "FAR AWAY"}});
    if (wrapped != 1) write_sparse_users_record(wrapped, "NEAR BY");
    IndexEntry entries[] = {{wrapped, "FAR AWAY"}, {3, "CAROL"}};
    ASSERT_TRUE(write_pcbndx(dir_.string(), entries, 2));

    for (auto [number, name] : {std::pair<std::uint16_t, const char*>{3, "CAROL"}, {65535, "LAST ONE"}}) {
      host_record().set_u16(host::user_number, number);
      host_record().set_field(host::full_name, 25, name);
      ASSERT_TRUE(load_current_user(false).loaded) << name;
      current_user().record.set_u16(user::minutes_today, 42);
      save_current_user();
      UserRecord back;
      read_user(back, number);
      EXPECT_EQ(back.field_trimmed(user::name, 25), name);
      EXPECT_EQ(back.u16(user::minutes_today), 42);
    }
    EXPECT_EQ(fs::file_size(path("USERS")), std::uintmax_t{total} * kUserRecordSize);

    for (std::uint16_t number : {wrapped, std::uint16_t{9}}) {
      host_record().set_u16(host::user_number, number);
      host_record().set_field(host::full_name, 25, "Far Away");
      const CallerSearch miss = load_current_user(false);
      EXPECT_FALSE(miss.loaded);
      EXPECT_EQ(miss.beyond_limit, far);
      EXPECT_EQ(current_user().record.field(0, 400), std::string(400, ' '));
    }
    UserRecord r;
    EXPECT_FALSE(find_user(r, "FAR AWAY"));
    EXPECT_EQ(r.field(0, 400), std::string(400, ' '));

    EXPECT_FATAL(support::read_record_or_fail(path("USERS").string(), total + 1, r.at(0), kUserRecordSize),
                 "N=" + std::string(total == 65537u ? "65,538" : "100,001") +
                     " EOF=" + (total == 65537u ? "65,537" : "100,000"));
  }
}

TEST_F(UsersTest, FindUserThroughTheIndex) {
  write_users({{.name = "sysop"}, {.name = "BOB SMITH"}, {.name = "B\x92RGE"}, {.name = "ANN"}});
  IndexEntry entries[] = {{2, "BOB SMITH"}, {3, "B\x92RGE"}, {4, "ANN"}};
  ASSERT_TRUE(write_pcbndx(dir_.string(), entries, 3));
  EXPECT_EQ(fs::file_size(path("PCBNDX.B")), 2u * kIndexRecordSize);

  UserRecord r;
  EXPECT_TRUE(find_user(r, "BOB SMITH"));
  EXPECT_EQ(r.field_trimmed(user::name, 25), "BOB SMITH");
  // The lower-case Nordic letter matches its capital in the index.
  NameKey nordic = name_key("B\x91RGE");
  EXPECT_TRUE(find_user(r, nordic));
  EXPECT_EQ(r.field_trimmed(user::name, 25), "B\x92RGE");
  EXPECT_EQ(nordic[1], '\x92');

  EXPECT_FALSE(find_user(r, "BOB JONES"));
  EXPECT_EQ(r.field(0, 400), std::string(400, ' '));
  EXPECT_FALSE(find_user(r, "CARL"));  // no PCBNDX.C
}

TEST_F(UsersTest, FindUserShortcutsAndRefusals) {
  write_users({{.name = "the sysop"}, {.name = "SAM"}});
  IndexEntry entries[] = {{2, "SAM"}};
  ASSERT_TRUE(write_pcbndx(dir_.string(), entries, 1));
  UserRecord r;
  // SYSOP is record 1 as soon as its letter's index opens, without an entry.
  EXPECT_TRUE(find_user(r, "SYSOP"));
  EXPECT_EQ(r.field_trimmed(user::name, 25), "THE SYSOP");

  // Not a capital letter first: no file is even looked at.
  support::file_exists("MARKER");
  for (const char* name : {"1ABC", "@USER@", "bob", "\x01X", ""}) {
    EXPECT_FALSE(find_user(r, name)) << name;
    EXPECT_EQ(support::current_filename(), "MARKER");
  }
}

}  // namespace
}  // namespace hosttest
