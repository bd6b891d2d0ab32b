// Message base costs: save_message into a small and a nearly full base, the
// search across a long run of killed messages, and the mail entry's search
// back from the top of a base where the caller may read nothing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostfiles/door_record.h"
#include "msgbase/format.h"
#include "msgbase/reader.h"
#include "msgbase/writer.h"
#include "terminal/output.h"
#include "testlib/settings.h"

namespace {

using namespace msgbase;
using Bytes = std::vector<std::uint8_t>;

// Builds synthetic message bases on disk, block by block, then times two operations on them
// through the msgbase library: saving a comment, and searching past killed messages. A base is a
// message file plus an .NDX index, written in full before open_message_base is called on it.
// Terminal output goes to sinks that discard it. Each benchmark closes its base before deleting
// the directory that holds it.
void put(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A base of `count` one-block messages; the first `killed` are killed, in
// the index (negative entries) or, when in_header, only in their header.
// Private: each is for its receiver only, and that is somebody else.
std::string make_base(int count, int killed, bool in_header, bool private_to_other = false) {
  static int serial = 0;
  std::string dir = "/tmp/vardelo_msgbench_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
  std::filesystem::create_directories(dir);
  std::string path = dir + "/MSGS";
  Bytes file(kBlockSize, 0), index;
  MsgBaseHeader base;
  base.set_high(count);
  base.set_low(count ? 1 : 0);
  base.set_active_count(count);
  base.set_lock_text(false);
  std::copy(base.bytes.begin(), base.bytes.end(), file.begin());
  Bytes text(kBlockSize, ' ');
  text[0] = 'x';
  text[1] = kLineEnd;
  for (int n = 1; n <= count; ++n) {
    MsgHeader h;
    h.fill(' ');
    h.set_number(n);
    h.set_u8(MsgHeader::kBlocks, 2);
    h.set_field(MsgHeader::kTo, 25, private_to_other ? "SOMEONE ELSE" : "ALL");
    if (private_to_other) h.set_u8(MsgHeader::kStatus, '*');
    bool dead = n <= killed;
    h.set_u8(MsgHeader::kActive, dead && in_header ? kKilledFlag : kActiveFlag);
    std::int32_t record = static_cast<std::int32_t>(file.size() / kBlockSize);
    file.insert(file.end(), h.bytes.begin(), h.bytes.end());
    file.insert(file.end(), text.begin(), text.end());
    std::uint8_t e[4];
    mbf4_put(e, dead && !in_header ? -(record + 1) : record + 1);
    index.insert(index.end(), e, e + 4);
  }
  put(path, file);
  put(path + ".NDX", index);
  return path;
}

void quiet() {
  terminal::set_local_screen_sink([](std::string_view) {});
  terminal::set_serial_sink([](std::string_view) {});
  hostfiles::host_record().set_flag2(hostfiles::host::display, false);
  testlib::set_setting("NOVIA", "ON");
}

void BM_SaveMessage(benchmark::State& state) {
  quiet();
  int messages = static_cast<int>(state.range(0));  // two blocks each
  std::string path = make_base(messages, 0, false);
  Bytes header(kBlockSize);
  std::uintmax_t size = std::filesystem::file_size(path);
  std::uintmax_t index_size = std::filesystem::file_size(path + ".NDX");
  {
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(header.data()), kBlockSize);
  }
  reset_msgbase_for_tests();
  open_message_base(path);
  int since_reset = 0;
  Draft comment;
  for (auto _ : state) {
    comment.header.fill(' ');
    comment.lines.count = 3;
    comment.lines.line[1] = "A comment for the sysop.";
    comment.lines.line[2] = "";
    comment.lines.line[3] = "Thanks.";
    benchmark::DoNotOptimize(save_message(comment, {}));
    if (++since_reset == 1000) {  // keep the base near its starting size
      state.PauseTiming();
      std::filesystem::resize_file(path, size);
      std::filesystem::resize_file(path + ".NDX", index_size);
      std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
      f.write(reinterpret_cast<const char*>(header.data()), kBlockSize);
      f.close();
      since_reset = 0;
      state.ResumeTiming();
    }
  }
  close_message_base();
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_SaveMessage)->Arg(5)->Arg(30000)->Unit(benchmark::kMicrosecond);

void BM_FindReadableAcrossKilled(benchmark::State& state) {
  quiet();
  constexpr int kKilled = 10000;
  bool in_header = state.range(0) != 0;
  // Only the last message, number 10001, is left readable.
  std::string path = make_base(kKilled + 1, kKilled, in_header);
  reset_msgbase_for_tests();
  open_message_base(path);
  read_base_header();
  for (auto _ : state) {
    // Set back on every pass, so each search crosses all 10000 killed messages again.
    msg_reader().current = 1;
    msg_reader().direction = '+';
    benchmark::DoNotOptimize(find_readable());
  }
  // Seconds per killed message passed over.
  state.counters["per_skipped"] = benchmark::Counter(
      static_cast<double>(kKilled) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  close_message_base();
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_FindReadableAcrossKilled)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Bytes this process has read from files so far (the kernel's count).
double bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  double value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

void BM_SearchBackNoneReadable(benchmark::State& state) {
  quiet();
  int count = static_cast<int>(state.range(0));
  std::string path = make_base(count, 0, false, true);
  double sizes = static_cast<double>(std::filesystem::file_size(path) +
                                     std::filesystem::file_size(path + ".NDX"));
  reset_msgbase_for_tests();
  open_message_base(path);
  read_base_header();
  double read = 0;
  for (auto _ : state) {
    // Nothing held from the round before.
    support::bfile_flush(msg_reader().msg_file);
    support::bfile_flush(msg_reader().index_file);
    msg_reader().current = count;
    msg_reader().direction = '-';
    double before = bytes_read_so_far();
    benchmark::DoNotOptimize(find_readable());
    read += bytes_read_so_far() - before;
  }
  // What the search read against the size of the message file and index.
  state.counters["read_per_size"] = read / sizes / static_cast<double>(state.iterations());
  close_message_base();
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_SearchBackNoneReadable)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace
