/*
 * Checks the calendar arithmetic and idle accounting of the clocks. The fake clock moves only when
 * told to, so its tests compare exact times, while the real clock is measured against the steady
 * clock with a pipe as its input source.
 */
#include "platform/clock.h"
#include "testlib/fake_clock.h"

#include <gtest/gtest.h>

using testlib::FakeClock;
using platform::LocalTime;

// 59.50 seconds plus 0.60 carries through every field and leaves 0.10.
TEST(FakeClock, AdvancesAcrossMidnightIntoTheNextDay) {
  LocalTime t;
  t.year = 2026; t.month = 12; t.day = 31; t.hour = 23; t.minute = 59; t.second = 59;
  t.hundredths = 50; t.weekday = 4;
  FakeClock c(t);
  c.advance_ms(600);
  LocalTime n = c.now();
  EXPECT_EQ(n.year, 2027);
  EXPECT_EQ(n.month, 1);
  EXPECT_EQ(n.day, 1);
  EXPECT_EQ(n.hour, 0);
  EXPECT_EQ(n.second, 0);
  EXPECT_EQ(n.hundredths, 10);
  EXPECT_EQ(n.weekday, 5);
}

TEST(FakeClock, IdleMovesTimeAndCallsTheHook) {
  FakeClock c;
  int seen = 0;
  c.on_idle = [&](int ms) { seen += ms; };
  c.idle(20);
  c.idle(0);
  // An idle of 0 still counts as 1 ms, so 20 + 1 gives 21.
  EXPECT_EQ(seen, 21);
  EXPECT_EQ(c.now().hundredths, 2);
  EXPECT_EQ(c.idled_ms(), 21);
}

TEST(CivilDays, RoundTripsAndCountsFrom1980) {
  EXPECT_EQ(platform::days_from_civil(1980, 1, 1), 0);
  // 1980 is a leap year: 31 + 29 = 60.
  EXPECT_EQ(platform::days_from_civil(1980, 3, 1), 60);
  for (long z : {0L, 59L, 60L, 365L, 17000L, 20000L}) {
    int y, m, d;
    platform::civil_from_days(z, y, m, d);
    EXPECT_EQ(platform::days_from_civil(y, m, d), z);
  }
}

#include <unistd.h>

#include <chrono>

// Input left unread must not turn every idle wait into a spin.
TEST(RealClockIdle, WaitsDespiteUnreadInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  platform::add_wait_fd(fds[0]);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) platform::clock().idle(20);
  auto waited = std::chrono::steady_clock::now() - t0;
  // Five waits ask for 100 ms; the unread byte may cut short one of them.
  EXPECT_GE(waited, std::chrono::milliseconds(80));
  char c;
  ASSERT_EQ(read(fds[0], &c, 1), 1);  // consumed: the source is quiet again
  platform::remove_wait_fd(fds[0]);
  close(fds[0]);
  close(fds[1]);
}
