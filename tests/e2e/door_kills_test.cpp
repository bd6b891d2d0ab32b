// The whole door killed at each file system call of a comment's save and of
// the write-back at its exit: the real door under `pcbhost call`, strace
// sending SIGKILL on entering the call, each kill on a copy of the sample
// system.  After each kill the message base is as before or holds the whole
// comment with its index entry and counts, and PCBOARD.SYS and USERS hold the
// old or the new record, whole; then the next call saves under the next
// number and leaves a base whose header chain agrees with its index.  Where
// that next call has a killed save's leftovers to mend, it is killed in turn
// at each of its calls on the base, and the call after it must be clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testlib/base_check.h"
#include "testlib/pty_driver.h"
#include "testlib/sample_system.h"
#include "testlib/syscall_kills.h"

namespace {

namespace fs = std::filesystem;
using testlib::KillPoint;
using testlib::mbf_value;
using testlib::read_file_bytes;

// The files whose calls are killed, and those whose records must stay whole.
const std::vector<std::string> kFiles = {"MAIN/MSGS", "MAIN/MSGS.NDX", "MAIN/USERS", "PCBOARD.SYS"};
const std::vector<std::string> kRecords = {"PCBOARD.SYS", "MAIN/USERS"};

// A message as a reader sees it.
struct Message {
  std::string to, from, subject;
  std::vector<std::string> lines;
  bool operator==(const Message&) const = default;
};
using Messages = std::map<std::int32_t, Message>;

// The messages of the main board as every reader takes them: low to high
// through the index, active.
Messages committed(const std::string& sys) {
  const std::string base = read_file_bytes(sys + "/MAIN/MSGS");
  Messages out;
  if (base.size() < 128) return out;
  const std::int32_t low = mbf_value(base, 4), high = mbf_value(base, 0);
  for (std::int32_t n = low; n <= high && n - low < 70000; ++n) {
    std::vector<std::string> lines;
    const std::string h = testlib::main_board_message(sys, n, &lines);
    if (h.size() != 128 || mbf_value(h, 1) != n || testlib::byte_at(h, 120) == 0xE2) continue;
    out[n] = {h.substr(23, 25), h.substr(58, 25), h.substr(83, 25), lines};
  }
  return out;
}

std::string numbers(const Messages& m) {
  std::string out;
  for (const auto& [n, msg] : m) out += (out.empty() ? "" : " ") + std::to_string(n) + ":" + msg.subject.substr(0, 11);
  return "{" + out + "}";
}

struct Call {
  int code = -1;
  std::string output;
  int number = 0;  // the number the caller was told, 0 for none
};

// A comment to the sysop, one line, saved; the steps end where the door does.
Call comment(const std::string& sys, const std::string& subject, const std::string& text,
             const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {}) {
  testlib::PtyProcess person;
  Call c;
  if (!testlib::start_call(person, sys, args, env)) return c;
  const std::pair<std::string, std::string> steps[] = {{"Press (Enter) to continue", "\r"},
                                                       {"Subject:", subject + "\r"},
                                                       {"Use Visual Editor:?", "n\r"},
                                                       {"1: ", text + "\r"},
                                                       {"2: ", "\r"},
                                                       {"Message Entry Command? ", "S\r"}};
  for (const auto& [wait_for, type] : steps) {
    // Until it comes or the call has ended (a kill), within the time-out.
    bool came = false;
    for (int waited = 0; !came && waited < 20000; waited += 100) {
      const bool was_running = person.running();
      came = person.expect(wait_for, 100);
      if (!was_running) break;
    }
    if (!came) break;
    person.send(type);
  }
  c.code = person.wait_exit(60000);
  c.output = testlib::without_colours(person.output());
  const std::string told = "Comment Left: Main Board # ";
  // (Large numbers come with thousands separators.)
  for (std::size_t at = c.output.find(told) + told.size(); at >= told.size() && at < c.output.size(); ++at) {
    if (c.output[at] >= '0' && c.output[at] <= '9') c.number = c.number * 10 + (c.output[at] - '0');
    else if (c.output[at] != ',') break;
  }
  return c;
}

// A file as the door wrapper found it before the door ran.
std::string kept_before(const std::string& side, std::string rel) {
  std::replace(rel.begin(), rel.end(), '/', '_');
  return read_file_bytes(side + "/" + rel + ".before");
}

std::string tail(const std::string& s) { return s.substr(s.size() > 1500 ? s.size() - 1500 : 0); }

// `now` with the bytes a clean run changed (from `was` to `became`) changed too.
std::string changed_like(std::string now, const std::string& was, const std::string& became) {
  if (was.size() != became.size() || now.size() != was.size()) return became;
  for (std::size_t i = 0; i < was.size(); ++i)
    if (was[i] != became[i]) now[i] = became[i];
  return now;
}

class DoorKillTest : public testlib::SampleSystemTest {
 protected:
  DoorKillTest() : SampleSystemTest("kills") {}

