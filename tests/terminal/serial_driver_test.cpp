// The serial driver on an in-memory line with a fake clock: rings, XOFF,
// Ctrl-K, the transmit marks, the 7-bit strip, bounded waits, both back ends.
#include "terminal/serial.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/line.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "testlib/door_state.h"
#include "testlib/fake_clock.h"
#include "testlib/fake_line.h"
#include "testlib/settings.h"

using namespace terminal;

namespace {

// The input layer's part of a Ctrl-K (the rest of flush_io) was done.
bool input_flushed() { return input_state().line_flushed; }

class SerialDriver : public ::testing::Test {
 protected:
  testlib::FakeClock clock;
  testlib::FakeLine* line = nullptr;

  void SetUp() override {
    for (const char* v : {"NOCD", "KELCOMM", "COMBASE", "COMIRQ", "NO16550"}) testlib::unset_setting(v);
    testlib::fresh_door_state(clock);
  }
  void TearDown() override {
    serial_reset_for_tests();
    platform::set_clock(nullptr);
    testlib::unset_setting("NOCD");
  }
  void open(SerialConfig cfg = ring_config(), int slack = 2048) {
    auto l = std::make_unique<testlib::FakeLine>();
    l->slack = slack;
    line = l.get();
    ASSERT_TRUE(com_open_line(std::move(l), cfg));
  }
  static SerialConfig ring_config() {
    SerialConfig c;
    c.comm_port = 1;
    c.bios_driver = false;
    return c;
  }
  std::string received() {
    std::string s;
    for (int b; (b = com_get()) >= 0;) s += static_cast<char>(b);
    return s;
  }
};

TEST(SerialRing, ManyBytesAtOnceWrapAndStopWhenFull) {
  Ring r;
  for (int i = 0; i < kRingSize - 5; ++i) r.put(0);
  for (int i = 0; i < kRingSize - 5; ++i) r.take();
  const std::uint8_t ten[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(r.put(ten, 10), 10);
  EXPECT_EQ(r.head, 6);  // 2996..3000, then 1..5
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(r.take(), i);
  std::string big(kRingSize + 7, 'b');
  EXPECT_EQ(r.put(reinterpret_cast<const std::uint8_t*>(big.data()), static_cast<int>(big.size())), kRingSize);
  EXPECT_EQ(r.count, kRingSize);
}

TEST(SerialRing, IndexesOneToThreeThousandAndDropsWhenFull) {
  Ring r;
  for (int i = 0; i < kRingSize; ++i) ASSERT_TRUE(r.put(static_cast<std::uint8_t>(i)));
  EXPECT_EQ(r.head, 1);  // 3000 wrapped to 1
  EXPECT_EQ(r.count, kRingSize);
  EXPECT_FALSE(r.put(0xAA));
  EXPECT_EQ(r.take(), 0);
  EXPECT_EQ(r.tail, 2);
  EXPECT_TRUE(r.put(0xBB));
  EXPECT_EQ(r.head, 2);
  EXPECT_EQ(r.buf[1], 0xBB);
  EXPECT_EQ(r.count, kRingSize);
}

struct ReceiveCase {
  const char* name;
  bool waiting_for_key;
  std::string incoming;
  std::string keys;     // what reaches the receive ring
  bool held;            // output held afterwards
};

TEST_F(SerialDriver, ReceiveRules) {
  const ReceiveCase cases[] = {
      {"ctrl-s holds output", false, "\x13", "", true},
      {"the next byte of any value resumes, unseen", false, std::string("\x13\x0B", 2), "", false},
      {"e3 is never a key", false, "a\xE3" "b", "ab", false},
      {"nul is a key", false, std::string("\0", 1), std::string("\0", 1), false},
      {"ff is a key while output runs", false, "\xFF", "\xFF", false},
      {"ff is a byte like any other while waiting", true, "\xFF", "\xFF", false},
      {"ctrl-s is a key while waiting", true, "\x13", "\x13", false},
      {"nothing after ff is lost while waiting", true, "\xFFz", "\xFFz", false},
      // One Enter, whatever the line sends for it.
      {"cr nul is one cr", true, std::string("a\r\0b", 4), "a\rb", false},
      {"cr lf is one cr", true, "a\r\nb", "a\rb", false},
      {"cr cr lf is two", true, "\r\r\n", "\r\r", false},
      {"a nul elsewhere is a doorway key", true, std::string("\0H\r\0\0H", 6), std::string("\0H\r\0H", 5), false},
      {"a lone lf is ctrl-j", true, "a\nb\n\n", "a\nb\n\n", false},
      {"the enter that resumes output still folds", false, std::string("\x13\r\0x", 4), "x", false},
  };
  for (const ReceiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    serial_reset_for_tests();
    open();
    com_set_waiting_for_key(c.waiting_for_key);
    line->incoming = c.incoming;
    EXPECT_EQ(received(), c.keys);
    EXPECT_EQ(com_xoff_held(), c.held);
  }
}

TEST_F(SerialDriver, XoffStopsOutputAndTheNextByteRestartsIt) {
  open();
  com_send("one ");
  com_flush();
  EXPECT_EQ(line->sent, "one ");
  line->incoming = "\x13";
  com_service();
  com_send("two");
  com_flush();
  EXPECT_EQ(line->sent, "one ");
  EXPECT_EQ(com_tx_count(), 3);
  line->incoming = "q";
  com_service();
  EXPECT_EQ(line->sent, "one two");
  EXPECT_EQ(com_get(), -1);  // the resuming byte is not input
}

TEST_F(SerialDriver, SendingPutsCtrlSBackAsTheHoldCharacter) {
  open();
  com_set_waiting_for_key(true);
  com_send("prompt");
  line->incoming = "\x13";
  com_service();
  EXPECT_TRUE(com_xoff_held());
}

TEST_F(SerialDriver, CtrlKEmptiesBothRingsAndFlushesTheInput) {
  open();
  set_typeahead("ab");
  line->cts_on = false;  // output piles up in the ring
  com_send("a long listing");
  line->incoming = "xy";
  com_service();
  ASSERT_EQ(com_rx_count(), 2);
  line->incoming = std::string("\x0B" "cd");
  com_service();
  EXPECT_TRUE(input_flushed());
  EXPECT_EQ(input_state().typeahead.view(), "");
  EXPECT_EQ(more_state().line_count, kLinesAborted);
  EXPECT_EQ(com_tx_count(), 0);
  EXPECT_EQ(serial_state().tx.head, 1);
  EXPECT_EQ(received(), "cd");  // bytes after the Ctrl-K are kept
  line->cts_on = true;
  com_service();
  EXPECT_EQ(line->sent, "");
}

TEST_F(SerialDriver, CtrlKStormNeverReachesTheRing) {
  open();
  line->incoming = std::string(5000, '\x0B') + "k";
  EXPECT_EQ(received(), "k");
  EXPECT_TRUE(input_flushed());
}

TEST_F(SerialDriver, CtsLowHoldsOutputUnlessIgnored) {
  open();
  line->cts_on = false;
  com_send("abc");
  com_flush();
  EXPECT_EQ(line->sent, "");
  serial_reset_for_tests();
  SerialConfig c = ring_config();
  c.ignore_cts = true;
  open(c);
  line->cts_on = false;
  com_send("abc");
  com_flush();
  EXPECT_EQ(line->sent, "abc");
}

TEST_F(SerialDriver, SendWaitsAboveTheHighMarkDownToTheLowMark) {
  open();
  line->write_room = 0;
  com_send(std::string(255, 'a'));
  for (int i = 0; i < 9; ++i) com_send(std::string(245, 'b'));  // 2460
  com_send(std::string(240, 'c'));                               // 2700: not above the mark
  com_send(std::string(255, 'd'));                               // 2955, no wait
  ASSERT_EQ(com_tx_count(), 2955);
  EXPECT_EQ(clock.idled_ms(), 0);
  int most = 0;
  clock.on_idle = [&](int) {
    line->write_room = 100;
    most = std::max(most, com_tx_count());
  };
  com_send(std::string(10, 'e'));
  // 2955 went down in steps of 100 to 2355, then the 10 bytes went on.
  EXPECT_EQ(com_tx_count(), 2365);
  EXPECT_EQ(line->sent.size(), 600u);
  EXPECT_LE(most, kRingSize);
}

TEST_F(SerialDriver, WaitsEndWithoutCarrierOrWhenStalled) {
  struct Case {
    const char* name;
    bool nocd;
    void (*on_idle)(testlib::FakeLine&, int idles);
    std::int64_t max_idle_ms;
    bool fatal = false;   // on the fatal road: the short stall limit
  };
  const Case cases[] = {
      {"caller hangs up while holding xoff", false,
       [](testlib::FakeLine& l, int n) { if (n == 3) l.carrier_on = false; }, 100},
      {"line breaks", true, [](testlib::FakeLine& l, int n) { if (n == 3) l.broken_on = true; }, 100},
      {"xoff held with the carrier up", true, [](testlib::FakeLine&, int) {}, 310000},
      {"xoff held on the fatal road", true, [](testlib::FakeLine&, int) {}, kFatalStallMs + 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serial_reset_for_tests();
    if (c.nocd) testlib::set_setting("NOCD", "1"); else testlib::unset_setting("NOCD");
    open();
    if (c.fatal) {
      com_shorten_stalls();
      EXPECT_EQ(serial_config().stall_limit_ms, kFatalStallMs);  // the new-line wait's limit too
    }
    line->incoming = "\x13";
    com_service();
    com_send(std::string(2800, 'x'));
    int idles = 0;
    std::int64_t before = clock.idled_ms();
    clock.on_idle = [&](int) { c.on_idle(*line, ++idles); };
    com_drain();
    EXPECT_EQ(com_tx_count(), 2800);  // nothing thrown away by the wait
    com_send(std::string(255, 'y'));  // the high-mark wait ends too
    EXPECT_LE(com_tx_count(), kRingSize);
    EXPECT_GE(com_tx_count(), 2800);
    EXPECT_LE(clock.idled_ms() - before, c.max_idle_ms * 2);
    clock.on_idle = nullptr;
  }
}

TEST_F(SerialDriver, FloodWithoutReadingKeepsTheRingWhole) {
  open();
  std::string flood(100 * 1024, 'z');
  flood[50000] = '\x0B';
  line->incoming = flood;
  while (!line->incoming.empty()) com_service();
  EXPECT_EQ(com_rx_count(), kRingSize);
  EXPECT_TRUE(input_flushed());
  EXPECT_EQ(serial_state().bytes_dropped, static_cast<std::int64_t>(flood.size() - 1 - 2 * kRingSize));
  EXPECT_EQ(received(), std::string(kRingSize, 'z'));
}

TEST_F(SerialDriver, SevenBitLineStripsReceivedBytesOnTheRingDriverOnly) {
  SerialConfig c = ring_config();
  c.strip_high_bit = true;
  open(c);
  line->incoming = "\xC1\x93";
  EXPECT_EQ(received(), "A\x13");  // 0x93 is not Ctrl-S before the strip
  EXPECT_FALSE(com_xoff_held());
  serial_reset_for_tests();
  c.bios_driver = true;
  open(c);
  line->incoming = "\xC1";
  EXPECT_EQ(received(), "\xC1");
}

TEST_F(SerialDriver, ReadWaitsForAByteAndAnswersE3WhenTheCarrierGoes) {
  open();
  int idles = 0;
  clock.on_idle = [&](int) { if (++idles == 4) line->incoming = "k"; };
  EXPECT_EQ(com_read(), 'k');
  EXPECT_EQ(idles, 4);

  line->incoming = "\x13";
  com_service();
  ASSERT_TRUE(com_xoff_held());
  clock.on_idle = [&](int) { line->carrier_on = false; };
  EXPECT_EQ(com_read(), kCarrierLostByte);
  EXPECT_FALSE(com_xoff_held());
}

TEST_F(SerialDriver, CarrierFollowsTheLineAndNocd) {
  EXPECT_FALSE(com_carrier());  // no port
  testlib::set_setting("NOCD", "yes");
  EXPECT_TRUE(com_carrier());
  testlib::unset_setting("NOCD");
  open();
  EXPECT_TRUE(com_carrier());
  line->carrier_on = false;
  EXPECT_FALSE(com_carrier());
  testlib::set_setting("NOCD", "yes");
  EXPECT_TRUE(com_carrier());  // read at every test
  testlib::set_setting("NOCD", "");
  EXPECT_FALSE(com_carrier());
}

TEST_F(SerialDriver, DtrDropAndRaise) {
  open();
  EXPECT_TRUE(line->dtr_on);
  line->rts_on = false;
  com_drop_dtr();
  EXPECT_FALSE(line->dtr_on);
  com_raise_dtr();
  EXPECT_TRUE(line->dtr_on);
  EXPECT_TRUE(line->rts_on);
}

TEST_F(SerialDriver, BiosDriverMovesOneBytePerPollAndKeepsEveryByte) {
  SerialConfig c = ring_config();
  c.bios_driver = true;
  open(c);
  line->incoming = std::string("\x13\x0B\xE3", 3);
  EXPECT_TRUE(com_char_ready());
  EXPECT_EQ(com_rx_count(), 1);
  EXPECT_EQ(received(), std::string("\x13\x0B\xE3", 3));
  EXPECT_FALSE(input_flushed());
  line->incoming = std::string("\r\0y\r\nz", 6);  // an Enter's rest comes a poll later
  EXPECT_EQ(received(), "\ry\rz");
  EXPECT_FALSE(com_xoff_held());
  com_send("out");
  EXPECT_EQ(line->sent, "out");
  EXPECT_EQ(com_tx_count(), 0);
}

TEST_F(SerialDriver, CloseDrainsAndGivesTheLineBackOnce) {
  // The driver destroys the line on close, so it reports to the test here.
  struct Probe {
    std::string sent;
    int closes = 0;
  } probe;
  struct ProbeLine : testlib::FakeLine {
    Probe* p;
    explicit ProbeLine(Probe* pr) : p(pr) {}
    void close() override {
      ++p->closes;
      p->sent = sent;
    }
  };
  auto l = std::make_unique<ProbeLine>(&probe);
  line = l.get();
  ASSERT_TRUE(com_open_line(std::move(l), ring_config()));
  line->write_room = 0;
  com_send("bye");
  clock.on_idle = [&](int) { line->write_room = -1; };
  com_close();
  EXPECT_EQ(probe.sent, "bye");
  EXPECT_EQ(probe.closes, 1);
  EXPECT_FALSE(com_is_open());
  EXPECT_EQ(serial_state().com_base, 0xFFFF);
  com_close();  // a second close does nothing
  com_send("x");
  EXPECT_EQ(com_get(), -1);
  EXPECT_EQ(com_read(), 0);
}

TEST(SerialPorts, TableAndEnvironment) {
  struct Case {
    int port;
    const char* combase;
    const char* comirq;
    bool ok;
    std::uint16_t base, irq;
  };
  const Case cases[] = {
      {1, "", "", true, 0x3F8, 4},   {2, "", "", true, 0x2F8, 3},
      {3, "", "", true, 0x3E8, 4},   {4, "", "", true, 0x2E8, 3},
      {7, "", "", true, 0x2E8, 5},   {8, "", "", true, 0x3E8, 5},
      {5, "", "", false, 0, 0},      {6, "", "", false, 0, 0},
      {5, "1016", "4", true, 0x3F8, 4},
      {2, "1016", "0", true, 0x3F8, 3},   // 0 means the table
      {1, "3F8", "", true, 38, 4},        // only the digits count
      {1, "", "9", false, 0, 0},          // no IRQ above 7
      {0, "1016", "4", false, 0, 0},      {9, "", "", false, 0, 0},
      {-1, "", "", false, 0, 0},          {1, "99999999", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "port " << c.port << " base " << c.combase << " irq " << c.comirq);
    std::uint16_t base = 1, irq = 1;
    EXPECT_EQ(resolve_port(c.port, c.combase, c.comirq, base, irq), c.ok);
    if (c.ok) {
      EXPECT_EQ(base, c.base);
      EXPECT_EQ(irq, c.irq);
    }
  }
}

TEST_F(SerialDriver, NoPortLeavesEverythingQuiet) {
  SerialConfig c = ring_config();
  c.comm_port = 5;
  EXPECT_FALSE(com_open(c));
  EXPECT_FALSE(com_last_error().empty());
  testlib::set_setting("COMBASE", "38");  // a base with no device behind it
  c.comm_port = 1;
  EXPECT_FALSE(com_open(c));
  testlib::unset_setting("COMBASE");
  EXPECT_FALSE(com_is_open());
  EXPECT_FALSE(com_char_ready());
  EXPECT_FALSE(com_carrier());
  com_send("nowhere");
  com_drain();
  EXPECT_EQ(com_tx_count(), 0);
}

}  // namespace

namespace {

// A line with a kernel queue below it: what was written stays queued until
// the test lets it go, and the driver may ask how much is queued.
struct QueuedLine : testlib::FakeLine {
  std::size_t gone = 0;   // bytes of `sent` the "kernel" has sent on
  int asked = 0;
  std::size_t most_queued = 0;
  int output_queued() override {
    ++asked;
    return static_cast<int>(sent.size() - gone);
  }
  int write(const std::uint8_t* buf, int n) override {
    int k = FakeLine::write(buf, n);
    most_queued = std::max(most_queued, sent.size() - gone);
    return k;
  }
};

TEST_F(SerialDriver, KernelQueueStaysBoundedAndIsAskedOnlyWhenItMayBeFull) {
  auto l = std::make_unique<QueuedLine>();
  QueuedLine* q = l.get();
  ASSERT_TRUE(com_open_line(std::move(l), ring_config()));
  const std::string text(80, 't');
  // A caller taking everything at once: the queue empties between sends.
  for (int i = 0; i < 1000; ++i) {
    com_send(text);
    q->gone = q->sent.size();
  }
  com_flush();
  EXPECT_EQ(q->sent.size(), 80000u);
  EXPECT_LE(q->asked, 1000 * 80 / kTxChunk + 2);  // one look per chunk written
  // A slow caller: never more than the cap below us, the rest in our ring.
  q->gone = q->sent.size();
  for (int i = 0; i < 40; ++i) {
    com_send(text);
    q->gone += 10;
  }
  EXPECT_LE(q->most_queued, static_cast<std::size_t>(kKernelQueueCap));
  EXPECT_EQ(q->sent.size() + static_cast<std::size_t>(com_tx_count()), 80000u + 40 * 80);
  EXPECT_GT(com_tx_count(), 0);
}

TEST_F(SerialDriver, InputArrivingDuringFreeOutputActsWithinTheLookInterval) {
  struct Case {
    const char* name;
    std::string typed;
    bool held;
    bool flushed;
  };
  const Case cases[] = {
      {"xoff holds the rest", "\x13", true, false},
      {"ctrl-k cancels", "\x0B", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serial_reset_for_tests();
    input_state().line_flushed = false;
    open();
    const std::string text(80, 'o');
    // A fast display: a line every millisecond.
    auto send_line = [&] {
      com_send(text);
      clock.advance_ms(1);
    };
    for (int i = 0; i < 70; ++i) send_line();
    line->incoming = c.typed;
    std::int64_t typed_at = clock.elapsed_ms();
    for (int i = 0; i < 200 && !line->incoming.empty(); ++i) send_line();
    EXPECT_TRUE(line->incoming.empty());
    // Looked at by the first write after the look interval: at most the
    // interval and one chunk's worth of lines.
    EXPECT_LE(clock.elapsed_ms() - typed_at, kInputLookMs + kTxChunk / 80 + 1);
    EXPECT_EQ(com_xoff_held(), c.held);
    EXPECT_EQ(input_flushed(), c.flushed);
    if (c.held) {
      std::size_t after = line->sent.size();
      send_line();
      com_flush();
      EXPECT_EQ(line->sent.size(), after);
    }
  }
}

TEST_F(SerialDriver, OutputGoesOutInChunksAndAtEveryWaitOrRead) {
  // A serial port's chunk keeps the kernel's share small; a pseudo-terminal,
  // whose kernel may hold more, has a larger ring and takes chunks up to its
  // high mark, each in one write (an emptied ring starts again at its
  // beginning).
  const int fast_high_mark = kFastRingSize - (kRingSize - kTxHighMark);
  for (auto [slack, chunk] : {std::pair{2048, kTxChunk}, std::pair{16384, fast_high_mark}}) {
    serial_reset_for_tests();
    open(ring_config(), slack);
    const std::string text(80, 'c');
    for (int i = 0; i < 1000; ++i) com_send(text);
    EXPECT_LE(line->writes, 80000 / chunk + 1) << slack;
    EXPECT_GE(line->writes, 80000 / (chunk + 80)) << slack;
    // A serial port keeps the 3000-byte ring and new_line's wait above 2400.
    EXPECT_EQ(serial_state().tx.size, slack > kKernelQueueCap ? kFastRingSize : kRingSize) << slack;
    EXPECT_EQ(com_tx_low_mark(), slack > kKernelQueueCap ? kFastRingSize - (kRingSize - kTxLowMark) : kTxLowMark);
  }
  serial_reset_for_tests();
  open();
  // What is left goes at the next wait, read or flush, whichever comes first.
  com_send("tail");
  EXPECT_GT(com_tx_count(), 0);
  clock.idle(1);
  EXPECT_EQ(com_tx_count(), 0);
  com_send("read");
  com_get();
  EXPECT_EQ(com_tx_count(), 0);
  EXPECT_EQ(line->sent.size(), 8u);
  // Work on files that may block flushes it too.
  com_send("file");
  int err = 0;
  EXPECT_LT(platform::fs_open("/nonexistent/vardelo", 0, err), 0);
  EXPECT_EQ(com_tx_count(), 0);
  // Without any wait, queued output still leaves within the hold time.
  com_send("x");
  for (int i = 0; i < 100 && com_tx_count() > 0; ++i) {
    clock.advance_ms(5);
    com_send("x");
  }
  EXPECT_EQ(com_tx_count(), 0);
  EXPECT_LE(clock.elapsed_ms(), 2 * kTxHoldMs + kSendsPerClockLook * 5);
}

TEST_F(SerialDriver, AFullLineIsAskedAgainAtTheHighMarkNotAtEverySend) {
  open();
  line->write_room = 0;  // the kernel's queue is full
  com_send(std::string(kTxChunk, 'a'));
  const int refused = line->writes;
  EXPECT_GE(refused, 1);
  for (int i = 0; i < 3; ++i) com_send(std::string(250, 'b'));  // 2542: below the high mark
  EXPECT_EQ(line->writes, refused);
  // Above the mark the send waits, and the line takes the ring once it has room.
  clock.on_idle = [&](int) { line->write_room = 4000; };
  com_send(std::string(200, 'c'));
  EXPECT_EQ(line->writes, refused);
  com_send("d");
  EXPECT_LE(com_tx_count(), kTxLowMark);
  EXPECT_EQ(line->sent.size() + static_cast<std::size_t>(com_tx_count()), static_cast<std::size_t>(kTxChunk + 951));
}

// A wait for a full line asks it once a turn: the carrier test in the turn
// reads the line but does not write to it again.
TEST_F(SerialDriver, AWaitOnAFullLineWritesOnceATurn) {
  open();
  line->write_room = 0;
  int turns = 0;
  clock.on_idle = [&](int) {
    if (++turns == 5) line->write_room = 100000;
  };
  const int before = line->writes;
  com_send(std::string(kTxHighMark, 'a'));
  com_send(std::string(100, 'b'));
  com_send("c");                      // above the high mark: waits
  EXPECT_EQ(turns, 5);
  // One write a turn, and one by this clock's idle, which flushes as the
  // real clock's does before it sleeps; the carrier test adds none.
  EXPECT_LE(line->writes - before, 2 * turns + 3);
  EXPECT_LE(com_tx_count(), kTxLowMark);
}

TEST_F(SerialDriver, HeldOutputLooksAtInputOnEverySend) {
  open();
  line->incoming = "\x13";
  com_service();
  com_send("a");
  com_flush();  // held: from now on every send looks at the input
  line->incoming = "r";  // the byte that releases XOFF
  com_send("b");
  EXPECT_FALSE(com_xoff_held());
  EXPECT_EQ(line->sent, "ab");
}

TEST_F(SerialDriver, CloseNowBoundsTheDrainAndStillGivesTheLineBack) {
  struct Probe {
    int closes = 0;
  } probe;
  struct ProbeLine : testlib::FakeLine {
    Probe* p;
    explicit ProbeLine(Probe* pr) : p(pr) {}
    void close() override { ++p->closes; }
  };
  testlib::set_setting("NOCD", "1");  // the carrier stays up: only the bound ends the drain
  auto l = std::make_unique<ProbeLine>(&probe);
  line = l.get();
  ASSERT_TRUE(com_open_line(std::move(l), ring_config()));
  line->incoming = "\x13";
  com_service();
  com_send("fatal error text");
  std::int64_t before = clock.idled_ms();
  com_close_now();
  EXPECT_GE(clock.idled_ms() - before, kCloseNowMs - 20);
  EXPECT_LE(clock.idled_ms() - before, kCloseNowMs + 20);
  EXPECT_EQ(probe.closes, 1);
  EXPECT_FALSE(com_is_open());
  EXPECT_EQ(com_tx_count(), 0);
}

}  // namespace

namespace {

TEST_F(SerialDriver, BiosDriverLeavesBytesInTheLineWhileTheRingIsFull) {
  SerialConfig c = ring_config();
  c.bios_driver = true;
  open(c);
  line->incoming = std::string(kRingSize + 5, 'k');
  for (int i = 0; i < kRingSize + 5; ++i) com_service();
  EXPECT_EQ(com_rx_count(), kRingSize);
  EXPECT_EQ(line->incoming.size(), 5u);
  EXPECT_EQ(serial_state().bytes_dropped, 0);
}

}  // namespace

namespace {

// The terminal's answers to the character-set probe, as the caller sends them
// (given once the probe has gone out), and what the door makes of them.
TEST(CharsetProbe, TheCursorReportsDecide) {
  struct Case {
    const char* what;
    std::string answer;
    bool utf8;
    std::string typed;    // what the caller typed, handed on
    std::string cleanup;  // what the door sends after the probe
  };
  const std::string unanswered = "\b\b  \b\b";
  const std::string at_5_10 = "\x1b[5;10H  \x1b[5;10H";
  const Case cases[] = {
      {"UTF-8: one column", "\x1b[5;10R\x1b[5;11R", true, "", at_5_10},
      {"CP437: two columns", "\x1b[5;10R\x1b[5;12R", false, "", at_5_10},
      {"typing around the reports", "a\x1b[5;10Rb\x1b[5;11Rc", true, "abc", at_5_10},
      {"no answer", "", false, "", unanswered},
      {"only one report", "\x1b[5;10R", false, "", unanswered},
      {"garbled", "\x1b[5;xR\x1b[;R", false, "\x1b[5;xR\x1b[;R", unanswered},
      {"endless digits", "\x1b[" + std::string(100, '1'), false, "\x1b[" + std::string(100, '1'), unanswered},
      {"a report cut off", "\x1b[5;1", false, "\x1b[5;1", unanswered},
      {"wrapped to the next row", "\x1b[5;80R\x1b[6;1R", false, "", "\x1b[5;80H  \x1b[5;80H"},
  };
  for (const Case& c : cases) {
    testlib::FakeClock clock;
    platform::set_clock(&clock);
    testlib::FakeLine line;
    bool answered = false;
    clock.on_idle = [&](int) {
      if (!answered && !c.answer.empty() && line.sent == "\x1b[6n\xC3\xA9\x1b[6n") {
        answered = true;
        line.incoming = c.answer;
        line.sent += "|";
      }
    };
    std::string typed;
    EXPECT_EQ(terminal::com_terminal_is_utf8(line, typed), c.utf8) << c.what;
    EXPECT_EQ(typed, c.typed) << c.what;
    EXPECT_EQ(line.sent.substr(line.sent.find('|') == std::string::npos ? 10 : 11), c.cleanup) << c.what;
    EXPECT_LE(clock.idled_ms(), 600) << c.what;
    platform::set_clock(nullptr);
  }
}

}  // namespace
