// `pcbhost messages`: a sample system's message bases listed through the
// door's reader, from a directory whose path is longer than any DOS name;
// `pcbhost check`: whether a base, its index and its chain of headers agree.
// Both read the base the system's own files name for the conference.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "msgbase/format.h"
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

// A tree the host keeps in lower case is read as the door reads it: every
// name found without regard to case.
TEST_F(PcbhostMessagesTest, ReadsATreeInLowerCase) {
  std::filesystem::rename(dir_ + "/MAIN/MSGS", dir_ + "/MAIN/msgs");
  std::filesystem::rename(dir_ + "/MAIN/MSGS.NDX", dir_ + "/MAIN/msgs.ndx");
  std::filesystem::rename(dir_ + "/MAIN", dir_ + "/main");
  std::string out;
  ASSERT_EQ(0, testlib::run_pcbhost({"check", dir_}, &out)) << out;
  EXPECT_NE(std::string::npos, out.find(dir_ + "/main/msgs: 5 messages indexed, high 5, low 1, active 4: consistent"))
      << out;
  ASSERT_EQ(0, testlib::run_pcbhost({"messages", dir_}, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("4 messages listed.")) << out;
}

// The conference table's record first, as the door reads it; without a
// table the conference configuration; without PCBOARD.DAT the sample layout.
TEST_F(PcbhostMessagesTest, ReadsTheBaseTheSystemNames) {
  std::filesystem::create_directory(dir_ + "/ELSE");
  put("ELSE/MSGS", file("SUPPORT/MSGS"));
  put("ELSE/MSGS.NDX", file("SUPPORT/MSGS.NDX"));
  set_cnames_base(0, "C:\\ELSE\\MSGS");
  const std::string in_main = dir_ + "/MAIN/MSGS: 5 messages indexed";
  const std::string in_else = dir_ + "/ELSE/MSGS: 1 message indexed";
  std::string out;
  // The table was built before the base moved: the door still uses the old one.
  ASSERT_EQ(0, testlib::run_pcbhost({"check", dir_}, &out)) << out;
  EXPECT_NE(std::string::npos, out.find(in_main)) << out;

  std::filesystem::remove(dir_ + "/MAIN/CONFINFO");
  ASSERT_EQ(0, testlib::run_pcbhost({"check", dir_, "0"}, &out)) << out;
  EXPECT_NE(std::string::npos, out.find(in_else)) << out;
  ASSERT_EQ(0, testlib::run_pcbhost({"messages", dir_}, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("Conference 0 (Main Board): " + dir_ + "/ELSE/MSGS")) << out;
  EXPECT_NE(std::string::npos, out.find("Subj: Ask here")) << out;
  EXPECT_EQ(2, testlib::run_pcbhost({"check", dir_, "3"}, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("conference 3 is not in C:\\MAIN\\CNAMES (0-2)")) << out;

  std::filesystem::remove(dir_ + "/PCBOARD.DAT");
  ASSERT_EQ(0, testlib::run_pcbhost({"check", dir_}, &out)) << out;
  EXPECT_NE(std::string::npos, out.find(in_main)) << out;
}

TEST(PcbhostVersion, SaysItsVersion) {
  std::string out;
  ASSERT_EQ(0, testlib::run_pcbhost({"--version"}, &out)) << out;
  EXPECT_EQ(out.rfind("pcbhost 1.", 0), 0u) << out;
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

  // High and low numbers that are no message numbers are shown as stored.
  struct Numbers {
    std::string high, low, shown;
  };
  const Numbers numbers[] = {
      {std::string("\0\0\0\xA0", 4), msgs.substr(4, 4), "high 2147483648, low 1,"},  // 2^31
      {msgs.substr(0, 4), std::string("\0\0\x40\x81", 4), "high 5, low 1.5,"},
  };
  for (const Numbers& n : numbers) {
    put("MAIN/MSGS", n.high + n.low + msgs.substr(8));
    ASSERT_EQ(1, testlib::run_pcbhost({"check", dir_}, &out)) << out;
    EXPECT_NE(std::string::npos, out.find(n.shown)) << out;
    EXPECT_NE(std::string::npos, out.find("DAMAGED: high or low number is no message number")) << out;
  }
}

// The file is walked header by header too: headers the index does not name
// are damage, with their numbers named, though the index itself is sound.
TEST_F(PcbhostMessagesTest, CheckWalksTheChainOfHeaders) {
  const std::string msgs = file("MAIN/MSGS");
  const std::string ndx = file("MAIN/MSGS.NDX");
  // Message 5's header and text, from its index entry.
  const auto* e = reinterpret_cast<const std::uint8_t*>(ndx.data() + 4 * 4);
  const std::size_t at = static_cast<std::size_t>(msgbase::mbf4_get(e) - 1) * 128;
  const std::string five = msgs.substr(at, 2 * 128);
  ASSERT_EQ(static_cast<char>(msgbase::kActiveFlag), five[120]);
  auto numbered = [&](std::int32_t n, std::uint8_t blocks) {
    std::string m = five;
    msgbase::mbf4_put(reinterpret_cast<std::uint8_t*>(m.data() + 1), n);
    m[9] = static_cast<char>(blocks);
    return m;
  };
  struct Case {
    const char* what;
    std::string tail;
    std::vector<std::string> named;
  };
  const Case cases[] = {
      {"a second active 5", five,
       {"message 5 twice: active headers at records " + std::to_string(at / 128) + " and " +
            std::to_string(msgs.size() / 128),
        "message 5 at record " + std::to_string(msgs.size() / 128) + ": active, but no index entry names it"}},
      {"an unindexed 6 past high", numbered(6, 2),
       {"message 6 at record " + std::to_string(msgs.size() / 128) + ": active, but no index entry names it",
        "message 6 at record " + std::to_string(msgs.size() / 128) + ": outside low .. high (1 .. 5)"}},
      {"a header whose blocks run past the end", numbered(5, 9), {"its blocks run past the end of the file"}},
      {"a block that is no header", std::string(128, ' '), {"is no message header"}},
  };
  for (const Case& c : cases) {
    put("MAIN/MSGS", msgs + c.tail);
    std::string out;
    ASSERT_EQ(1, testlib::run_pcbhost({"check", dir_}, &out)) << c.what << "\n" << out;
    EXPECT_NE(std::string::npos, out.find("5 messages indexed, high 5, low 1, active 4: DAMAGED")) << out;
    for (const std::string& n : c.named) EXPECT_NE(std::string::npos, out.find(n)) << c.what << ": " << n << "\n" << out;
  }
}

// `pcbhost fill` appends messages of one text block each: a header and a
// block as the format lays them out, their index entries, record 0's new
// high number and active count; the base stays sound, and a base without
// room for them is left as it was.
TEST_F(PcbhostMessagesTest, FillAppendsASoundRunOfMessages) {
  const std::string before = file("MAIN/MSGS");
  std::string out;
  ASSERT_EQ(0, testlib::run_pcbhost({"fill", dir_, "3", "--from", "LENA BERG", "--to", "OLAF HOLM", "--private"},
                                    &out))
      << out;
  ASSERT_EQ(0, testlib::run_pcbhost({"fill", dir_, "2"}, &out)) << out;
  ASSERT_EQ(0, testlib::run_pcbhost({"check", dir_}, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("10 messages indexed, high 10, low 1, active 9: consistent")) << out;

  // Message 6, the first added, built by hand.
  const std::string msgs = file("MAIN/MSGS");
  ASSERT_EQ(before.size() + 10 * 128, msgs.size());
  EXPECT_EQ(before.substr(128), msgs.substr(128, before.size() - 128));
  std::string header(128, ' ');
  header[0] = '*';
  std::uint8_t mbf[4];
  msgbase::mbf4_put(mbf, 6);
  header.replace(1, 4, reinterpret_cast<const char*>(mbf), 4);
  msgbase::mbf4_put(mbf, 0);
  header.replace(5, 4, reinterpret_cast<const char*>(mbf), 4);  // no reference
  header[9] = 2;                                                 // the header and one block
  header.replace(10, 13, "01-04-2712:00");
  header.replace(23, 9, "OLAF HOLM");
  header.replace(48, 4, reinterpret_cast<const char*>(mbf), 4);  // never read
  header.replace(58, 9, "LENA BERG");
  header.replace(83, 8, "Filler 6");
  header[120] = static_cast<char>(msgbase::kActiveFlag);
  std::string text = "Message 6 of the filler.\xE3";
  text.resize(128, ' ');
  EXPECT_EQ(header + text, msgs.substr(before.size(), 256));
  msgbase::mbf4_put(mbf, static_cast<std::int32_t>(before.size() / 128 + 1));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mbf), 4), file("MAIN/MSGS.NDX").substr(5 * 4, 4));

  ASSERT_EQ(0, testlib::run_pcbhost({"messages", dir_}, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("#10  01-04-27 12:00  status ' '\n  To:   ALL\n  From: SYSOP")) << out;

  // 65,536 records at most: the rest of the base is left alone.
  const std::string ndx = file("MAIN/MSGS.NDX");
  EXPECT_EQ(1, testlib::run_pcbhost({"fill", dir_, "32768"}, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("has no room for 32768 more messages")) << out;
  EXPECT_EQ(msgs, file("MAIN/MSGS"));
  EXPECT_EQ(ndx, file("MAIN/MSGS.NDX"));
  EXPECT_EQ(2, testlib::run_pcbhost({"fill", dir_, "0"}, &out)) << out;
}

}  // namespace