  void SetUp() override {
    SampleSystemTest::SetUp();
    if (HasFatalFailure()) return;
    // A lock left by a killed door is taken at once (no other node runs here).
    set_pcboard_dat_line(92, "0");
    work_ = fs::canonical(testlib::make_temp_dir("kills-work")).string();
    door_ = testlib::write_strace_door(work_);
  }
  void TearDown() override {
    testlib::remove_tree(work_);
    SampleSystemTest::TearDown();
  }

  // A fresh copy of the sample system for run `name`, and the side
  // directory of its call number `call` (for the door wrapper).
  std::string fresh(const std::string& name) const {
    const std::string sys = work_ + "/" + name;
    fs::copy(dir_, sys, fs::copy_options::recursive);
    return sys;
  }
  // The door under strace, called by a host that counted 15 minutes used
  // before the door (Synchronet's form of the record): the minutes left the
  // door writes back differ from the host's, so PCBOARD.SYS is written (a
  // record that comes back unchanged is not written at all).
  std::vector<std::string> door_args() const { return {"--door", door_, "--drop-file", "sync"}; }
  std::string side(const std::string& sys, int call) const {
    const std::string s = sys + "-call" + std::to_string(call);
    fs::create_directories(s);
    return s;
  }

  // The clean traced call on a copy of the sample system: the comment as
  // saved, the records before and after, and the points (paths below the
  // system directory).
  void trace_a_clean_call();
  // The traced call, then the kills at its points and at the points on the
  // base of a call that mends what one of them left.
  void kill_everywhere();
  // The calls of one run on a copy of the sample system: one killed at each
  // of `kills`, then a clean traced call.  Its faults ("" for none) and the
  // points of that last call.
  struct Run {
    std::string faults;
    bool left_to_mend = false;  // the last kill left what only the next writer may (a lock, a tail)
    std::vector<KillPoint> last_points;
  };
  Run run(const std::vector<KillPoint>& kills, const std::string& name) const;
  // Runs `runs` (each a list of kills) a few at a time.
  std::vector<Run> run_all(const std::vector<std::vector<KillPoint>>& runs, const std::string& tag) const;
  // The faults of a run in a failure message, "" for none.
  static std::string report(const std::vector<KillPoint>& kills, const Run& r);

  // What a call left of the base it found: those messages as they were and,
  // above them, only whole comments, one for each earlier killed call whose
  // comment did not go in (taken in, or its number skipped) and the call's
  // own; that under the number it was told (0: it was killed), the highest.
  std::string left_by_call(const Messages& found, const Messages& after, int pending, int told) const;

