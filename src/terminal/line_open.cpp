// Choosing and opening the caller's line: the line KELCOMM names or the
// device of the port's I/O base, the telnet and character-set filters its
// settings ask for, and the driver's start on it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/telnet_line.h"
#include "support/settings.h"
#include "terminal/charset_probe.h"
#include "terminal/serial.h"
#include "terminal/serial_parts.h"

namespace terminal {

namespace {

constexpr int kIdleMs = 10;  // a wait's slice while the probe's bytes go out

// The number formed by the digits of s, ignoring everything else; 0 when
// there are none; -1 when it is too large for any port setting.
long digits_value(std::string_view s) {
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') continue;
    v = v * 10 + (c - '0');
    if (v > 0xFFFF) return -1;
  }
  return v;
}

constexpr int kProbeMs = 500;  // how long the caller's terminal has to answer

// Writes all of `bytes` unless the line stays full past the probe's time.
void write_within(platform::Line& line, std::string_view bytes, int& waited) {
  while (!bytes.empty() && waited < kProbeMs && !line.broken()) {
    int w = line.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    if (w > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(w));
      continue;
    }
    platform::clock().idle(kIdleMs);
    waited += kIdleMs;
  }
  line.flush();
}

// Asks the caller's terminal whether it is UTF-8 (see charset_probe.h).
// What the caller types meanwhile goes into `typed`, in order.
bool terminal_is_utf8(platform::Line& line, std::string& typed) {
  CursorReports reports;
  int waited = 0;
  write_within(line, charset_probe_bytes(), waited);
  while (reports.count() < 2 && waited < kProbeMs && !line.broken()) {
    line.flush();
    std::uint8_t buf[256];
    int n = line.read(buf, static_cast<int>(sizeof buf));
    for (int i = 0; i < n; ++i) reports.take(buf[i], typed);
    if (n > 0) continue;
    platform::clock().idle(kIdleMs);
    waited += kIdleMs;
  }
  reports.end(typed);
  // The cleanup gets a time of its own.
  waited = 0;
  if (reports.count() == 2) {
    write_within(line, charset_probe_cleanup(reports.row(0), reports.col(0)), waited);
  } else {
    write_within(line, charset_probe_cleanup_unanswered(), waited);
  }
  return reports_say_utf8(reports);
}

// The filters the line's settings ask for: telnet (KELTELNET, off / on /
// auto, default auto), then the caller's character set (KELCHARSET, cp437 /
// utf8 / auto, default cp437).
std::unique_ptr<platform::Line> filtered(std::unique_ptr<platform::Line> line, std::string& typed) {
  auto mode = platform::parse_telnet_mode(support::setting_text(support::Setting::keltelnet).c_str(), platform::TelnetMode::Auto);
  if (mode == platform::TelnetMode::Auto && line_open_state().found_telnet) mode = platform::TelnetMode::On;
  line = platform::with_telnet(std::move(line), mode);
  switch (platform::parse_charset(support::setting_text(support::Setting::kelcharset).c_str(), platform::Charset::Cp437)) {
    case platform::Charset::Cp437:
      return line;
    case platform::Charset::Utf8:
      return platform::with_utf8(std::move(line));
    case platform::Charset::Auto:
      if (line_open_state().auto_charset < 0) line_open_state().auto_charset = terminal_is_utf8(*line, typed) ? 1 : 0;
      return line_open_state().auto_charset == 1 ? platform::with_utf8(std::move(line)) : std::move(line);
  }
  return line;
}

struct OpenedLine {
  std::unique_ptr<platform::Line> line;  // nothing: `error` says why
  std::string error;
  int port = 0;             // the port number the driver keeps
  bool table_ok = false;    // `base` and `irq` came from the port table
  std::uint16_t base = 0;
  std::uint16_t irq = 0;
  std::string typed;        // what the caller typed while the character set was asked
};

// The line KELCOMM names, or the device of the port's I/O base, with its filters.
OpenedLine open_caller_line(int comm_port) {
  OpenedLine o;
  o.table_ok = resolve_port(comm_port, support::setting_text(support::Setting::combase),
                            support::setting_text(support::Setting::comirq), o.base, o.irq);
  std::string line_name = support::setting_text(support::Setting::kelcomm);
  o.port = comm_port;
  if (!line_name.empty()) {
    // KELCOMM names the caller's line outright; the port number only says
    // there is one.
    if (o.port < 1 || o.port > 8) o.port = 1;
  } else {
    if (!o.table_ok) {
      o.error = "no serial port " + std::to_string(comm_port);
      return o;
    }
    line_name = platform::device_for_base(o.base);
    if (line_name.empty()) {
      o.error = "no device for I/O base " + std::to_string(o.base);
      return o;
    }
  }
  std::unique_ptr<platform::Line> line = platform::open_line(line_name, &o.error);
  if (!line) return o;
  o.line = filtered(std::move(line), o.typed);
  return o;
}

