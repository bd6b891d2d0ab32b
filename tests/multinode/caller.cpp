// multinode_caller: one node's callers, one after another, each leaving a
// comment through `pcbhost call` on a pseudo-terminal, for the test of many
// nodes on several machines sharing one tree.  Prints one line per call:
// "saved SUBJECT MS" (MS: from the caller's "S" to "Comment Left", the wait for
// the base lock included) or "failed SUBJECT: why"; exit code 0 when every
// call saved.
//
//   multinode_caller DIR NODE CALLS TAG [USER]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

// One call: the opening pause, the header, one line in the line editor, save.
std::string one_call(const std::string& dir, int node, const std::string& user, const std::string& subject,
                     long& save_ms) {
  testlib::PtyProcess person;
  if (!testlib::start_call(person, dir, {"--node", std::to_string(node), "--user", user}))
    return "pcbhost did not start";
  const std::pair<const char*, std::string> steps[] = {
      {"Press (Enter) to continue", "\r"},
      {"Subject:", subject + "\r"},
      {"Use Visual Editor:?", "n\r"},
      {"1: ", "Comment " + subject + " from node " + std::to_string(node) + "\r"},
      {"2: ", "\r"},
      {"Message Entry Command? ", "S\r"},
      {"Comment Left: ", ""},
  };
  // Generous waits: the tree is on a network file system and every node is busy.
  auto save_started = std::chrono::steady_clock::now();
  for (const auto& [wait_for, type] : steps) {
    auto r = testlib::answer(person, wait_for, type, 120000);
    if (type == "S\r") save_started = std::chrono::steady_clock::now();
    if (!r) {
      person.send("\x1d");
      person.wait_exit(20000);
      return r.message();
    }
  }
  save_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - save_started).count());
  int code = person.wait_exit(120000);
  if (code != 0) return "pcbhost ended with " + std::to_string(code) + "\n" + person.unmatched();
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) {
    std::fprintf(stderr, "usage: multinode_caller DIR NODE CALLS TAG [USER]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int node = std::atoi(argv[2]);
  const int calls = std::atoi(argv[3]);
  const std::string tag = argv[4];
  const std::string user = argc == 6 ? argv[5] : "NORA NOVAK";
  int failed = 0;
  for (int i = 1; i <= calls; ++i) {
    std::string subject = tag + "N" + std::to_string(node) + "C" + std::to_string(i);
    long save_ms = 0;
    std::string why = one_call(dir, node, user, subject, save_ms);
    if (why.empty()) {
      std::printf("saved %s %ld\n", subject.c_str(), save_ms);
    } else {
      std::printf("failed %s: %s\n", subject.c_str(), why.c_str());
      ++failed;
    }
    std::fflush(stdout);
  }
  return failed == 0 ? 0 : 1;
}
