// The serial port driver: the rings, the two back ends, the service routine
// that stands in for the UART interrupt, and the carrier and control lines.
// Choosing and opening the line is line_open.cpp.
#include "terminal/serial.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/line.h"
#include "platform/signals.h"
#include "support/dates.h"
#include "support/settings.h"
#include "terminal/input.h"
#include "terminal/serial_parts.h"

namespace terminal {

// The service routine: the caller's input into the ring, the ring to the line.
static void service(bool for_send);

namespace {

constexpr std::uint8_t kCtrlK = 0x0B;
// The most the service routine reads in one run, so a flood cannot keep it
// from returning.
constexpr int kReadBudget = 32768;
constexpr int kIdleMs = 10;      // a wait's slice while output drains
// The slice while the caller holds XOFF: only a byte of his moves the output
// then, and its arrival wakes the wait at once.
constexpr int kHeldIdleMs = 100;
constexpr int kReadIdleMs = 55;  // a tick, while waiting for a byte

// The driver's state, its settings and what the openings of its line found.
struct SerialModule {
  SerialState state;
  SerialConfig config;
  LineOpenState open;
};
SerialModule g_serial;

std::int64_t ms_since(std::int64_t start) {
  std::int64_t d = support::clock_ms() - start;
  return d < 0 ? d + 86400000LL : d;  // across midnight
}

bool line_usable() {
  SerialState& s = g_serial.state;
  return s.line && !s.line->broken();
}

// Ctrl-K from the caller: both rings and what the kernel still holds for the
// caller are thrown away, then the input layer does the rest.
void ctrl_k() {
  SerialState& s = g_serial.state;
  s.rx.reset();
  s.tx.reset();
  if (s.line) s.line->discard_output();
  s.kernel_queued = 0;
  s.kernel_full = false;
  s.memory.forget();
  caller_ctrl_k();
}

// True for the NUL or LF that completes a CR (see SerialState::after_cr).
bool rest_of_enter(std::uint8_t b) {
  SerialState& s = g_serial.state;
  bool rest = s.after_cr && !s.modem_talk && (b == 0 || b == '\n');
  s.after_cr = b == '\r';
  return rest;
}

// One received byte, as the receive interrupt took it.
void receive_byte(std::uint8_t b) {
  SerialState& s = g_serial.state;
  if (rest_of_enter(b)) return;
  if (s.xoff_held) {
    s.xoff_held = false;  // any byte resumes output and is not seen
    return;
  }
  if (b == s.xoff_char) {
    s.xoff_held = true;
  } else if (b == kCtrlK) {
    ctrl_k();
  } else if (b == kCarrierLostByte) {
    // never passed on: it is the lost-carrier key code
  } else if (!s.rx.put(b)) {
    ++s.bytes_dropped;
  }
}

void receive_step() {
  SerialState& s = g_serial.state;
  s.input_looked_ms = platform::clock().elapsed_ms();
  ++s.line_moves;
  std::uint8_t buf[4096];
  int budget = kReadBudget;
  while (budget > 0 && s.line) {
    int n = s.line->read(buf, static_cast<int>(sizeof buf));
    if (n <= 0) break;
    budget -= n;
    for (int i = 0; i < n; ++i) receive_byte(buf[i]);
    if (n < static_cast<int>(sizeof buf)) break;  // that was all there was
  }
}

// How many bytes the kernel may still take without holding more than
// kKernelQueueCap of ours, asking it only when our bound says it might not
// have room for `want`.
int kernel_room(int want) {
  SerialState& s = g_serial.state;
  int room = s.kernel_cap - s.kernel_queued;
  if (room >= std::min(want, kKernelQueueCap)) return room;
  int queued = s.line->output_queued();
  if (queued < 0) {
    s.kernel_queued = 0;  // the line cannot tell: no bound
    return kFastRingSize;
  }
  s.kernel_queued = queued;
  return queued >= s.kernel_cap ? 0 : s.kernel_cap - queued;
}

void transmit_step() {
  SerialState& s = g_serial.state;
  if (s.tx_busy || !s.line) return;
  s.tx_busy = true;
  const int before = s.tx.count;
  // What the line itself still holds of earlier output goes first.
  bool line_clear = s.line->flush();
  bool refused = !line_clear;
  if (line_clear && s.tx.count > 0 && !s.xoff_held && (s.config.ignore_cts || s.line->cts())) {
    int room = kernel_room(s.tx.count);
    while (room > 0 && s.tx.count > 0) {
      int chunk = std::min({s.tx.count, s.tx.size + 1 - s.tx.tail, room});
      int n = s.line->write(&s.tx.buf[s.tx.tail], chunk);
      if (n < chunk) refused = true;
      if (n <= 0) break;
      s.tx.tail += n;
      if (s.tx.tail > s.tx.size) s.tx.tail = 1;
      s.tx.count -= n;
      s.kernel_queued += n;
      room -= n;
      if (n < chunk) break;
    }
  }
  // An empty ring starts again at its beginning, so the next chunk goes out
  // in one write instead of two around the wrap.
  if (s.tx.count == 0) s.tx.head = s.tx.tail = 1;
  s.tx_blocked = s.tx.count > 0 || !line_clear;
  s.kernel_full = s.tx_blocked && refused;
  s.sends_unflushed = 0;
  s.queued_since_ms = -1;
  if (s.tx.count < before) ++s.line_moves;
  s.tx_busy = false;
}

// The polled back end's receive: at most one byte per poll, stored as it came
// (only the rest of an Enter is dropped).  With the ring full the byte stays
// in the line for a later poll: this back end acts on no key, so nothing
// needs it now and nothing is lost.
void bios_poll() {
  SerialState& s = g_serial.state;
  if (!s.line || s.rx.count >= s.rx.size) return;
  std::uint8_t b;
  bool got = s.line->read(&b, 1) == 1;
  // The rest of an Enter is no key: the poll's byte is the one after it.
  if (got && rest_of_enter(b)) got = s.line->read(&b, 1) == 1 && !rest_of_enter(b);
  if (got && !s.rx.put(b)) ++s.bytes_dropped;
}

// The carrier test of a wait that has just handed the ring to the line: its
// own service reads what the line has but writes nothing (the line has just
// taken what it would; asking again at once only meets a full line).
bool carrier_after_write() {
  SerialState& s = g_serial.state;
  const bool was_busy = s.tx_busy;
  s.tx_busy = true;
  const bool up = com_carrier();
  s.tx_busy = was_busy;
  return up;
}

// Waits until the transmit ring holds `mark` bytes or fewer.  Gives up when
// the carrier goes, the line breaks, nothing has left for the stall limit,
// or (when `total_ms` is not negative) that long has passed in all.
void wait_tx_down_to(int mark, int total_ms = -1) {
  SerialState& s = g_serial.state;
  std::int64_t start = support::clock_ms();
  std::int64_t since = start;
  int last = s.tx.count;
  // Nothing wakes a wait when the kernel's queue goes down: the slice starts
  // short, for a reader that is only a moment behind, and grows to kIdleMs
  // while nothing moves (kHeldIdleMs while the caller holds XOFF).
  int slice = 1;
  for (;;) {
    // As a send: a line that refuses more output is read every kInputLookMs.
    service(true);
    if ((s.tx.count <= mark && (mark > 0 || !s.tx_blocked)) || !line_usable() || !carrier_after_write()) return;
    if (total_ms >= 0 && ms_since(start) >= total_ms) return;
    if (s.tx.count < last) {
      last = s.tx.count;
      since = support::clock_ms();
      slice = 1;
    } else if (ms_since(since) >= s.config.stall_limit_ms) {
      return;
    } else {
      slice = std::min(slice * 2, s.xoff_held ? kHeldIdleMs : kIdleMs);
    }
    // No slice runs past the stall limit or the whole wait's bound.
    std::int64_t left = s.config.stall_limit_ms - ms_since(since);
    if (total_ms >= 0) left = std::min<std::int64_t>(left, total_ms - ms_since(start));
    const int wait = static_cast<int>(std::clamp<std::int64_t>(left, 1, slice));
    // A full line says when it has room again; nothing says when our own
    // bound on the kernel's queue is met.
    if (s.kernel_full) platform::clock().wait_room(s.line->room_fd(), wait);
    else platform::clock().idle(wait);
  }
}

// The polled back end's send of one byte: straight to the line, waiting (with
// the same bounds) while the line is full.
void bios_send_byte(std::uint8_t b) {
  SerialState& s = g_serial.state;
  std::int64_t since = support::clock_ms();
  while (line_usable()) {
    if (s.line->write(&b, 1) == 1) return;
    if (!com_carrier() || ms_since(since) >= s.config.stall_limit_ms) return;
    platform::clock().idle(kIdleMs);
  }
}

std::uint8_t take_received() {
  SerialState& s = g_serial.state;
  std::uint8_t b = s.rx.take();
  if (!s.use_bios_serial && s.config.strip_high_bit) b &= 0x7F;
  return b;
}

}  // namespace

void receive_early_bytes(std::string_view bytes) {
  for (char c : bytes) receive_byte(static_cast<std::uint8_t>(c));
}

bool Ring::put(std::uint8_t b) {
  if (count >= size) return false;
  buf[head] = b;
  head = head >= size ? 1 : head + 1;
  ++count;
  return true;
}

int Ring::put(const std::uint8_t* b, int n) {
  n = std::min(n, size - count);
  int done = 0;
  while (done < n) {
    int run = std::min(n - done, size + 1 - head);
    std::memcpy(&buf[head], b + done, static_cast<std::size_t>(run));
    head += run;
    if (head > size) head = 1;
    done += run;
  }
  count += n;
  return n;
}

std::uint8_t Ring::take() {
  std::uint8_t b = buf[tail];
  tail = tail >= size ? 1 : tail + 1;
  --count;
  return b;
}

SerialState& serial_state() { return g_serial.state; }
SerialConfig& serial_config() { return g_serial.config; }
LineOpenState& line_open_state() { return g_serial.open; }

void serial_reset_for_tests() {
  if (g_serial.state.line) {
    platform::remove_wait_fd(g_serial.state.line->wait_fd());
    g_serial.state.line->close();
  }
  g_serial.state = SerialState{};
  g_serial.config = SerialConfig();
  reset_line_open();
}

static void close_line(int drain_total_ms) {
  SerialState& s = g_serial.state;
  if (!s.line) return;
  if (!s.use_bios_serial) wait_tx_down_to(0, drain_total_ms);
  s.tx.reset();  // what the caller never took goes with the port
  s.memory.forget();
  if (s.line->speaks_telnet()) line_open_saw_telnet();
  platform::remove_wait_fd(s.line->wait_fd());
  s.line->close();
  s.line.reset();
  s.com_base = 0xFFFF;
  s.com_irq = 0xFFFF;
}

void com_close() { close_line(-1); }
void com_close_now(int bound_ms) { close_line(bound_ms < 0 ? 0 : bound_ms); }

void com_shorten_stalls(int ms) {
  if (ms < 0) ms = 0;
  g_serial.config.stall_limit_ms = std::min(g_serial.config.stall_limit_ms, ms);
  g_serial.state.config.stall_limit_ms = std::min(g_serial.state.config.stall_limit_ms, ms);
}

bool com_is_open() { return g_serial.state.line != nullptr; }

// The service routine.  A send (`for_send`) skips the look at the input
// while its output is going out freely and the last look is recent: a read
// that finds nothing costs as much as the write itself.
static void service(bool for_send) {
  SerialState& s = g_serial.state;
  if (!s.line || s.servicing) return;
  s.servicing = true;
  if (s.use_bios_serial) {
    bios_poll();
  } else {
    if (!for_send || (s.tx_blocked && !s.kernel_full) ||
        platform::clock().elapsed_ms() - s.input_looked_ms >= kInputLookMs)
      receive_step();
    transmit_step();
  }
  s.servicing = false;
}

// Whether a send should hand the ring to the line now: a chunk is full, the
// line is backing up (so XOFF and its release are seen at every send), or
// output has waited in the ring for kTxHoldMs with no wait to flush it.
static bool send_flushes() {
  SerialState& s = g_serial.state;
  // A line that has just refused more is not asked again at every send: the
  // high-mark wait watches for its room (and for the caller's input).
  if (!s.kernel_full && (s.tx.count >= s.tx_chunk || s.tx_blocked)) return true;
  if (++s.sends_unflushed < kSendsPerClockLook) return false;
  s.sends_unflushed = 0;
  std::int64_t now = platform::clock().elapsed_ms();
  if (s.queued_since_ms < 0) {
    s.queued_since_ms = now;
    return false;
  }
  return now - s.queued_since_ms >= kTxHoldMs;
}

void com_service() { service(false); }

void com_service_wait() {
  com_service();
  platform::clock().idle(kIdleMs);
}

void com_wait_tx_down_to(int mark) {
  if (g_serial.state.line && !g_serial.state.use_bios_serial) wait_tx_down_to(mark);
}

void com_send(std::string_view text) {
  SerialState& s = g_serial.state;
  if (!s.line) return;
  s.xoff_char = kCtrlS;
  text = s.memory.send(text, s.filtered);
  if (s.use_bios_serial) {
    for (char c : text) bios_send_byte(static_cast<std::uint8_t>(c));
    return;
  }
  while (!text.empty()) {
    std::string_view piece = text.substr(0, 255);
    text.remove_prefix(piece.size());
    if (s.tx.count > s.tx_high_mark) wait_tx_down_to(s.tx_low_mark);
    // Only a wait that gave up can leave too little room; the caller is
    // then not taking output, and the excess is dropped.
    int n = static_cast<int>(piece.size());
    int put = s.tx.put(reinterpret_cast<const std::uint8_t*>(piece.data()), n);
    if (put < n) {
      s.bytes_dropped += n - put;
      s.memory.forget();
    }
    if (send_flushes()) service(true);
  }
}

void com_flush() {
  if (g_serial.state.tx.count > 0 && !g_serial.state.use_bios_serial) service(true);
}

void com_write(std::string_view s) { com_send(s); }

void com_put(std::uint8_t b) {
  char c = static_cast<char>(b);
  com_send(std::string_view(&c, 1));
}

void com_drain() {
  SerialState& s = g_serial.state;
  if (!s.line || s.use_bios_serial) return;
  wait_tx_down_to(0);
}

int com_tx_count() { return g_serial.state.tx.count; }
int com_tx_low_mark() { return g_serial.state.tx_low_mark; }
int com_rx_count() { return g_serial.state.rx.count; }

bool com_char_ready() {
  SerialState& s = g_serial.state;
  if (!s.line) return false;
  com_service();
  return s.rx.count > 0;
}

bool com_byte_waiting() { return com_char_ready(); }

int com_get() {
  if (!com_char_ready()) return -1;
  return take_received();
}

std::uint8_t com_read() {
  SerialState& s = g_serial.state;
  if (!s.line) return 0;
  for (;;) {
    com_service();
    if (s.rx.count > 0) return take_received();
    if (!line_usable() || !com_carrier()) {
      com_release_xoff();
      return kCarrierLostByte;
    }
    platform::clock().idle(kReadIdleMs);
  }
}

bool com_carrier_unchanged() {
  const SerialState& s = g_serial.state;
  return s.line && !s.use_bios_serial && s.carrier_ok_at == s.line_moves && !platform::hangup_seen();
}

bool com_carrier() {
  // The host's own word that the caller has gone counts even under NOCD.
  if (platform::hangup_seen()) return false;
  SerialState& s = g_serial.state;
  if (!support::setting_text(support::Setting::nocd).empty()) return true;
  if (!s.line) return false;
  // A line that has just shown it is alive needs no kernel call.  Otherwise
  // input still queued is read before the line's end shows.  One service
  // either way (the polled back end takes one byte per service).
  bool fresh = s.line->alive_recently();
  service(fresh);
  if (!s.line) return false;
  bool up = (fresh && s.line->alive_recently()) || s.line->carrier();
  s.carrier_ok_at = up ? s.line_moves : ~0u;
  return up;
}

bool com_has_modem() { return g_serial.state.line && g_serial.state.line->has_modem(); }

bool com_hangup_signalled() { return platform::hangup_seen(); }

int com_screen_rows() { return g_serial.state.line ? g_serial.state.line->screen_rows() : 0; }

void com_drop_dtr() {
  if (g_serial.state.line) g_serial.state.line->set_dtr(false);
}

void com_raise_dtr() {
  if (!g_serial.state.line) return;
  g_serial.state.line->set_dtr(true);
  g_serial.state.line->set_rts(true);
}

void com_release_xoff() {
  g_serial.state.xoff_held = false;
  com_service();
}

bool com_xoff_held() { return g_serial.state.xoff_held; }

void com_set_waiting_for_key(bool waiting) {
  g_serial.state.xoff_char = waiting ? kNoXoffChar : kCtrlS;
}

void com_set_modem_talk(bool on) { g_serial.state.modem_talk = on; }


void com_flush_io() {
  g_serial.state.rx.reset();
  g_serial.state.tx.reset();
  g_serial.state.kernel_full = false;
  g_serial.state.memory.forget();
}

}  // namespace terminal
