// `pcbhost node` as another node of the sample system: the record it writes
// for a status or a chat request, its listing of the node status file, and
// the options it refuses without touching the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

const std::string kFile = "MAIN/USERNET.DAT";

class PcbhostNode : public testlib::SampleSystemTest {
 protected:
  PcbhostNode() : SampleSystemTest("pcbhostnode") {}
  // pcbhost node DIR ARGS...: its exit code, what it wrote in out_.
  int node(std::vector<std::string> args) {
    args.insert(args.begin(), {"node", dir_});
    return testlib::run_pcbhost(args, &out_);
  }
  bool has_file() const { return access((dir_ + "/" + kFile).c_str(), F_OK) == 0; }
  std::string record(int k) const { return file(kFile).substr(53 * k, 53); }
  static std::string rec(const std::string& head, const std::string& name, const std::string& city) {
    std::string r = head;
    r.resize(4, ' ');
    r += name;
    r.resize(29, ' ');
    r += city;
    r.resize(53, ' ');
    return r;
  }
  std::string out_;
};

TEST_F(PcbhostNode, StatusAndChatRequestRecordsAndTheListing) {
  ASSERT_EQ(node({}), 0) << out_;
  EXPECT_NE(out_.find("No node status file"), std::string::npos) << out_;
  EXPECT_FALSE(has_file());

  // A fresh file: blank records before node 3's.
  ASSERT_EQ(node({"--node", "3", "--status", "A", "--name", "CARL COX", "--city", "Bergen"}), 0) << out_;
  ASSERT_EQ(file(kFile).size(), 3u * 53);
  EXPECT_EQ(file(kFile).substr(0, 2 * 53), std::string(2 * 53, ' '));
  EXPECT_EQ(record(2), rec("A 3", "CARL COX", "Bergen"));

  // Node 1 asks node 3 to chat: node 3's number in the first two bytes; the
  // name is cut to its field, the other records stay.
  ASSERT_EQ(node({"--node", "1", "--chat-request", "3", "--name", std::string(30, 'N')}), 0) << out_;
  EXPECT_EQ(record(0), rec("031", std::string(25, 'N'), ""));
  EXPECT_EQ(record(2), rec("A 3", "CARL COX", "Bergen"));

  // A blank status leaves no caller in the record.
  ASSERT_EQ(node({"--node", "3", "--status", " ", "--name", "CARL COX"}), 0) << out_;
  EXPECT_EQ(record(2), rec("  3", "", ""));
  ASSERT_EQ(file(kFile).size(), 3u * 53);

  ASSERT_EQ(node({}), 0) << out_;
  for (const std::string& line : {" 1 [" + rec("031", std::string(25, 'N'), "") + "]",
                                  " 2 [" + std::string(53, ' ') + "]", " 3 [" + rec("  3", "", "") + "]"})
    EXPECT_NE(out_.find(line), std::string::npos) << line << "\n---\n" << out_;
}

// A file cut inside node 2's record grows from its end: node 2's bytes stay,
// only the missing ones are added. The listing shows whole records only, a
// control character as ".".
TEST_F(PcbhostNode, DamagedFileKeepsOtherNodesBytes) {
  const std::string before = rec("E 1", "ANN\x07", "") + std::string(10, 'Q');
  put(kFile, before);
  ASSERT_EQ(node({"--node", "4", "--status", "E", "--name", "DAN", "--city", "Oslo"}), 0) << out_;
  const std::string after = file(kFile);
  ASSERT_EQ(after.size(), 4u * 53);
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(after.substr(before.size(), 3 * 53 - before.size()), std::string(3 * 53 - before.size(), ' '));
  EXPECT_EQ(record(3), rec("E 4", "DAN", "Oslo"));

  put(kFile, before);
  ASSERT_EQ(node({}), 0) << out_;
  EXPECT_NE(out_.find(" 1 [" + rec("E 1", "ANN.", "") + "]"), std::string::npos) << out_;
  EXPECT_EQ(out_.find(" 2 ["), std::string::npos) << out_;
}

TEST_F(PcbhostNode, BadOptionsAreRefusedAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--node", "0", "--status", "A"}, "--node wants a node number from 1 to 99"},
      {{"--node", "100", "--status", "A"}, "--node wants a node number from 1 to 99"},
      {{"--node", "3x", "--status", "A"}, "--node wants a node number from 1 to 99"},
      {{"--node", "3", "--status", "AB"}, "--status wants one letter"},
      {{"--node", "3", "--status", ""}, "--status wants one letter"},
      {{"--node", "3", "--chat-request", "0"}, "--chat-request wants a node number from 1 to 99"},
      {{"--status", "A"}, "--node N is required"},
      {{"--node", "3", "--status", "A", "--chat-request", "2"}, "share the same bytes"},
      {{"--node", "3", "--colour", "red"}, "unknown or incomplete option --colour"},
      {{"--node", "3", "--status"}, "unknown or incomplete option --status"},
  };
  for (const auto& c : cases) {
    std::string words;
    for (const auto& a : c.args) words += " [" + a + "]";
    EXPECT_EQ(node(c.args), 2) << words << "\n" << out_;
    EXPECT_NE(out_.find(c.says), std::string::npos) << words << "\n" << out_;
    EXPECT_FALSE(has_file()) << words;
  }
}

}  // namespace
