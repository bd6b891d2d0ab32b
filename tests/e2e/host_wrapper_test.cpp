// The wrapper vardelo-door as Synchronet and WWIV run it: pcbhost stands in
// for each host (its door entry's command line and no environment, the drop
// file where that host writes it, the caller's line as it hands it over),
// two nodes at once, each with its own caller and record.  The wrapper is
// the installed example, set as the README's guide for each host says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

using Steps = std::vector<std::pair<std::string, std::string>>;

class HostWrapperE2E : public testlib::SampleSystemTest {
 protected:
  HostWrapperE2E() : SampleSystemTest("host-wrapper") {}
  void SetUp() override {
    if (!testlib::door_programs_built())
      GTEST_SKIP() << "the door or pcbhost is not built";
    ASSERT_TRUE(testlib::telnet_client_installed());
    SampleSystemTest::SetUp();
    host_ = dir_ + "/HOST";
    wrapper_ = dir_ + "/DOOR/vardelo-door";
  }

  // The example wrapper with its settings lines given these values.
  void install_wrapper(const std::vector<std::pair<std::string, std::string>>& settings) {
    std::string text = testlib::read_file_bytes(std::string(VARDELO_SOURCE_DIR) + "/doc/examples/vardelo-door");
    ASSERT_FALSE(text.empty());
    for (const auto& [name, value] : settings) {
      std::regex line("\n" + name + "=[^ \n]*");
      ASSERT_TRUE(std::regex_search(text, line)) << name;
      text = std::regex_replace(text, line, "\n" + name + "=" + value, std::regex_constants::format_first_only);
    }
    testlib::write_file_bytes(wrapper_, text);
    ASSERT_EQ(0, chmod(wrapper_.c_str(), 0755));
  }

  std::string host_;
  std::string wrapper_;
};

struct Host {
  const char* name;
  std::vector<std::string> options;  // pcbhost's personality, %W the wrapper, %D the host's tree
  const char* hostdir;               // the wrapper's HOSTDIR below the host's tree
  const char* telnet;                // the wrapper's TELNET
  const char* kelhost;               // the wrapper's HOST
  const char* charset;               // the wrapper's CHARSET
};

// NORA NOVAK on node 1 (the line editor) and ERIK STRAND on node 2 (the
// visual editor) leave a comment at the same time under each host: each is
// stored as its caller's, and each node's drop file, where the host wrote
// it, is read back as its own caller's, through the link the wrapper made.
TEST_F(HostWrapperE2E, TwoNodesAtOnceUnderEachHost) {
  const Host hosts[] = {
      {"Synchronet, standard I/O",
       {"--line", "stdio", "--drop-file", "sync", "--drop-at", "%D/node%#/PCBOARD.SYS", "--host-command", "%W %#"},
       "/node$NODE", "auto", "", "cp437"},
      {"Synchronet, socket",
       {"--line", "socket", "--drop-file", "sync", "--drop-at", "%D/node%#/PCBOARD.SYS", "--host-command",
        "%W %# fd:%H"},
       "/node$NODE", "auto", "", "cp437"},
      {"WWIV, none",
       {"--telnet", "--drop-file", "wwiv", "--drop-at", "%D/e/%#/temp/pcboard.sys", "--host-command", "%W %# fd:%H"},
       "/e/$NODE/temp", "on", "wwiv", "auto"},
      {"WWIV, STDIO",
       {"--relay", "wwiv", "--drop-file", "wwiv", "--drop-at", "%D/e/%#/temp/pcboard.sys", "--host-command", "%W %#"},
       "/e/$NODE/temp", "auto", "wwiv", "cp437"},
  };
  const char* users[2] = {"NORA NOVAK", "ERIK STRAND"};
  const Steps steps[2] = {
      {{"Press (Enter) to continue", "\r"}, {"Subject:", "Node 1\r"}, {"Visual Editor", "N\r"},
       {"1: ", "From node 1\r"}, {"2: ", "\r"}, {"Command?", "S\r"}},
      {{"Press (Enter) to continue", "\r"}, {"Subject:", "Node 2\r"}, {"Visual Editor", "From node 2\x1b"},
       {"Command?", "S\r"}},
  };
  for (const Host& h : hosts) {
    SCOPED_TRACE(h.name);
    install_wrapper({{"BBS", dir_},
                     {"HOSTDIR", host_ + h.hostdir},
                     {"HOST", h.kelhost},
                     {"TELNET", h.telnet},
                     {"CHARSET", h.charset},
                     {"PROGRAM", testlib::vardelo_path()}});
    testlib::PtyProcess people[2];
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> args = {"--user", users[i], "--node", std::to_string(i + 1)};
      for (std::string o : h.options) {
        for (auto [code, value] : {std::pair<std::string, std::string>{"%W", wrapper_}, {"%D", host_}})
          for (std::size_t at; (at = o.find(code)) != std::string::npos;) o.replace(at, 2, value);
        args.push_back(o);
      }
      ASSERT_TRUE(testlib::start_call(people[i], dir_, args, {"-KELDEBUG", "-KELCONSOLE", "-PCB-G"}));
    }
    // A step of one node, then one of the other: both doors run all along.
    for (std::size_t k = 0; k < steps[0].size() || k < steps[1].size(); ++k) {
      for (int i = 0; i < 2; ++i) {
        if (k < steps[i].size()) {
          ASSERT_TRUE(testlib::answer(people[i], steps[i][k].first, steps[i][k].second, 20000));
        }
      }
    }
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(users[i]);
      ASSERT_EQ(people[i].wait_exit(30000), 0) << people[i].output();
      const std::string& out = people[i].output();
      EXPECT_NE(out.find("PCBOARD.SYS: 144 bytes written, 144 read back"), std::string::npos) << out;
      const std::string saved = "from " + std::string(users[i]) + ", subject \"Node " + std::to_string(i + 1) + "\"";
      EXPECT_NE(out.find(saved), std::string::npos) << out;
      // The node's own system directory holds a link to the host's file.
      const std::string sysdir = i == 0 ? dir_ : dir_ + "/NODE2";
      char target[4096] = {};
      ASSERT_GT(readlink((sysdir + "/PCBOARD.SYS").c_str(), target, sizeof target - 1), 0);
      EXPECT_EQ(testlib::read_file_bytes(target).substr(84, 25).find(users[i]), 0u) << "the record read back is another's";
    }
  }
}

// A node the wrapper has no system directory for is refused with a word and
// a non-zero exit, as is a host that wrote no drop file, or a line that is no
// socket handle; the door is never started on another node's files.
TEST_F(HostWrapperE2E, RefusesWhatItCannotServe) {
  install_wrapper({{"BBS", dir_}, {"HOSTDIR", host_ + "/node$NODE"}, {"PROGRAM", "/bin/false"}});
  ASSERT_EQ(0, mkdir(host_.c_str(), 0755));
  ASSERT_EQ(0, mkdir((host_ + "/node1").c_str(), 0755));
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"7"}, "node 7 has no system directory " },
      {{"1"}, "node 1: no PCBOARD.SYS in "},
      {{"1", "fd:x"}, "\"fd:x\" is no socket handle"},
      {{}, "usage: vardelo-door NODE [fd:N]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> argv = {wrapper_};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    testlib::PtyProcess p;
    ASSERT_TRUE(p.start(argv));
    EXPECT_EQ(p.wait_exit(10000), 1);
    EXPECT_NE(p.output().find(c.says), std::string::npos) << p.output();
  }
}

}  // namespace
