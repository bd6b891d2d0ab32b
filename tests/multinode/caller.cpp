// multinode_caller: one node's callers, one after another, each leaving a
// comment through `pcbhost call` on a pseudo-terminal, for the test of many
// nodes on several machines sharing one tree.  Prints one line per call, what
// the caller's screen said of the comment:
//   saved SUBJECT MS NUMBER   "Comment Left: ... # NUMBER"
//   doubt SUBJECT MS STATE    "Save uncertain": STATE is in:NUMBER, out or
//                             unknown, as the door's look at the base said
//   failed SUBJECT MS: why    a save reported as not made ("message not
//                             saved", or a fatal error instead of an answer)
//   unsent SUBJECT: why       the call ended before the comment was saved
//   silent SUBJECT MS: why    saved, and the screen said nothing of it (the
//                             door died or the call was cut)
// MS: from the caller's "S" to the answer, the wait for the base lock
// included.  The comment's lines are COMMENT_LINES below; the test compares
// them with the base.  The door run is the one next to pcbhost, or
// $MULTINODE_DOOR.  Exit code 0 when every call saved.
//
//   multinode_caller DIR NODE CALLS TAG [USER]
//   multinode_caller --lock-probe FILE TIMEOUT_MS
//     tries the base lock's bytes of FILE until they are free, then prints
//     the milliseconds it took (exit 1 when TIMEOUT_MS passed first)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "msgbase/lock.h"
#include "platform/fs.h"
#include "platform/range_lock.h"
#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"

namespace {

using Clock = std::chrono::steady_clock;

long ms_since(Clock::time_point t) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The comment's lines, as typed and as the base must hold them.
std::vector<std::string> comment_lines(const std::string& subject, int node) {
  return {"Comment " + subject + " from node " + std::to_string(node), "Its second line, " + subject + ".",
          "The end of " + subject};
}

// Waits up to a long time for `text`, but not past the call's end: pcbhost
// keeps the line open after the door is gone.
bool wait_for_text(testlib::PtyProcess& person, const std::string& text, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 500) {
    if (person.expect(text, 500)) return true;
    if (!person.running()) return person.expect(text, 200);
  }
  return false;
}

// The first of `texts` to appear, or -1 when the call ended (or the wait
// passed) without any.  What came before stays matched.
int wait_for_any(testlib::PtyProcess& person, const std::vector<std::string>& texts, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 200) {
    std::string seen = person.unmatched();
    std::size_t best = std::string::npos;
    int which = -1;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::size_t at = seen.find(texts[i]);
      if (at != std::string::npos && at < best) best = at, which = static_cast<int>(i);
    }
    if (which >= 0) {
      person.expect(texts[which], 0);
      return which;
    }
    if (!person.running() && waited > 0) return -1;
    person.pump(200);
  }
  return -1;
}

// The number after "# " in what the screen shows next, or -1.
long number_after_hash(testlib::PtyProcess& person) {
  if (!person.expect("# ", 20000)) return -1;
  for (int tries = 0; tries < 50; ++tries) {
    std::string rest = person.unmatched();
    std::size_t end = rest.find_first_not_of("0123456789");
    if (end != std::string::npos && end > 0) return std::stol(rest.substr(0, end));
    if (!person.running() && end == std::string::npos) break;
    person.pump(100);
  }
  return -1;
}

