// BufferedFile and read_text_line beside plain read() into a buffer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/bfile.h"
#include "support/files.h"
#include "support/textfile.h"

namespace {

// Times walking records forwards, walking them backwards and reading text lines through the
// support library, each beside a loop of bare system calls over the same data. The two input files
// are written under /tmp by function-local statics the first time a benchmark asks for them, ahead
// of its timed loop, and are removed at exit. Each timed pass opens and closes its file itself, so
// both sides of a pair carry that cost.
constexpr int kRecords = 60000;
constexpr int kRecSize = 128;

const std::string& record_file() {
  static std::string path = [] {
    std::string p = "/tmp/vardelo_bench_records.dat";
    // The path is spelled out again because std::atexit takes a plain function pointer, and only a
    // lambda without captures converts to one.
    std::atexit([] { std::remove("/tmp/vardelo_bench_records.dat"); });
    std::vector<char> data(static_cast<std::size_t>(kRecords) * kRecSize);
    // 128 is 4 * 26 + 24, so record 0 starts with 'A' and record 1 with 'Y': neighbouring records
    // differ.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('A' + i % 26);
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

const std::string& text_file() {
  static std::string path = [] {
    std::string p = "/tmp/vardelo_bench_text.txt";
    std::atexit([] { std::remove("/tmp/vardelo_bench_text.txt"); });
    FILE* f = std::fopen(p.c_str(), "wb");
    std::string line;
    std::size_t total = 0;
    for (int i = 0; total < 10u * 1024 * 1024; ++i) {
      line = "Line " + std::to_string(i) + std::string(20 + i % 50, 'x') + "\r\n";
      std::fwrite(line.data(), 1, line.size(), f);
      total += line.size();
    }
    std::fclose(f);
    return p;
  }();
  return path;
}

void BM_BfileForward(benchmark::State& state) {
  const std::string& p = record_file();
  char rec[kRecSize];
  for (auto _ : state) {
    support::BufferedFile f;
    support::bfile_open(f, p, 0xFFFF, kRecSize, support::kModeRead);
    int n = 0;
    for (;;) {
      support::bfile_read(f, rec);
      // The status is checked before counting, so the read that runs past the last record ends the
      // loop uncounted and n must come to exactly 60000.
      if (support::bfile_status()) break;
      benchmark::DoNotOptimize(rec);
      ++n;
    }
    support::bfile_close(f);
    if (n != kRecords) state.SkipWithError("wrong record count");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_PlainForward(benchmark::State& state) {
  const std::string& p = record_file();
  // 65024 is 508 * 128, so a full read ends on a record boundary and the loop below has no split
  // record to join.
  std::vector<char> buf(65024);
  char rec[kRecSize];
  for (auto _ : state) {
    int fd = ::open(p.c_str(), O_RDONLY);
    ssize_t r;
    while ((r = ::read(fd, buf.data(), buf.size())) > 0) {
      for (ssize_t off = 0; off + kRecSize <= r; off += kRecSize) {
        std::memcpy(rec, buf.data() + off, kRecSize);
        benchmark::DoNotOptimize(rec);
      }
    }
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_BfileBackward(benchmark::State& state) {
  const std::string& p = record_file();
  char rec[kRecSize];
  for (auto _ : state) {
    support::BufferedFile f;
    support::bfile_open(f, p, 0xFFFF, kRecSize, support::kModeRead);
    for (int r = kRecords - 1; r >= 0; --r) {
      // The record number is cut to 16 bits: the highest one, 59999, fits, but a kRecords above
      // 65536 would wrap here.
      support::bfile_seek(f, static_cast<std::uint16_t>(r));
      support::bfile_read(f, rec);
      benchmark::DoNotOptimize(rec);
    }
    support::bfile_close(f);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// The plain way to walk backwards: one seek and one read per record.
void BM_PlainBackward(benchmark::State& state) {
  const std::string& p = record_file();
  char rec[kRecSize];
  for (auto _ : state) {
    int fd = ::open(p.c_str(), O_RDONLY);
    for (int r = kRecords - 1; r >= 0; --r) {
      ::lseek(fd, static_cast<off_t>(r) * kRecSize, SEEK_SET);
      if (::read(fd, rec, kRecSize) != kRecSize) state.SkipWithError("short read");
      benchmark::DoNotOptimize(rec);
    }
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ReadTextLine(benchmark::State& state) {
  const std::string& p = text_file();
  // The longest line in the file is 80 characters without its CR LF, so none is too long for this
  // string.
  support::ShortStr<255> line;
  for (auto _ : state) {
    support::TextFile f;
    support::assign_text(f, p);
    support::text_open_input(f);
    long n = 0;
    while (support::read_line(f, line)) ++n;
    support::text_close(f);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * 10 * 1024 * 1024);
}

// Plain read() into a 64 KB buffer, lines cut at LF with CR dropped.
void BM_PlainTextLines(benchmark::State& state) {
  const std::string& p = text_file();
  std::vector<char> buf(65536);
  for (auto _ : state) {
    int fd = ::open(p.c_str(), O_RDONLY);
    // Lives outside the read loop, so a line cut by the end of one buffer is finished from the
    // next.
    std::string line;
    long n = 0;
    ssize_t r;
    while ((r = ::read(fd, buf.data(), buf.size())) > 0) {
      for (ssize_t i = 0; i < r; ++i) {
        char c = buf[i];
        if (c == '\n') {
          ++n;
          benchmark::DoNotOptimize(line.data());
          line.clear();
        } else if (c != '\r') {
          line += c;
        }
      }
    }
    ::close(fd);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * 10 * 1024 * 1024);
}

BENCHMARK(BM_BfileForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BfileBackward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBackward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTextLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextLines)->Unit(benchmark::kMillisecond);

}  // namespace
