// The serial port driver: the caller's line behind two interchangeable back
// ends.  The ring driver keeps 3000-byte receive and transmit rings, XOFF,
// Ctrl-K and the 7-bit strip in a service routine run by every port call and
// every wait; the polled ("BIOS") driver moves one byte per poll.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "terminal/line_memory.h"

namespace platform {
class Line;
}

namespace terminal {

constexpr int kRingSize = 3000;
constexpr int kTxHighMark = 2700;     // com_send waits when more than this is queued
constexpr int kTxLowMark = 2400;      // ... until the queue is down to this
// A line whose kernel may hold far more than a UART's FIFO (Line::kernel_slack:
// a pseudo-terminal, standard I/O, a socket; none has modem lines, and its
// reader is a program taking output at memory speed) gets a transmit ring
// this large, its marks as far below its end as the serial port's, so that a
// long display goes out in writes of about 16 KB instead of 2.4 KB.  A serial
// port keeps the 3000-byte ring and its pacing.
constexpr int kFastRingSize = 16384;
constexpr std::uint8_t kCtrlS = 0x13;
// While the door waits for a key no byte holds output: Ctrl-S is then a key,
// and every byte the caller types reaches the ring.
constexpr int kNoXoffChar = -1;
constexpr std::uint8_t kCarrierLostByte = 0xE3;
// Bytes we let the kernel hold for a serial terminal: roughly a UART FIFO's
// worth of slack, so XOFF and Ctrl-K act on what is still in our ring.  A
// line may allow more (Line::kernel_slack: a pseudo-terminal does).
constexpr int kKernelQueueCap = 2048;
// Output collects in the transmit ring and goes to the line in one write once
// this much is queued, and whenever the door waits, reads or hands the line
// over (every port call but a send, and the clock's waits, flush the ring).
// A chunk plus the largest send still fits what the kernel may hold, so a
// line that keeps up takes each chunk in one write.
constexpr int kTxChunk = kKernelQueueCap - 256;
// Output queued without a wait goes out at the latest at the first send this
// long after it was queued (sends look at the clock every kSendsPerClockLook).
constexpr int kTxHoldMs = 50;
constexpr int kSendsPerClockLook = 16;
// While output goes out freely, a write looks at the caller's input (XOFF,
// Ctrl-K) when this long has passed since the last look; held output looks
// at every send, and every other port call looks each time.
constexpr int kInputLookMs = 20;

// What the driver needs from the host configuration and the door record; the
// session fills it before com_open.
struct SerialConfig {
  int comm_port = 0;            // 1..8, 0 = no serial port
  bool bios_driver = true;      // the polled back end
  bool ignore_cts = false;      // transmit without looking at CTS
  bool strip_high_bit = false;  // 7-bit line: clear bit 7 of received bytes (ring driver)
  // A drain or high-mark wait that sees no byte leave for this long gives up
  // (the bytes stay queued), so a caller holding XOFF cannot hang the door.
  int stall_limit_ms = 300000;
};

// A ring of `size` bytes (3000, or kFastRingSize for a fast line's output)
// indexed 1..size; an index at size wraps to 1.
struct Ring {
  std::uint8_t buf[kFastRingSize + 1] = {};   // buf[0] unused
  int size = kRingSize;
  int head = 1;                          // next write
  int tail = 1;                          // next read
  int count = 0;

