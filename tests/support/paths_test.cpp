// Path routines and the DOS wildcard match.
#include "support/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace support {
namespace {

TEST(Paths, JoinAndConcat) {
  EXPECT_EQ(path_join("C:\\pcb", "main"), "C:\\PCB\\MAIN");
  EXPECT_EQ(path_join("C:\\PCB\\", "x.txt"), "C:\\PCB\\X.TXT");
  EXPECT_EQ(path_join("", "users"), "\\USERS");
  EXPECT_EQ(path_join(std::string(45, 'd'), "name.ext").size(), 50u);   // cut to 50
  EXPECT_EQ(path_concat("c:\\pcb\\", "msgs", ".lck"), "C:\\PCB\\MSGS.LCK");
}

// A file in a directory the door opens is never cut, in either form.
TEST(Paths, InDirIsWhole) {
  const std::string deep(120, 'd');
  EXPECT_EQ(in_dir("C:\\" + deep, "pcboard.sys"), "C:\\" + std::string(120, 'D') + "\\PCBOARD.SYS");
  EXPECT_EQ(in_dir("/srv/" + deep + "/", "PCBOARD.SYS"), "/srv/" + deep + "/PCBOARD.SYS");
  EXPECT_EQ(dir_of_path("/srv/" + deep + "/x"), "/srv/" + deep);
}

TEST(Paths, Split) {
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
  } cases[] = {
      {"C:\\PCB\\MAIN\\FILE", "C:\\PCB\\MAIN", "FILE"},
      {"C:\\PCB\\MAIN\\MSGS.NDX", "C:\\PCB\\MAIN", "MSGS"},
      {"C:\\FILE.TXT", "C:", "FILE"},
      {"C:", "C:", ""},
      {"C:FILE", "C:", "FILE"},
      {"FILE.TXT", "", "FILE"},
      {"\\FILE", "", "FILE"},
      {"/srv/pcb/main/msgs", "/srv/pcb/main", "msgs"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dir_of_path(c.path), c.dir);
    EXPECT_EQ(base_name(c.path), c.base);
  }
}

TEST(Paths, FileNameOnly) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"C:\\PCB\\GEN\\NEWS", "NEWS"},
      {"\\DOORS\\X.TXT", "X.TXT"},
      {"/doors/x.txt", "x.txt"},
      {"SUB\\X.TXT", "SUB\\X.TXT"},       // relative: unchanged
      {"SUB/X.TXT", "SUB/X.TXT"},         // unchanged means the original, not the copy
      {"C:NEWS", "NEWS"},
      {"AB", "AB"},
      {"1:\\X", "1:\\X"},                 // first character below "A"
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name_only(c.in), c.want) << c.in;
}

TEST(Paths, WildcardMatch) {
  struct Case {
    const char* pattern;
    const char* name;
    bool want;
  } cases[] = {
      {"*", "ANYTHING.TXT", true},
      {"*", "", true},
      {"*.*", "README", true},
      {"*.", "README", true},
      {"*.", "READ.ME", false},
      {"*.", "ABCDEFGH.X", false},    // "." at position 9 is an extension ...
      {"*.", "ABCDEFGHI.X", true},    // ... after position 9 the shortcut takes it
      {"FOO", "FOO.TXT", false},
      {"FOO", "foo", true},            // the name is upper-cased, the pattern is not
      {"foo", "FOO", false},
      {"*.TXT", "A.TXT", true},
      {"*.TXT", "A.TXTX", false},
      {"F?O.*", "FOO.BAR", true},
      {"F?O", "FO", false},            // "?" does not match the end
      {"F*O", "FO", true},
      {"F*", "F", true},               // a final "*" matches nothing at the end too
      {"FOO*", "FOO", true},
      {"F*.TXT", "F", false},
      {"A*B*C", "AXXBYYC", true},
      {"A*B*C", "AXXBYY", false},
      {"FOO.TXT", "FOO.TXT ", true},   // a name ending in a blank gets no second one
  };
  for (const auto& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.want) << c.pattern << " vs " << c.name;
}

}  // namespace
}  // namespace support