  std::string work_, door_;
  Messages before_;
  Message comment_;
  std::map<std::string, std::pair<std::string, std::string>> records_;
  std::vector<KillPoint> points_;
  std::vector<std::string> temporaries_;  // names with %PID%, below the system directory
};

// The calls a traced run made, below its system directory `sys`.
std::vector<KillPoint> points_below(const std::string& sys, const std::string& side) {
  std::vector<std::string> files;
  for (const std::string& rel : kFiles) files.push_back(sys + "/" + rel);
  std::vector<KillPoint> points = testlib::kill_points(side, files);
  for (KillPoint& p : points) {
    p.file.erase(0, sys.size());
    p.path.erase(0, sys.size());
  }
  return points;
}

std::string where(const KillPoint& p) { return testlib::point_name(p, ""); }

std::string DoorKillTest::left_by_call(const Messages& found, const Messages& after, int pending, int told) const {
  const std::int32_t top = found.empty() ? 0 : found.rbegin()->first;
  const std::string what = "the base held " + numbers(found) + ", now " + numbers(after);
  for (const auto& [n, m] : found)
    if (!after.count(n) || after.at(n) != m) return what + ": message " + std::to_string(n) + " lost or changed";
  int added = 0;
  for (const auto& [n, m] : after) {
    if (found.count(n)) continue;
    ++added;
    if (m != comment_) return what + ": message " + std::to_string(n) + " is no whole comment";
    if (n > top + 1 + pending) return what + ": message " + std::to_string(n) + " skips numbers";
  }
  if (added > pending + 1) return what + ": more comments than calls";
  if (told != 0 && (found.count(told) || after.empty() || after.rbegin()->first != told))
    return what + ": the caller was told #" + std::to_string(told);
  return "";
}

DoorKillTest::Run DoorKillTest::run(const std::vector<KillPoint>& kills, const std::string& name) const {
  const std::string sys = fresh(name), msgs = sys + "/MAIN/MSGS";
  Run r;
  auto fault = [&](const std::string& f) { r.faults += "  " + f + "\n"; };
  Messages found = committed(sys);
  int pending = 0;  // killed calls whose comment did not go in
  std::vector<std::string> dead;
  for (std::size_t i = 0; i < kills.size(); ++i) {
    const std::string call = "call " + std::to_string(i + 1) + ": ";
    KillPoint point = kills[i];
    point.path = sys + point.path;
    const std::string s = side(sys, static_cast<int>(i));
    const Call killed = comment(sys, "kill test", "the line of the killed save", door_args(),
                                testlib::kill_run_env(sys, s, kRecords, point));
    if (killed.code != 128 + 9) {
      fault(call + "the door was not killed there (exit " + std::to_string(killed.code) + "):\n" + tail(killed.output));
      return r;
    }
    dead.push_back(testlib::door_pid(s));
    // A sound base as far as it is counted (a dead save's lock and tail are
    // for the next writer), and the records old or new.
    testlib::BaseCheckOptions dead_save;
    dead_save.lock_may_be_held = dead_save.uncounted_tail = true;
    if (std::string p = testlib::check_message_base(msgs, dead_save); !p.empty()) fault(call + "after the kill: " + p);
    r.left_to_mend = !testlib::check_message_base(msgs).empty();
    const Messages left = committed(sys);
    if (std::string f = left_by_call(found, left, pending, 0); !f.empty()) fault(call + "after the kill " + f);
    if (left.size() == found.size()) ++pending;
    found = left;
    for (const std::string& rel : kRecords) {
      const std::string now = read_file_bytes(sys + "/" + rel), old = kept_before(s, rel);
      const auto& [was, became] = records_.at(rel);
      if (now != old && now != changed_like(old, was, became))
        fault(call + rel + " is neither the old nor the new record (" + std::to_string(now.size()) + " bytes)");
    }
  }

  // The next call saves under the next number (a dead save's may be skipped),
  // the whole base is sound, and the dead doors' temporary files are gone.
  const std::string s = side(sys, static_cast<int>(kills.size()));
  const Call next = comment(sys, "kill test", "the line of the killed save", door_args(),
                            testlib::traced_run_env(sys, s, kRecords));
  if (next.code != 0 || next.number == 0) {
    fault("the next call: exit " + std::to_string(next.code) + "\n" + tail(next.output));
    return r;
  }
  std::string check;
  if (testlib::run_pcbhost({"check", sys}, &check) != 0) fault("after the next save: " + check);
  if (std::string f = left_by_call(found, committed(sys), pending, next.number); !f.empty())
    fault("after the next save " + f);
  for (const std::string& pid : dead)
    for (std::string t : temporaries_) {
      t = sys + t;
      t.replace(t.find("%PID%"), 5, pid);
      if (fs::exists(t)) fault("a killed door's " + fs::path(t).filename().string() + " is still there");
    }
  if (testlib::wait_for_trace_end(s)) r.last_points = points_below(sys, s);
  else fault("the next call's trace did not end");
  return r;
}

std::vector<DoorKillTest::Run> DoorKillTest::run_all(const std::vector<std::vector<KillPoint>>& runs,
                                                     const std::string& tag) const {
  std::vector<Run> out(runs.size());
  std::atomic<std::size_t> next{0};
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < runs.size();) out[i] = run(runs[i], tag + std::to_string(i));
    });
  for (std::thread& t : pool) t.join();
  return out;
}

