// Two doors on nodes 1 and 2 of the sample system while pcbhost, acting as node
// 3, asks node 2 to chat every second: node 2's caller hears of it once, node
// 1's never, and each door writes only its own record of the node status file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

const std::string kPcbhost = testlib::pcbhost_path();

class ChatNodes : public testlib::SampleSystemTest {
 protected:
  ChatNodes() : SampleSystemTest("chatnodes") {}
  void TearDown() override {
    stop_ = true;
    if (requester_.joinable()) requester_.join();
    SampleSystemTest::TearDown();
  }
  // pcbhost as node 3: a chat request for node 2.
  std::string request_cmd() const {
    return kPcbhost + " node " + dir_ + " --node 3 --chat-request 2 --name 'CARL COX' --city Bergen";
  }
  void start_call(testlib::PtyProcess& p, int node, const std::string& user) {
    ASSERT_TRUE(testlib::start_call(p, dir_, {"--node", std::to_string(node), "--user", user}));
  }
  static void step(testlib::PtyProcess& p, const std::string& wait_for, const std::string& type) {
    ASSERT_TRUE(testlib::answer(p, wait_for, type, 15000));
  }
  std::string record(int k) {
    return file("MAIN/USERNET.DAT").substr(53 * k, 53);
  }
  static int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (auto p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
  }

  std::atomic<bool> stop_{false};
  std::thread requester_;
};

TEST_F(ChatNodes, RequestAnnouncedOnceOnItsNodeOnly) {
  // Node 2 looks for requests at every line input (a chat poll of 0 seconds
  // in its PCBOARD.DAT), so a second announcement would show at the next one.
  std::string why;
  ASSERT_EQ(testlib::prepare_call(dir_, {"--node", "2", "--user", "nora novak"}, &why), 0) << why;
  set_pcboard_dat_line(93, "0", "NODE2/PCBOARD.DAT");
  ASSERT_EQ(std::system((request_cmd() + " >/dev/null").c_str()), 0);
  const std::string request = file("MAIN/USERNET.DAT").substr(106, 53);
  requester_ = std::thread([this] {
    while (!stop_) {
      if (std::system((request_cmd() + " >/dev/null 2>&1").c_str()) != 0) break;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });

  testlib::PtyProcess one, two;
  start_call(one, 1, "erik strand");   // writes with the visual editor
  start_call(two, 2, "nora novak");    // is asked which editor
  const std::string notice = "(CARL COX) on node (3) wants to CHAT with you!";
  ASSERT_TRUE(two.expect(notice, 15000)) << two.output();
  step(one, "Press (Enter) to continue", "\r");
  step(two, "Press (Enter) to continue", "\r");
  step(one, "Subject:", "");
  step(two, "Subject:", "");
  // Node 2 looks again at this line input; it has announced its one request
  // for this session.
  one.send("hello\r");
  two.send("hello\r");
  step(one, "Subj: HELLO", "");
  step(two, "Use Visual Editor:?", "");

  // Both entering a message, each in its own record; node 3's record as written.
  std::string r0 = record(0), r1 = record(1);
  EXPECT_EQ(r0.substr(0, 4), "E 1 ") << r0;
  EXPECT_EQ(r1.substr(0, 4), "E 2 ") << r1;
  EXPECT_EQ(r0.substr(4, 11), "ERIK STRAND");
  EXPECT_EQ(r1.substr(4, 10), "NORA NOVAK");
  stop_ = true;
  requester_.join();
  EXPECT_EQ(record(2), request);
  EXPECT_EQ(request.substr(0, 12), "023 CARL COX");

  one.send("\x1d");
  two.send("\x1d");
  EXPECT_EQ(one.wait_exit(20000), 0) << one.output();
  EXPECT_EQ(two.wait_exit(20000), 0) << two.output();
  EXPECT_EQ(count(two.output(), notice), 1) << two.output();
  EXPECT_EQ(count(one.output(), "wants to CHAT"), 0) << one.output();
}

}  // namespace
