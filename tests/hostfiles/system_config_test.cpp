// PCBOARD.DAT: every line in its place, derived values, files that end early or
// hold garbage, and the version rules.
#include <map>

#include "fixture.h"

namespace hosttest {
namespace {

using namespace hostfiles;

// Builds PCBOARD.DAT text: `count` lines, named values in their places,
// "filler" everywhere else.
std::string dat_text(const std::map<std::string, std::string>& values, int count,
                     const std::string& version = "*** PCBoard Version 14.5 data file ***") {
  std::vector<std::string> lines(static_cast<std::size_t>(count + 1), "filler");
  lines[1] = version;
  for (const auto& [name, value] : values) {
    int n = system_config_line_of(name);
    EXPECT_NE(n, 0) << name;
    if (n <= count) lines[static_cast<std::size_t>(n)] = value;
  }
  std::string out;
  for (int i = 1; i <= count; ++i) out += lines[static_cast<std::size_t>(i)] + "\r\n";
  return out;
}

const std::map<std::string, std::string> kSample = {
    {"sysop_name", "THE SYSOP"},      {"local_graphics", "-1"},
    {"user_index_dir", "C:\\PCB\\MAIN\\"}, {"users_file", "C:\\PCB\\MAIN\\USERS"},
    {"callers_log", "C:\\PCB\\CALLER"}, {"port", "COM2"},
    {"subscription_mode", "-1"},      {"kbd_timeout_minutes", " 5"},
    {"multi_node", "-1"},             {"node_number", "3"},
    {"board_name", "Test Board"},     {"archive_ext", ".ARC"},
    {"fkey_macro10", "ten"},          {"public_confs", "X.X"},
    {"max_message_lines", "99"},      {"default_colour", "37;44"},
    {"default_intensity", "1"},       {"event_time", "04:30 #early"},
    {"printer_port", "abc"},
};

class SystemConfigTest : public HostFilesTest {
 protected:
  // The warnings of the last read, each on its line.
  static std::string warnings() {
    std::string all;
    for (const std::string& w : system_config().warnings) all += w + "\r\n";
    return all;
  }
};

TEST_F(SystemConfigTest, ReadsEveryLineInItsPlace) {
  write_file(path("PCBOARD.DAT"), dat_text(kSample, kConfigLines145));
  read_system_config(sysdir());
  const SystemConfig& c = system_config();
  EXPECT_EQ(c.sysop_name, "THE SYSOP");
  EXPECT_TRUE(c.local_graphics);
  EXPECT_EQ(c.user_index_dir, "C:\\PCB\\MAIN\\");
  EXPECT_EQ(c.users_file, "C:\\PCB\\MAIN\\USERS");
  EXPECT_EQ(c.callers_log, "C:\\PCB\\CALLER3");  // node number appended on multi-node
  EXPECT_EQ(c.comm_port, 2);
  EXPECT_TRUE(c.subscription_mode);
  EXPECT_FALSE(c.exit_after_call);  // "filler" is no flag
  EXPECT_EQ(c.kbd_timeout_minutes, 5);
  EXPECT_EQ(c.node_number, "3");
  EXPECT_EQ(c.board_name, "Test Board");
  EXPECT_EQ(c.archive_ext, ".ARC");
  EXPECT_EQ(c.fkey_macros[9], "ten");
  EXPECT_EQ(c.public_confs, "X.X");
  EXPECT_EQ(c.max_message_lines, 99);
  EXPECT_EQ(c.colour0, "0;1;37;44");
  EXPECT_EQ(c.event_time, "04:30");  // cut to 7, then before the "#"
  EXPECT_EQ(c.printer_port, 0);  // garbage in a number line
  EXPECT_TRUE(c.version_145);
  EXPECT_TRUE(c.version_14);
  EXPECT_EQ(warnings().find("ends before"), std::string::npos);
  // The sysop is told which number line holds something else.
  EXPECT_NE(warnings().find("line 119 (printer_port) is not a number: 0 used\r\n"), std::string::npos) << warnings();
  EXPECT_EQ(warnings().find("line 89 "), std::string::npos);  // " 5" is a number
  EXPECT_FALSE(readbas_is_open());
}

TEST_F(SystemConfigTest, DerivedPortAndColour) {
  struct Port {
    const char* line;
    int port;
  };
  for (Port p : {Port{"COM1", 1}, Port{"COM2", 2}, Port{"COM8", 8}, Port{"NONE", 0}, Port{"COM10", 1},
                 Port{"COM", 0}, Port{"COM9", 0}}) {
    EXPECT_EQ(comm_port_from_line(p.line), p.port) << p.line;
  }
  EXPECT_EQ(colour0_text("37;44", "1"), "0;1;37;44");
  EXPECT_EQ(colour0_text("37;44", "0"), "0;37;44");
  EXPECT_EQ(colour0_text("1;33;44;5;7", "0;1"), "0;1;1;33;44;");  // cut to 12
}

// Past the end every string is none, every flag off and every number 0,
// except where that would break the door: the colour (the marker would sit
// inside every colour code) and the message length (no message of no
// lines).  The sysop is told where the file ended.  A file that ends before
// it names the users file, or is empty or not text, is fatal, by name.
TEST_F(SystemConfigTest, FileEndingEarlyLeavesNothingFlagsOffNumbersZero) {
  for (int count : {29, 90, 100, 149, 150}) {
    SCOPED_TRACE(count);
    reset_system_config();
    write_file(path("PCBOARD.DAT"), dat_text(kSample, count));
    read_system_config(sysdir());
    const SystemConfig& c = system_config();
    EXPECT_EQ(c.users_file, "C:\\PCB\\MAIN\\USERS");
    EXPECT_EQ(c.node_number, count >= 91 ? "3" : "");
    EXPECT_EQ(c.board_name.find('\x1a'), std::string::npos);
    EXPECT_EQ(c.multi_node, count >= 90);
    EXPECT_EQ(c.max_message_lines, 99);
    EXPECT_EQ(c.comm_port, count >= 52 ? 2 : 0);
    EXPECT_EQ(c.colour0, count >= 111 ? "0;1;37;44" : "0;37");
    EXPECT_EQ(warnings().find('\x1a'), std::string::npos);
    EXPECT_NE(warnings().find("ends before line " + std::to_string(count + 1) + ": the lines after it are taken as empty"),
              std::string::npos) << warnings();
  }
}

TEST_F(SystemConfigTest, UnusableFilesAreFatalByName) {
  std::string random(600, '\0');
  std::mt19937 gen(25);
  for (char& ch : random) ch = static_cast<char>(gen());
  auto v = kSample;
  v["users_file"] = "";
  struct Case {
    std::string bytes;
    std::string report;
  };
  const Case cases[] = {
      {"", "Error: PCBOARD.DAT is empty"},
      {"\r\n  \r\n\x1a", "Error: PCBOARD.DAT is empty"},
      {"x", "Error: PCBOARD.DAT names no users file (it ends before line 2)"},
      {dat_text(kSample, 28), "Error: PCBOARD.DAT names no users file (it ends before line 29)"},
      {dat_text(v, 150), "Error: PCBOARD.DAT names no users file (its line 29 is empty)"},
      {std::string("*** PCBoard Version 14.5 data file ***\r\nTHE\0SYSOP\r\n", 51), "Error: PCBOARD.DAT is not a text file (byte 0x00 in line 2)"},
      {random, "Error: PCBOARD.DAT is not a text file (byte 0x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    reset_system_config();
    write_file(path("PCBOARD.DAT"), c.bytes);
    try {
      read_system_config(sysdir());
      ADD_FAILURE() << "read as a configuration";
    } catch (const support::FatalError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.report, 0), 0u) << e.what();
      EXPECT_NE(e.detail().find(path("PCBOARD.DAT").string()), std::string::npos) << e.detail();
    }
  }
}

TEST_F(SystemConfigTest, VersionRules) {
  // 14.0: tested, no extra lines.  15.x: not tested, read as 14.5 or later.
  write_file(path("PCBOARD.DAT"), dat_text({}, 150, "*** PCBoard Version 14.0 data file ***"));
  read_system_config(sysdir());
  EXPECT_TRUE(system_config().version_14);
  EXPECT_FALSE(system_config().version_145);

  reset_system_config();
  write_file(path("PCBOARD.DAT"), dat_text({}, 183, "*** PCBoard Version 15.0 data file ***"));
  read_system_config(sysdir());
  EXPECT_TRUE(system_config().version_145);
  EXPECT_FALSE(system_config().version_14);
}

// Texts are cut to their widths; lines naming files are held whole, since a
// cut name is another file (a deep Linux tree makes them long).
TEST_F(SystemConfigTest, LongLinesAreCutButFileNamesAreWhole) {
  auto v = kSample;
  // Longer than the first look at the file: the reader goes on past it.
  v["board_name"] = std::string(70000, 'B');
  v["archive_ext"] = ".ZIPPED";
  const std::string tree = "/srv/" + std::string(300, 'T');
  for (const char* name : {"user_index_dir", "users_file", "callers_log", "conf_config_file", "help_dir",
                           "node_status_file", "logoff_screen"})
    v[name] = tree + "/" + name;
  write_file(path("PCBOARD.DAT"), dat_text(v, 183));
  read_system_config(sysdir());
  const SystemConfig& c = system_config();
  for (const std::string* got : {&c.user_index_dir, &c.users_file, &c.conf_config_file, &c.help_dir,
                                 &c.node_status_file, &c.logoff_screen})
    EXPECT_EQ(got->substr(0, tree.size() + 1), tree + "/") << *got;
  EXPECT_EQ(c.callers_log, tree + "/callers_log3");  // with the node number
  EXPECT_EQ(system_config().board_name, std::string(254, 'B'));
  EXPECT_EQ(system_config().archive_ext, ".ZIP");
  EXPECT_EQ(system_config().max_message_lines, 99);  // the lines after it are in place
}

TEST_F(SystemConfigTest, MissingFileIsFatal108) {
  EXPECT_FATAL(read_system_config(sysdir()), "[108] Can't open:");
}

TEST_F(SystemConfigTest, LineNamesCoverEveryLineTheDoorReads) {
  const auto& names = system_config_line_names();
  EXPECT_EQ(names[29], "users_file");
  EXPECT_EQ(names[150], "unused");
  EXPECT_EQ(system_config_line_of("fkey_macro1"), 97);
  EXPECT_EQ(system_config_line_of("no such line"), 0);
}

}  // namespace
}  // namespace hosttest