std::string DoorKillTest::report(const std::vector<KillPoint>& kills, const Run& r) {
  if (r.faults.empty()) return "";
  std::string out = "killed at";
  for (const KillPoint& k : kills) out += " " + where(k) + " (" + k.traced + ")";
  return out + "\n" + r.faults;
}

void DoorKillTest::trace_a_clean_call() {
  const std::string sys = fresh("traced"), s = side(sys, 0);
  before_ = committed(sys);
  ASSERT_FALSE(before_.empty());
  const Call clean = comment(sys, "kill test", "the line of the killed save", door_args(),
                             testlib::traced_run_env(sys, s, kRecords));
  ASSERT_EQ(0, clean.code) << clean.output << read_file_bytes(s + "/strace.err");
  ASSERT_TRUE(testlib::wait_for_trace_end(s)) << read_file_bytes(s + "/trace");
  const Messages saved = committed(sys);
  ASSERT_EQ(before_.rbegin()->first + 1, clean.number);
  ASSERT_TRUE(saved.count(clean.number));
  comment_ = saved.at(clean.number);
  for (const std::string& rel : kRecords) records_[rel] = {kept_before(s, rel), read_file_bytes(sys + "/" + rel)};
  points_ = points_below(sys, s);
  std::map<std::string, int> per_file;
  for (const KillPoint& p : points_) {
    ++per_file[p.file.substr(1)];
    if (p.path.find("%PID%") != std::string::npos &&
        std::find(temporaries_.begin(), temporaries_.end(), p.path) == temporaries_.end())
      temporaries_.push_back(p.path);
  }
  std::string counts;
  for (const auto& [f, n] : per_file) counts += " " + f + " " + std::to_string(n);
  std::printf("%s: %zu kill points:%s\n", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
              points_.size(), counts.c_str());
  for (const std::string& rel : kFiles) EXPECT_TRUE(per_file.count(rel)) << "no call on " << rel << " was traced";
}

void DoorKillTest::kill_everywhere() {
  trace_a_clean_call();
  if (HasFatalFailure()) return;
  std::vector<std::vector<KillPoint>> once;
  for (const KillPoint& p : points_) once.push_back({p});
  const std::vector<Run> first = run_all(once, "kill");
  std::vector<std::vector<KillPoint>> twice;
  for (std::size_t i = 0; i < once.size(); ++i) {
    if (std::string f = report(once[i], first[i]); !f.empty()) ADD_FAILURE() << f;
    if (!first[i].left_to_mend) continue;
    for (const KillPoint& p : first[i].last_points)
      if (p.file == "/MAIN/MSGS" || p.file == "/MAIN/MSGS.NDX") twice.push_back({once[i][0], p});
  }
  std::printf("and %zu in a save that mends a killed one's leftovers\n", twice.size());
  const std::vector<Run> second = run_all(twice, "again");
  for (std::size_t i = 0; i < twice.size(); ++i)
    if (std::string f = report(twice[i], second[i]); !f.empty()) ADD_FAILURE() << f;
}

TEST_F(DoorKillTest, EveryFileSystemCallOfTheSaveAndTheWriteBack) { kill_everywhere(); }

// The same with the index made for 1024 messages ahead (empty entries past
// the last message), as hosts make it: its length says nothing of the numbers.
TEST_F(DoorKillTest, EveryCallWithAPreformattedIndex) {
  std::string ndx = file("MAIN/MSGS.NDX");
  ASSERT_LT(ndx.size(), 4096u);
  ndx.resize(4096, '\0');
  put("MAIN/MSGS.NDX", ndx);
  kill_everywhere();
}

}  // namespace