std::string one_call(const std::string& dir, int node, const std::string& user, const std::string& subject) {
  testlib::PtyProcess person;
  std::vector<std::string> args{"--node", std::to_string(node), "--user", user};
  if (const char* door = std::getenv("MULTINODE_DOOR")) args.insert(args.end(), {"--door", door});
  if (!testlib::start_call(person, dir, args)) return "unsent " + subject + ": pcbhost did not start";
  std::vector<std::pair<std::string, std::string>> steps = {
      {"Press (Enter) to continue", "\r"},
      {"Subject:", subject + "\r"},
      {"Use Visual Editor:?", "n\r"},
  };
  int line_no = 1;
  for (const std::string& line : comment_lines(subject, node))
    steps.emplace_back(std::to_string(line_no++) + ": ", line + "\r");
  steps.emplace_back(std::to_string(line_no) + ": ", "\r");
  steps.emplace_back("Message Entry Command? ", "S\r");
  // Generous waits: the tree is on a network file system and every node is busy.
  for (const auto& [wait_for, type] : steps) {
    if (!wait_for_text(person, wait_for, 120000)) {
      person.send("\x1d");
      person.wait_exit(20000);
      return "unsent " + subject + ": waiting for: " + wait_for + "\n---\n" + person.unmatched();
    }
    person.send(type);
  }
  const auto save_started = Clock::now();
  // The answers a save can get; a fatal error ("Error: [...]") in their place
  // is a failure the caller was told of.  The wait covers a base held by a
  // machine that was cut off, until the volume drops its locks.
  const std::vector<std::string> answers = {"Comment Left: ", "Save uncertain", "message not saved", "Error: ["};
  int which = wait_for_any(person, answers, 240000);
  const long ms = ms_since(save_started);
  std::string out;
  const std::string timed = subject + " " + std::to_string(ms);
  switch (which) {
    case 0: out = "saved " + timed + " " + std::to_string(number_after_hash(person)); break;
    case 1: {
      int state = wait_for_any(person, {"went in as", "did not go in", "not checked"}, 60000);
      if (state == 0)
        out = "doubt " + timed + " in:" + std::to_string(number_after_hash(person));
      else
        out = "doubt " + timed + (state == 1 ? " out" : " unknown");
      break;
    }
    case 2:
    case 3: out = "failed " + timed + ": " + answers[which]; break;
    default: out = "silent " + timed + ": no answer to the save\n---\n" + person.unmatched(); break;
  }
  // Told it was not saved, the caller is back at the menu, and hangs up.
  if (which == 2 && person.expect("Message Entry Command? ", 10000)) person.send("\x1d");
  int code = person.wait_exit(120000);
  if (code != 0 && which == 0) out += "\n(pcbhost ended with " + std::to_string(code) + " after the save)";
  if (which != 0) out += "\n--- after the answer:\n" + person.unmatched();
  return out;
}

int lock_probe(const std::string& file, long timeout_ms) {
  const auto start = Clock::now();
  int err = 0;
  int fd = -1;
  while (ms_since(start) < timeout_ms) {
    if (fd < 0) fd = platform::fs_open(file, 2, err);
    if (fd >= 0 &&
        platform::try_lock_range(fd, msgbase::kLockOffset, msgbase::kLockLength) == platform::RangeTry::kTaken) {
      platform::unlock_range(fd, msgbase::kLockOffset, msgbase::kLockLength);
      std::printf("%ld\n", ms_since(start));
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--lock-probe") return lock_probe(argv[2], std::atol(argv[3]));
  if (argc < 5 || argc > 6) {
    std::fprintf(stderr, "usage: multinode_caller DIR NODE CALLS TAG [USER]\n"
                         "       multinode_caller --lock-probe FILE TIMEOUT_MS\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int node = std::atoi(argv[2]);
  const int calls = std::atoi(argv[3]);
  const std::string tag = argv[4];
  const std::string user = argc == 6 ? argv[5] : "NORA NOVAK";
  int not_saved = 0;
  for (int i = 1; i <= calls; ++i) {
    std::string out = one_call(dir, node, user, tag + "N" + std::to_string(node) + "C" + std::to_string(i));
    if (out.rfind("saved ", 0) != 0) ++not_saved;
    // What follows the first line (the screen, for a look) is indented, so
    // only the first line says what the call was told.
    for (std::size_t nl = 0; (nl = out.find('\n', nl)) != std::string::npos; nl += 4) out.insert(nl + 1, "  |");
    std::printf("%s\n", out.c_str());
    std::fflush(stdout);
  }
  return not_saved == 0 ? 0 : 1;
}