// Everything both openings share once a line is in hand.
bool start_on(std::unique_ptr<platform::Line> line, int port) {
  SerialState& s = serial_state();
  s.line = std::move(line);
  s.comm_port = port;
  // Output of whoever had the line before may still be queued: ask first.
  s.kernel_cap = std::max(kKernelQueueCap, s.line->kernel_slack());
  s.kernel_queued = s.kernel_cap;
  // The ring is empty here (settings_from emptied it).
  s.tx.size = s.kernel_cap > kKernelQueueCap ? kFastRingSize : kRingSize;
  s.tx_high_mark = s.tx.size - (kRingSize - kTxHighMark);
  s.tx_low_mark = s.tx.size - (kRingSize - kTxLowMark);
  s.tx_chunk = std::min(s.tx_high_mark, s.kernel_cap - 256);
  platform::add_wait_fd(s.line->wait_fd());
  com_raise_dtr();
  return true;
}

void settings_from(const SerialConfig& cfg) {
  SerialState& s = serial_state();
  if (s.line) com_close();
  s.config = cfg;
  s.use_bios_serial = cfg.bios_driver;
  s.xoff_held = false;
  s.after_cr = false;
  s.modem_talk = false;
  s.xoff_char = kCtrlS;
  s.tx_busy = false;
  s.rx.reset();
  s.tx.reset();
  s.kernel_queued = 0;
  s.input_looked_ms = 0;
  s.queued_since_ms = -1;
  s.sends_unflushed = 0;
  s.tx_blocked = false;
  s.carrier_ok_at = ~0u;
  s.memory.forget();
  s.comm_port = 0;
  s.com_base = 0xFFFF;
  s.com_irq = 0xFFFF;
  s.no16550 = support::setting_on(support::Setting::no16550);
  line_open_state().last_error.clear();
}

}  // namespace

bool resolve_port(int port, std::string_view combase, std::string_view comirq,
                  std::uint16_t& base, std::uint16_t& irq) {
  static constexpr std::uint16_t kBase[9] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8, 0, 0, 0x2E8, 0x3E8};
  static constexpr std::uint16_t kIrq[9] = {0, 4, 3, 4, 3, 0, 0, 5, 5};
  base = 0;
  irq = 0;
  if (port < 1 || port > 8) return false;
  long b = digits_value(combase);
  long q = digits_value(comirq);
  if (b < 0 || q < 0) return false;
  if (b == 0) b = kBase[port];
  if (q == 0) q = kIrq[port];
  if (b == 0 || q == 0 || q > 7) return false;
  base = static_cast<std::uint16_t>(b);
  irq = static_cast<std::uint16_t>(q);
  return true;
}

bool com_terminal_is_utf8(platform::Line& line, std::string& typed) { return terminal_is_utf8(line, typed); }

bool com_line_named() { return !support::setting_text(support::Setting::kelcomm).empty(); }

bool com_open(const SerialConfig& cfg) {
  SerialState& s = serial_state();
  settings_from(cfg);
  OpenedLine opened = open_caller_line(cfg.comm_port);
  if (!opened.line) {
    line_open_state().last_error = opened.error;
    return false;
  }
  if (opened.table_ok) {
    s.com_base = opened.base;
    s.com_irq = opened.irq;
  }
  start_on(std::move(opened.line), opened.port);
  receive_early_bytes(opened.typed);
  return true;
}

bool com_open(int port_number, bool bios_driver) {
  SerialConfig cfg = serial_config();
  cfg.comm_port = port_number;
  cfg.bios_driver = bios_driver;
  return com_open(cfg);
}

bool com_reopen() {
  SerialConfig cfg = serial_state().config;
  return com_open(cfg);
}

bool com_open_line(std::unique_ptr<platform::Line> line, const SerialConfig& cfg) {
  settings_from(cfg);
  if (!line) return false;
  return start_on(std::move(line), cfg.comm_port >= 1 && cfg.comm_port <= 8 ? cfg.comm_port : 1);
}

const std::string& com_last_error() { return line_open_state().last_error; }

bool com_say_on_named_line(std::string_view text) {
  const std::string name = support::setting_text(support::Setting::kelcomm);
  if (name.empty() || serial_state().line) return false;
  std::string error;
  std::unique_ptr<platform::Line> line = platform::open_line(name, &error);
  if (!line) return false;
  int waited = 0;
  write_within(*line, text, waited);
  line->close();
  return true;
}

void line_open_saw_telnet() { line_open_state().found_telnet = true; }

void reset_line_open() { line_open_state() = LineOpenState{}; }

}  // namespace terminal
