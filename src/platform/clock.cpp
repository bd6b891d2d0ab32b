// The real clock, and the poll-based idle wait.
#include "platform/clock.h"

#include <poll.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "platform/hooks.h"

namespace platform {

namespace {

std::vector<int>& wait_fds();

void before_wait() { run_before_wait(); }

std::int32_t ms_of_day(const LocalTime& t) {
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

class RealClock : public Clock {
 public:
  LocalTime now() override {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    // The time limit is checked after every line of output: the local time
    // is worked out once a second (offsets only ever change on a second).
    time_t secs = tv.tv_sec;
    if (secs != last_secs_) {
      localtime_r(&secs, &last_tm_);
      last_secs_ = secs;
    }
    const struct tm& tmv = last_tm_;
    LocalTime t;
    t.year = tmv.tm_year + 1900;
    t.month = tmv.tm_mon + 1;
    t.day = tmv.tm_mday;
    t.hour = tmv.tm_hour;
    t.minute = tmv.tm_min;
    t.second = tmv.tm_sec;
    t.hundredths = static_cast<int>(tv.tv_usec / 10000);
    t.weekday = tmv.tm_wday;
    recent_ = ms_of_day(t);
    recent_calls_ = 0;
    return t;
  }
  std::int32_t recent_ms_of_day() override {
    if (++recent_calls_ >= kRecentCalls) now();
    return recent_;
  }
  std::uint32_t bios_ticks() override {
    LocalTime t = now();
    double secs = t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0;
    return static_cast<std::uint32_t>(secs * 1573040.0 / 86400.0);
  }
  void idle(int ms) override {
    before_wait();
    if (ms < 0) ms = 0;
    // Wake only on input that arrives during the wait.  A source that already
    // has input (or has hung up) is left out: its reader has had its chance,
    // and waking on it again would turn every wait into a spin while it stays
    // unread (a full ring, a delay that does not read, a hung-up line).
    std::vector<pollfd> p;
    for (int fd : wait_fds()) p.push_back(pollfd{fd, POLLIN, 0});
    std::vector<pollfd> quiet;
    if (!p.empty() && poll(p.data(), p.size(), 0) >= 0) {
      for (const pollfd& q : p)
        if (q.revents == 0) quiet.push_back(pollfd{q.fd, POLLIN, 0});
    }
    // poll with no descriptors is a plain sleep.
    poll(quiet.empty() ? nullptr : quiet.data(), quiet.size(), ms);
  }
  void wait_input(int ms) override {
    before_wait();
    if (ms < 0) ms = 0;
    // Every source, also one that already has input: the reader took what
    // was there before it came here, so input now is new and must wake it.
    pollfd p[8];
    nfds_t n = 0;
    for (int fd : wait_fds())
      if (n < 8) p[n++] = pollfd{fd, POLLIN, 0};
    std::int64_t end = elapsed_ms() + ms;
    for (;;) {
      if (poll(n ? p : nullptr, n, ms) <= 0) return;
      // A source that only reports its end (a hung-up terminal nobody reads)
      // would wake every wait at once: wait on without it.
      nfds_t keep = 0;
      bool input = false;
      for (nfds_t i = 0; i < n; ++i) {
        if (p[i].revents & POLLIN) input = true;
        if (p[i].revents == 0) p[keep++] = pollfd{p[i].fd, POLLIN, 0};
      }
      if (input) return;
      n = keep;
      ms = static_cast<int>(end - elapsed_ms());
      if (ms <= 0) return;
    }
  }
  void wait_room(int fd, int ms) override {
    if (fd < 0) return idle(ms);
    if (ms < 0) ms = 0;
    // As idle: only input that arrives during the wait wakes it.
    pollfd p[9];
    nfds_t n = 0;
    for (int in : wait_fds())
      if (n < 8) p[n++] = pollfd{in, POLLIN, 0};
    nfds_t quiet = 0;
    if (n > 0 && poll(p, n, 0) >= 0) {
      for (nfds_t i = 0; i < n; ++i)
        if (p[i].revents == 0) p[quiet++] = pollfd{p[i].fd, POLLIN, 0};
    }
    p[quiet++] = pollfd{fd, POLLOUT, 0};
    poll(p, quiet, ms);
  }
  std::int64_t elapsed_ms() override {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
  }

 private:
  time_t last_secs_ = -1;
  std::int32_t recent_ = 0;
  int recent_calls_ = kRecentCalls;
  struct tm last_tm_ {};
};

// The process's clocks and what its idle waits watch.
struct ClockState {
  RealClock real;
  Clock* current = &real;
  std::vector<int> wait_fds;
};
ClockState g_clock;

std::vector<int>& wait_fds() { return g_clock.wait_fds; }

}  // namespace

std::int32_t Clock::recent_ms_of_day() { return ms_of_day(now()); }

Clock& clock() { return *g_clock.current; }
void set_clock(Clock* c) { g_clock.current = c ? c : &g_clock.real; }
void set_before_wait(void (*hook)()) { platform_hooks().before_wait = hook; }
void run_before_wait() {
  if (auto hook = platform_hooks().before_wait) hook();
}

void add_wait_fd(int fd) {
  auto& v = wait_fds();
  if (fd >= 0 && std::find(v.begin(), v.end(), fd) == v.end()) v.push_back(fd);
}
void remove_wait_fd(int fd) {
  auto& v = wait_fds();
  v.erase(std::remove(v.begin(), v.end(), fd), v.end());
}

// Howard Hinnant's civil-date algorithms, counted from 1980-01-01.
long days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468 - 3652;
}
void civil_from_days(long z, int& y, int& m, int& d) {
  z += 719468 + 3652;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long yy = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

}  // namespace platform
