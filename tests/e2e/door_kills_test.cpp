// The whole door killed at each file system call of a comment's save and of
// the write-back at its exit: the real door under `pcbhost call`, strace
// sending SIGKILL on entering the call, each kill on a copy of the sample
// system.  After each kill the message base is as before or holds the whole
// comment with its index entry and counts, and PCBOARD.SYS and USERS hold the
// old or the new record, whole; then a second call saves cleanly under the
// next number and leaves a base whose header chain agrees with its index.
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
    // A lock left by a killed door is taken after one wait.
    set_pcboard_dat_line(92, "1");
    work_ = fs::canonical(testlib::make_temp_dir("kills-work")).string();
    door_ = testlib::write_strace_door(work_);
  }
  void TearDown() override {
    testlib::remove_tree(work_);
    SampleSystemTest::TearDown();
  }

  // A fresh copy of the sample system and a side directory for run `name`.
  std::pair<std::string, std::string> fresh(const std::string& name) const {
    const std::string sys = work_ + "/" + name, side = work_ + "/" + name + "-side";
    fs::copy(dir_, sys, fs::copy_options::recursive);
    fs::create_directories(side);
    return {sys, side};
  }

  // The traced run, then a kill at each of its points.
  void kill_everywhere();
  // The faults one kill leaves, "" for none.
  std::string kill_at(const KillPoint& traced_point, const std::string& name) const;

  std::string work_, door_;
  // From the clean traced run: the base before, its comment, and the record
  // files before and after.
  Messages before_;
  Message comment_;
  std::map<std::string, std::pair<std::string, std::string>> records_;
  std::string traced_sys_;
  std::vector<std::string> temporaries_;  // names with %PID%
};

std::string DoorKillTest::kill_at(const KillPoint& traced_point, const std::string& name) const {
  auto [sys, side] = fresh(name);
  KillPoint point = traced_point;
  point.path.replace(0, traced_sys_.size(), sys);
  std::string faults;
  auto fault = [&](const std::string& f) { faults += "  " + f + "\n"; };

  const Call killed = comment(sys, "kill test", "the line of the killed save", {"--door", door_},
                              testlib::kill_run_env(sys, side, kRecords, point));
  if (killed.code != 128 + 9) {
    fault("the door was not killed there (exit " + std::to_string(killed.code) + "):\n" + tail(killed.output));
    return faults;
  }
  const std::string msgs = sys + "/MAIN/MSGS";
  // What the kill left: a sound base as far as it is counted (a dead save's
  // lock and uncounted tail are for the next writer), the old messages or
  // the old ones and the whole comment.
  testlib::BaseCheckOptions dead_save;
  dead_save.lock_may_be_held = dead_save.uncounted_tail = true;
  if (std::string p = testlib::check_message_base(msgs, dead_save); !p.empty()) fault("after the kill: " + p);
  const Messages left = committed(sys);
  Messages with_comment = before_;
  const std::int32_t number = before_.rbegin()->first + 1;
  with_comment[number] = comment_;
  if (left != before_ && left != with_comment)
    fault("after the kill the base holds " + numbers(left) + ", neither " + numbers(before_) + " nor " +
          numbers(with_comment));
  for (const std::string& rel : kRecords) {
    const std::string now = read_file_bytes(sys + "/" + rel);
    const std::string old = kept_before(side, rel);
    const auto& [was, became] = records_.at(rel);
    if (now != old && now != changed_like(old, was, became))
      fault(rel + " is neither the old nor the new record (" + std::to_string(now.size()) + " bytes)");
  }

  // The next call saves under the next number (a dead save's number may be
  // skipped), and the whole base is sound.
  const Call next = comment(sys, "second save", "the line of the next save");
  if (next.code != 0 || next.number == 0) fault("the next call: exit " + std::to_string(next.code) + "\n" + tail(next.output));
  std::string check;
  if (testlib::run_pcbhost({"check", sys}, &check) != 0) fault("after the next save: " + check);
  const Messages after = committed(sys);
  Messages rest = after;
  const bool stored = rest.count(next.number) && rest[next.number].subject.starts_with("SECOND SAVE");
  rest.erase(next.number);
  const bool comment_taken = rest.count(number) && !left.count(number) && rest[number] == comment_;
  if (comment_taken) rest.erase(number);
  const std::int32_t last = after.empty() ? 0 : after.rbegin()->first;
  const std::int32_t below = rest.empty() ? 0 : rest.rbegin()->first;
  const bool next_number = next.number == last && (next.number == below + 1 || (next.number == number + 1 && !left.count(number)));
  if (!stored || rest != left || !next_number)
    fault("the next save was told #" + std::to_string(next.number) + "; the base holds " + numbers(after) +
          " after " + numbers(left));
  // A dead door's temporary files go with the next door that writes them.
  const std::string dead = testlib::door_pid(side);
  for (std::string t : temporaries_) {
    t.replace(0, traced_sys_.size(), sys);
    for (std::size_t at; (at = t.find("%PID%")) != std::string::npos;) t.replace(at, 5, dead);
    if (fs::exists(t)) fault("the killed door's " + fs::path(t).filename().string() + " is still there");
  }
  return faults;
}

void DoorKillTest::kill_everywhere() {
  // The clean traced run: the points, the comment as saved, the records.
  const auto [sys, side] = fresh("traced");
  traced_sys_ = sys;
  before_ = committed(sys);
  ASSERT_FALSE(before_.empty());
  const Call clean = comment(sys, "kill test", "the line of the killed save", {"--door", door_},
                             testlib::traced_run_env(sys, side, kRecords));
  ASSERT_EQ(0, clean.code) << clean.output << read_file_bytes(side + "/strace.err");
  ASSERT_TRUE(testlib::wait_for_trace_end(side)) << read_file_bytes(side + "/trace");
  const Messages saved = committed(sys);
  ASSERT_EQ(before_.rbegin()->first + 1, clean.number);
  ASSERT_TRUE(saved.count(clean.number));
  comment_ = saved.at(clean.number);
  for (const std::string& rel : kRecords) records_[rel] = {kept_before(side, rel), read_file_bytes(sys + "/" + rel)};
  std::vector<std::string> files;
  for (const std::string& rel : kFiles) files.push_back(sys + "/" + rel);
  const std::vector<KillPoint> points = testlib::kill_points(side, files);
  std::map<std::string, int> per_file;
  for (const KillPoint& p : points) {
    ++per_file[p.file.substr(sys.size() + 1)];
    if (p.path.find("%PID%") != std::string::npos &&
        std::find(temporaries_.begin(), temporaries_.end(), p.path) == temporaries_.end())
      temporaries_.push_back(p.path);
  }
  std::string counts;
  for (const auto& [f, n] : per_file) counts += " " + f + " " + std::to_string(n);
  std::printf("%s: %zu kill points:%s\n", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
              points.size(), counts.c_str());
  for (const std::string& rel : kFiles) EXPECT_TRUE(per_file.count(rel)) << "no call on " << rel << " was traced";

  // The kills, a few at a time.
  std::vector<std::string> faults(points.size());
  std::atomic<std::size_t> next{0};
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < points.size();) faults[i] = kill_at(points[i], "kill" + std::to_string(i));
    });
  for (std::thread& t : pool) t.join();
  for (std::size_t i = 0; i < points.size(); ++i)
    EXPECT_EQ("", faults[i]) << "killed at " << testlib::point_name(points[i], sys) << " (" << points[i].traced << ")";
}

// Every kill point of the save and the write-back, each leaving the files
// whole and the next save clean.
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
