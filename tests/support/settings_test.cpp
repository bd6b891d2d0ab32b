// The settings table: read once from the environment, its ON switches, and
// every setting named in the manual page.
#include "support/settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "testlib/door_state.h"
#include "testlib/settings.h"

namespace support {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { testlib::fresh_door_state(clock_); }
  void TearDown() override { install_settings({}); }
  testlib::FakeClock clock_;
};

TEST_F(SettingsTest, ReadOnceFromTheEnvironment) {
  ::setenv("TAGLINE", "first", 1);
  ::unsetenv("NOVIA");
  ::setenv("PCB-G", "", 1);
  read_settings_from_environment();
  // A later change of the process environment is not seen: the door reads it once.
  ::setenv("TAGLINE", "second", 1);
  ::setenv("NOVIA", "ON", 1);
  EXPECT_EQ(setting(Setting::tagline), std::optional<std::string>("first"));
  EXPECT_FALSE(setting(Setting::novia));
  EXPECT_EQ(setting(Setting::pcb_g), std::optional<std::string>(""));  // set, though empty
  EXPECT_EQ(setting_text(Setting::novia), "");
  for (const char* v : {"TAGLINE", "NOVIA", "PCB-G"}) ::unsetenv(v);
}

TEST_F(SettingsTest, OnIsOnInAnyCase) {
  EXPECT_FALSE(setting_on(Setting::novia));
  for (const char* on : {"ON", "on", "oN"}) {
    testlib::set_setting("NOVIA", on);
    EXPECT_TRUE(setting_on(Setting::novia)) << on;
  }
  for (const char* off : {"", "OFF", "ON ", "1", "YES"}) {
    testlib::set_setting("NOVIA", off);
    EXPECT_FALSE(setting_on(Setting::novia)) << off;
  }
}

TEST_F(SettingsTest, NamesAreFoundAndUnique) {
  std::set<std::string_view> names;
  for (const auto& info : kSettings) {
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    EXPECT_EQ(find_setting(info.name), &info);
    EXPECT_FALSE(info.meaning.empty()) << info.name;
  }
  EXPECT_EQ(find_setting("NOSUCH"), nullptr);
  EXPECT_EQ(find_setting("novia"), nullptr);  // the environment's names keep their case
}

// The names the ENVIRONMENT section of vardelo(1) gives a paragraph of its own
// (".TP" then ".B NAME", or ".BR A \", \" B" for two at once), and every word
// of the section, for names mentioned within another's paragraph.
struct ManualNames {
  std::set<std::string> headed, words;
};

// The leading name of `text`; roff's "\-" is a plain hyphen.
std::string name_at(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '-') continue;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') out += c;
    else break;
  }
  return out;
}

ManualNames manual_environment() {
  std::ifstream f(std::string(VARDELO_SOURCE_DIR) + "/doc/vardelo.1");
  std::string line;
  bool in = false, after_tp = false;
  ManualNames m;
  while (std::getline(f, line)) {
    if (line.rfind(".SH ", 0) == 0) in = line == ".SH ENVIRONMENT";
    if (!in) continue;
    for (std::size_t i = 0; i < line.size(); ++i)
      if (i == 0 || !std::isalnum(static_cast<unsigned char>(line[i - 1]))) m.words.insert(name_at(std::string_view(line).substr(i)));
    if (after_tp && (line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0)) {
      std::string_view rest = std::string_view(line).substr(line.find(' ') + 1);
      m.headed.insert(name_at(rest));
      if (auto q = rest.find("\" "); q != std::string_view::npos && line[1] == 'B' && line[2] == 'R')
        m.headed.insert(name_at(rest.substr(q + 2)));  // .BR NOVIA ", " NOTEAR
    }
    after_tp = line == ".TP";
  }
  m.headed.erase("");
  return m;
}

TEST(SettingsManual, EverySettingIsInTheManualAndEveryHeadedNameInTheTable) {
  ManualNames m = manual_environment();
  ASSERT_FALSE(m.headed.empty()) << "no ENVIRONMENT section in doc/vardelo.1";
  // Settings named within another one's paragraph rather than under a heading of their own.
  const std::set<std::string> within = {"COMBASE", "COMIRQ", "SHELL"};
  // Documented but read by a library, not by the door: the curses library's terminal type.
  const std::set<std::string> read_by_libraries = {"TERM"};
  for (const auto& info : kSettings) {
    std::string name(info.name);
    if (within.count(name)) EXPECT_TRUE(m.words.count(name)) << name << " is not named in vardelo(1)";
    else EXPECT_TRUE(m.headed.count(name)) << name << " has no paragraph in vardelo(1)'s ENVIRONMENT";
  }
  for (const auto& name : m.headed) {
    if (read_by_libraries.count(name)) continue;
    EXPECT_NE(find_setting(name), nullptr) << name << " is in vardelo(1) but not in the settings table";
  }
}

}  // namespace
}  // namespace support
