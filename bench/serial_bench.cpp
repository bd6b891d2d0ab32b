// Throughput of the serial driver's rings and service routine on an in-memory
// line: strings out through the transmit ring, bytes in through the receive rules.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/line.h"
#include "terminal/serial.h"
#include "testlib/fake_line.h"

namespace {

testlib::FakeLine* open_fake() {
  terminal::serial_reset_for_tests();
  auto l = std::make_unique<testlib::FakeLine>();
  testlib::FakeLine* raw = l.get();
  terminal::SerialConfig c;
  c.comm_port = 1;
  c.bios_driver = false;
  terminal::com_open_line(std::move(l), c);
  return raw;
}

void BM_SerialTransmit(benchmark::State& state) {
  testlib::FakeLine* line = open_fake();
  const std::string text(255, 'x');
  for (auto _ : state) {
    terminal::com_send(text);
    if (line->sent.size() > (1u << 20)) line->sent.clear();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 255);
  terminal::serial_reset_for_tests();
}
BENCHMARK(BM_SerialTransmit);

void BM_SerialReceive(benchmark::State& state) {
  testlib::FakeLine* line = open_fake();
  std::string burst(2048, 'r');
  for (std::size_t i = 0; i < burst.size(); i += 97) burst[i] = '\xE3';  // some bytes dropped by rule
  std::int64_t got = 0;
  for (auto _ : state) {
    line->incoming = burst;
    for (int b; (b = terminal::com_get()) >= 0;) got += b;
  }
  benchmark::DoNotOptimize(got);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2048);
  terminal::serial_reset_for_tests();
}
BENCHMARK(BM_SerialReceive);

}  // namespace
