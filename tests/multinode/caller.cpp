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

// Waits up to a long time for `text`, but not past the call's end: pcbhost
// keeps the line open after the door is gone.
bool wait_for_text(testlib::PtyProcess& person, const std::string& text, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 500) {
    if (person.expect(text, 500)) return true;
    if (!person.running()) return person.expect(text, 200);
  }
  return false;
}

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
    if (!wait_for_text(person, wait_for, 120000)) {
      person.send("\x1d");
      person.wait_exit(20000);
      return std::string("waiting for: ") + wait_for + "\n---\n" + person.unmatched();
    }
    person.send(type);
    if (type == "S\r") save_started = std::chrono::steady_clock::now();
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