  void reset() { head = 1; tail = 1; count = 0; }
  bool put(std::uint8_t b);              // false (byte dropped) when full
  int put(const std::uint8_t* b, int n); // as many as fit; returns how many
  std::uint8_t take();                   // only when count > 0
};

// The driver's one state.
struct SerialState {
  SerialConfig config;
  int comm_port = 0;                     // the port in use; 0 = none
  std::uint16_t com_base = 0xFFFF;       // 0xFFFF while closed
  std::uint16_t com_irq = 0xFFFF;
  // NO16550=ON: leave the UART's FIFO setting alone.  Linux owns the FIFO of
  // a tty, so the driver never touches it either way; kept for reports.
  bool no16550 = false;
  bool use_bios_serial = true;
  int xoff_char = kCtrlS;                // kNoXoffChar while waiting for a key
  bool xoff_held = false;
  // The last byte the line gave was CR: a NUL or LF right after it is the
  // rest of the same Enter (telnet's CR NUL, a terminal's CR LF, or a relay
  // that passes either on), dropped so that one key is one CR.
  bool after_cr = false;
  bool modem_talk = false;               // the line's bytes are a modem's replies: kept whole
  bool tx_busy = false;                  // the transmit step is running
  bool servicing = false;                // the service routine is running
  Ring rx, tx;
  // At most what the kernel still holds of our output: what it held when we
  // last asked plus what we wrote since (it only ever sends bytes away), so
  // the queue is asked about only when this says it might be full.
  int kernel_queued = 0;
  int kernel_cap = kKernelQueueCap;      // what the line lets the kernel hold
  std::int64_t input_looked_ms = 0;      // when the line was last read (elapsed_ms)
  std::int64_t queued_since_ms = -1;     // when the ring last went from empty to not; -1 unknown
  int sends_unflushed = 0;               // sends since the ring last went to the line
  bool tx_blocked = false;               // the last transmit step left bytes in the ring
  bool kernel_full = false;              // ... because the line took less than it was given
  // A send hands the ring to the line once this much is queued: kTxChunk, or
  // for a line whose kernel may hold more (a pseudo-terminal) up to the
  // high mark, so each write is as large as the ring allows.
  int tx_chunk = kTxChunk;
  // The marks of the transmit ring (kTxHighMark and kTxLowMark for the
  // 3000-byte ring, the same distance below the end of a larger one).
  int tx_high_mark = kTxHighMark;
  int tx_low_mark = kTxLowMark;
  // Counts the line's moves (writes, reads); while it stands where the last
  // passing carrier test left it, the test after a line of output is skipped,
  // so that test costs one look per write.
  std::uint32_t line_moves = 0;
  std::uint32_t carrier_ok_at = ~0u;
  std::unique_ptr<platform::Line> line;
  std::int64_t bytes_dropped = 0;        // receive ring full
  // The caller's colour and cursor as last sent: a send leaves out a colour
  // sequence or a cursor move that would change nothing, and shortens a move
  // it can.  Forgotten whenever queued output is thrown away or the line
  // changes hands.
  LineMemory memory;
  std::string filtered;
};
SerialState& serial_state();
// Closes any open line and starts from a fresh state (tests).
void serial_reset_for_tests();

// The settings com_open(int, bool) uses for everything but the port and the
// back end.
SerialConfig& serial_config();

// Opens the caller's line: KELCOMM ("stdio", "fd:N", a device path) when set,
// else the device of port n's I/O base (COMBASE/COMIRQ or the port table).
// Returns true when a port is open; false leaves comm_port 0 (no port).
bool com_open(const SerialConfig& cfg);
bool com_open(int port_number, bool bios_driver);
// KELCOMM names a line: the host has handed the door the caller's line.
bool com_line_named();
// Before the line is open (a failure at start-up): opens the line KELCOMM
// names, writes `text` with a bound of half a second on a full line, and
// gives the line back.  False when no line is named or it cannot be opened.
bool com_say_on_named_line(std::string_view text);
// Opens on a line the caller made (tests, or a session that opened it itself).
bool com_open_line(std::unique_ptr<platform::Line> line, const SerialConfig& cfg);
// Why the last com_open found no port (empty after a successful open).
const std::string& com_last_error();
// Opens again with the settings of the last com_open (after an external
// program ran with the port handed over).
bool com_reopen();
// Drains, then gives the line back exactly as found.
void com_close();
// The same with the drain cut short after `bound_ms` in all (whatever is then
// still in the ring is dropped), for the fatal road: a caller holding XOFF
// with the carrier up cannot keep the door from ending.
constexpr int kCloseNowMs = 2000;
void com_close_now(int bound_ms = kCloseNowMs);
// The fatal road's stall limit: from then on a wait for output to leave gives
// up after this long without a byte going (the new-line wait included), so
// the last lines to a caller holding XOFF cannot keep the door for minutes.
constexpr int kFatalStallMs = 1000;
void com_shorten_stalls(int ms = kFatalStallMs);
bool com_is_open();

// Output.  A colour sequence equal to the one sent last, with nothing between
// that could have changed the colour, is left out, and so is a cursor move to
// where the cursor already stands; a move the line memory can make shorter
// goes as the shorter one (see line_memory.h).
void com_send(std::string_view s);    // queues a string (at most 255 bytes at a time)
void com_write(std::string_view s);   // any length, in slices through com_send
void com_put(std::uint8_t b);
void com_drain();                     // waits until the transmit ring is empty (bounded)
void com_flush();                     // hands what the ring holds to the line now; never waits
int com_tx_count();
// new_line waits while more than this is queued (kTxLowMark on a serial port).
int com_tx_low_mark();

// Input.
bool com_char_ready();                // a byte is in the receive ring
bool com_byte_waiting();              // the same
int com_get();                        // the next byte, or -1 when none; never waits
std::uint8_t com_read();              // waits for a byte; 0xE3 when the carrier goes
int com_rx_count();

// Asks the terminal on `line` whether it is UTF-8 (KELCHARSET=auto does it
// once at open); what the caller types meanwhile is appended to `typed`.
bool com_terminal_is_utf8(platform::Line& line, std::string& typed);

// The caller's screen rows when the line has said them (telnet's window
// size), else 0.
int com_screen_rows();

// Modem lines.  NOCD (any non-empty value) reports the carrier always present.
bool com_carrier();
// True while the ring driver's line has neither been written nor read since
// a carrier test passed: the test after every line of output can skip.
bool com_carrier_unchanged();
// The open line has a modem behind modem control lines (see platform::Line).
bool com_has_modem();
// The host said the caller hung up (SIGHUP or SIGTERM): no carrier from then on.
bool com_hangup_signalled();
void com_drop_dtr();
void com_raise_dtr();                 // DTR and RTS high

// XOFF and Ctrl-K.
void com_release_xoff();
bool com_xoff_held();
// While the door waits for a key the caller's XOFF is not recognised: 0xFF
// becomes the hold character instead of Ctrl-S.  com_send puts Ctrl-S back.
void com_set_waiting_for_key(bool waiting);
// The door talks to the modem (the off-hook sequence): its replies' line
// ends are kept as they come instead of being read as one Enter.
void com_set_modem_talk(bool on);
// A Ctrl-K from the caller empties both rings and then hands the rest of
// flush_io to the input layer (caller_ctrl_k, input.h).
void com_flush_io();                  // both rings, back to head = tail = 1

// Runs the service routine once: moves bytes between the line and the rings.
// Every port call runs it; waits elsewhere may call it too.
void com_service();
// One slice of a wait on the port: the service routine, then the idle wait
// (which wakes early on input).
void com_service_wait();
// Waits until `mark` bytes or fewer are queued for the caller; ends early when
// the carrier goes or nothing has left for the stall limit.
void com_wait_tx_down_to(int mark);

// Port settings.  The table of I/O bases and IRQs for ports 1..8, with the
// COMBASE / COMIRQ values (only their digits count) taking precedence.
// Returns false (no port) for a port outside 1..8, a base or IRQ of 0, or an
// IRQ above 7.
bool resolve_port(int port, std::string_view combase, std::string_view comirq,
                  std::uint16_t& base, std::uint16_t& irq);

}  // namespace terminal
