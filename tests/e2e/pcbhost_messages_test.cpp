// `pcbhost messages`: a sample system's message bases listed through the
// door's reader, from a directory whose path is longer than any DOS name;
// `pcbhost check`: whether a base and its index agree.
#include <gtest/gtest.h>

#include <string>

#include "testlib/sample_system.h"

namespace {

class PcbhostMessagesTest : public testlib::SampleSystemTest {
 protected:
  PcbhostMessagesTest()
      : SampleSystemTest("messages-in-a-directory-whose-path-is-longer-than-the-reader-keeps-of-a-name") {}
};

TEST_F(PcbhostMessagesTest, ListsEveryConferenceFromALongDirectory) {
  ASSERT_GT(dir_.size(), 64u);
  // The status byte of message 1 (record 1) becomes a control character.
  std::string msgs = file("MAIN/MSGS");
  ASSERT_GT(msgs.size(), 256u);
  msgs[128] = '\x1b';
  put("MAIN/MSGS", msgs);

  struct Case {
    std::string conf;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"0",
       {"High 5, low 1, active 4", "#1  12-01-26 09:11  status '.'", "Subj: Welcome aboard", "#4 ",
        "Subj: The long one", "| Line 300 of the long one.", "4 messages listed."}},
      {"1", {"Subj: Ask here", "| Questions about the board go here.", "1 message listed."}},
      {"2", {"To:   @100-255", "Subj: Sysops only", "1 message listed."}},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_EQ(0, testlib::run_pcbhost({"messages", dir_, c.conf}, &out)) << out;
    for (const std::string& s : c.shown) EXPECT_NE(std::string::npos, out.find(s)) << s << "\n---\n" << out;
    EXPECT_EQ(std::string::npos, out.find('\x1b')) << c.conf;
    EXPECT_EQ(std::string::npos, out.find("Sold, never mind.")) << c.conf;  // killed in the index
  }
}

// The sample bases are sound; a header overwritten with another number, or an
// index entry past the end of the file, is named and fails the check.
TEST_F(PcbhostMessagesTest, CheckNamesWhatIsDamaged) {
  std::string out;
  ASSERT_EQ(0, testlib::run_pcbhost({"check", dir_}, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("5 messages indexed, high 5, low 1, active 4: consistent")) << out;

  const std::string msgs = file("MAIN/MSGS");
  std::string other = msgs;
  other[128 + 1] = other[2 * 128 + 1];  // header of #1 says another number
  other[128 + 2] = other[2 * 128 + 2];
  other[128 + 3] = other[2 * 128 + 3];
  other[128 + 4] = other[2 * 128 + 4];
  put("MAIN/MSGS", other);
  ASSERT_EQ(1, testlib::run_pcbhost({"check", dir_}, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("DAMAGED: entry for message 1: header holds number")) << out;

  put("MAIN/MSGS", msgs.substr(0, msgs.size() - 3 * 128));
  ASSERT_EQ(1, testlib::run_pcbhost({"check", dir_}, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("DAMAGED: entry for message")) << out;
  EXPECT_NE(std::string::npos, out.find("past the end of the file")) << out;
}

}  // namespace
