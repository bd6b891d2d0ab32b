// Bytes the visual editor sends down the caller's line (after the line's own
// memory of colour and cursor, as the door sends them): typing a paragraph of
// 1,367 characters and a short comment, and paging through a long text,
// beside what a full redraw of the screen after every key would send.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "editor/entry.h"
#include "editor/visual.h"
#include "msgbase/reader.h"
#include "platform/clock.h"
#include "support/session_state.h"
#include "terminal/console.h"
#include "terminal/output.h"
#include "terminal/serial.h"
#include "testlib/door_state.h"
#include "testlib/fake_clock.h"
#include "testlib/fake_line.h"

namespace {

testlib::FakeLine* g_line = nullptr;
testlib::FakeClock g_clock;

// What has gone down the line since the last call.
std::size_t bytes_sent() {
  terminal::com_drain();
  const std::size_t n = g_line->sent.size();
  g_line->sent.clear();
  return n;
}

void fresh_editor(int text_lines) {
  testlib::fresh_door_state(g_clock);
  // A caller on the line: every byte goes through the serial driver.
  support::session_state().local_caller = false;
  auto line = std::make_unique<testlib::FakeLine>();
  g_line = line.get();
  terminal::SerialConfig c;
  c.comm_port = 1;
  c.bios_driver = false;
  terminal::com_open_line(std::move(line), c);
  terminal::set_local_screen_sink([](std::string_view) {});
  terminal::output_state().graphics = true;
  editor::editor_state().max_message_lines = 255;
  auto& m = editor::draft().lines;
  for (auto& l : m.line) l.clear();
  for (int i = 1; i <= text_lines; ++i)
    m.line[i] = "Line " + std::to_string(i) + " of a long text that fills most of the row, as replies do.";
  m.count = static_cast<std::uint16_t>(text_lines < 1 ? 1 : text_lines);
  editor::set_geometry();
  editor::editor_state().edit_line_no = 1;
  editor::visual_state().edit_col = 1;
  editor::draw_editor_screen();
  bytes_sent();
}

std::string paragraph() {
  std::string p;
  const char* words[] = {"the", "caller", "types", "a", "long", "paragraph", "without", "Enter,", "and"};
  // Stops at the first whole word that reaches 1360 characters, so no word is cut.
  for (int i = 0; p.size() < 20 * 68; ++i) {
    p += words[i % 9];
    p += ' ';
  }
  return p;
}

// The short comment bench/door_vs_limits types into the real door.
std::string short_text() {
  return "the caller types a plain paragraph without pressing Enter and the editor wraps the words"
         " at the end of each row as they come, the way people write a comment to the sysop";
}

std::string paging_keys() {
  std::string k;
  for (int i = 0; i < 17; ++i) k += '\x03';  // Ctrl-C down through 200 lines
  for (int i = 0; i < 17; ++i) k += '\x12';  // Ctrl-R back up
  return k;
}

// Bytes sent for the keys, and bytes of a full redraw after each of them.
void run(benchmark::State& state, int text_lines, const std::string& keys) {
  std::size_t sent = 0, full = 0;
  for (auto _ : state) {
    fresh_editor(text_lines);
    for (char k : keys) editor::perform_key(static_cast<std::uint8_t>(k));
    sent = bytes_sent();

    fresh_editor(text_lines);
    full = 0;
    for (char k : keys) {
      editor::perform_key(static_cast<std::uint8_t>(k));
      bytes_sent();
      editor::draw_editor_screen();
      full += bytes_sent();
    }
  }
  terminal::set_local_screen_sink({});
  terminal::serial_reset_for_tests();
  platform::set_clock(nullptr);
  state.counters["bytes_sent"] = static_cast<double>(sent);
  state.counters["bytes_per_key"] = static_cast<double>(sent) / static_cast<double>(keys.size());
  state.counters["full_redraw_bytes"] = static_cast<double>(full);
  state.counters["ratio"] = full ? static_cast<double>(sent) / static_cast<double>(full) : 0.0;
}

void BM_VisualTypeParagraph(benchmark::State& state) { run(state, 0, paragraph()); }
void BM_VisualTypeShortText(benchmark::State& state) { run(state, 0, short_text()); }
void BM_VisualPageThrough200Lines(benchmark::State& state) { run(state, 200, paging_keys()); }

BENCHMARK(BM_VisualTypeParagraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisualTypeShortText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisualPageThrough200Lines)->Unit(benchmark::kMillisecond);

}  // namespace
