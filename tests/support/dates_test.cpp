// Dates, clocks and delays on the fake clock.
#include "support/dates.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "testlib/door_state.h"
#include "testlib/fake_clock.h"

namespace support {
namespace {

class Dates : public ::testing::Test {
 protected:
  void SetUp() override { testlib::fresh_door_state(fake_); }
  // The fake clock is a member and goes away with the test, so the global clock must not keep
  // pointing at it.
  void TearDown() override { platform::set_clock(nullptr); }
  void at(int y, int mo, int d, int h, int mi, int s, int hu) {
    platform::LocalTime t;
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s, t.hundredths = hu;
    fake_.set(t);
  }
  testlib::FakeClock fake_;
};

TEST_F(Dates, RecordDates) {
  at(2001, 12, 9, 0, 0, 0, 0);
  EXPECT_EQ(today_yymmdd(), "011209");
  EXPECT_EQ(mdy_from_yymmdd("260307"), "03-07-26");
  // The missing day becomes two spaces, which keeps the text at eight characters.
  EXPECT_EQ(mdy_from_yymmdd("2603"), "03-  -26");  // a short date is padded, never read past
}

TEST_F(Dates, TextsAndClocks) {
  at(2026, 3, 7, 9, 5, 30, 42);
  EXPECT_EQ(date_str(), "03-07-26");
  EXPECT_EQ(time_str(), "09:05");
  EXPECT_EQ(clock_seconds(), 9 * 3600 + 5 * 60 + 30);
  EXPECT_EQ(clock_minutes(), 9 * 60 + 5);
  // Hundredths are turned into milliseconds, so 42 gives 420. The last tick of a day is therefore
  // 86,399,990, ten below the full 86,400,000.
  EXPECT_EQ(clock_ms(), 9 * 3600000 + 5 * 60000 + 30 * 1000 + 420);
  at(2000, 12, 31, 23, 59, 59, 99);
  EXPECT_EQ(date_str(), "12-31-00");
  EXPECT_EQ(time_str(), "23:59");
  EXPECT_EQ(clock_ms(), 86399990);
  at(1999, 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(date_str(), "01-01-99");
}

TEST_F(Dates, SleepWaitsInTimeSlices) {
  at(2026, 1, 1, 12, 0, 0, 0);
  // Each slice is 10 ms. After 25 of them the clock reads exactly start + 250, which is not yet
  // later, so a 26th follows; for the same reason sleep_ms(0) still takes one.
  sleep_ms(250);
  EXPECT_EQ(fake_.idled_ms(), 260);   // until the clock reads later than start + 250
  release_time_slice();
  EXPECT_EQ(fake_.idled_ms(), 270);
  sleep_ms(0);
  EXPECT_EQ(fake_.idled_ms(), 280);
}

TEST_F(Dates, SleepAcrossMidnightEndsAtMidnight) {
  // Midnight is 100 ms away. There the time of day falls back to 0 and the sleep ends, with 4,900
  // ms not waited.
  at(2026, 1, 1, 23, 59, 59, 90);
  sleep_ms(5000);
  EXPECT_EQ(clock_ms(), 0);
  EXPECT_EQ(date_str(), "01-02-26");
  EXPECT_EQ(fake_.idled_ms(), 100);
}

}  // namespace
}  // namespace support
