// The real clock, and the poll-based idle wait.
#include "platform/clock.h"

#include <poll.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/hooks.h"

namespace platform {

namespace {

constexpr std::int64_t kNever = INT64_MIN / 2;
// How long what a wait saw on a source stands for the source itself: long
// enough for the checks that follow a wait (is the caller still there, has
// a key come), far below any wait's slice.
constexpr std::int64_t kQuietFreshNs = 5'000'000;

std::int64_t steady_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// An input source the waits watch, with what its reader and the last wait
// that watched it found there.
struct Source {
  int fd = -1;
  // Its reader found it empty (or took less than it asked for), and no wait
  // has shown anything on it since: input there now came after the reader
  // looked, so a wait may watch it without a look first.
  bool drained = false;
  // When the last wait that watched it ended with nothing on it (no input,
  // no end), on steady_ns; kNever when it showed something or was not watched.
  std::int64_t quiet_ns = kNever;
};

std::vector<Source>& sources();

Source* find_source(int fd) {
  for (Source& s : sources())
    if (s.fd == fd) return &s;
  return nullptr;
}

// One wait's descriptors: the sources it watches and what else it waits for.
// Every source it watched keeps what the wait showed of it.
class Watch {
 public:
  void add(int fd, short events, Source* src) {
    if (n_ >= kMax) return;
    p_[n_] = pollfd{fd, events, 0};
    src_[n_++] = src;
  }
  int wait(int ms) {
    const int r = poll(n_ ? p_ : nullptr, n_, ms);
    const std::int64_t now = steady_ns();
    for (nfds_t i = 0; i < n_; ++i) {
      Source* s = src_[i];
      if (!s) continue;
      // An interrupted poll shows nothing either way.  A source with nothing
      // on it at the end has nothing left for its reader either: whatever
      // comes there later wakes the next wait at once.
      if (r >= 0 && p_[i].revents == 0) {
        s->quiet_ns = now;
        s->drained = true;
      } else {
        s->quiet_ns = kNever;
        if (p_[i].revents != 0) s->drained = false;
      }
    }
    return r;
  }
  // After a wait that woke: true when a source has input; otherwise what
  // showed something (only its end) is left out of the next wait.
  bool input_or_drop_ended() {
    bool input = false;
    nfds_t keep = 0;
    for (nfds_t i = 0; i < n_; ++i) {
      if (p_[i].revents & POLLIN) input = true;
      if (p_[i].revents == 0) {
        p_[keep] = pollfd{p_[i].fd, p_[i].events, 0};
        src_[keep++] = src_[i];
      }
    }
    n_ = keep;
    return input;
  }

 private:
  static constexpr nfds_t kMax = 9;
  pollfd p_[kMax];
  Source* src_[kMax];
  nfds_t n_ = 0;
};

// The registered sources into `w`.  `new_input_only`: a source that may
// already have input or has ended is looked at first and left out when it
// has (one look for all of them); a drained one goes in as it is.
void add_sources(Watch& w, bool new_input_only) {
  pollfd look[8];
  Source* looked[8];
  nfds_t n = 0;
  for (Source& s : sources()) {
    if (!new_input_only || s.drained) {
      w.add(s.fd, POLLIN, &s);
    } else if (n < 8) {
      look[n] = pollfd{s.fd, POLLIN, 0};
      looked[n++] = &s;
    }
  }
  if (n == 0 || poll(look, n, 0) < 0) return;
  for (nfds_t i = 0; i < n; ++i) {
    if (look[i].revents == 0) w.add(look[i].fd, POLLIN, looked[i]);
    else looked[i]->quiet_ns = kNever;
  }
}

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
    // unread (a full ring, a delay that does not read, a hung-up line).  A
    // source whose reader has found it empty since a wait last showed
    // something on it is neither: it goes into the wait without that look.
    Watch w;
    add_sources(w, true);
    // poll with no descriptors is a plain sleep.
    w.wait(ms);
  }
  void wait_input(int ms) override {
    before_wait();
    if (ms < 0) ms = 0;
    // Every source, also one that already has input: the reader took what
    // was there before it came here, so input now is new and must wake it.
    Watch w;
    add_sources(w, false);
    std::int64_t end = elapsed_ms() + ms;
    for (;;) {
      if (w.wait(ms) <= 0) return;
      // A source that only reports its end (a hung-up terminal nobody reads)
      // would wake every wait at once: wait on without it.
      if (w.input_or_drop_ended()) return;
      ms = static_cast<int>(end - elapsed_ms());
      if (ms <= 0) return;
    }
  }
  void wait_room(int fd, int ms) override {
    if (fd < 0) return idle(ms);
    if (ms < 0) ms = 0;
    // As idle: only input that arrives during the wait wakes it.
    Watch w;
    add_sources(w, true);
    w.add(fd, POLLOUT, nullptr);
    w.wait(ms);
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
  std::vector<Source> sources;
};
ClockState g_clock;

std::vector<Source>& sources() { return g_clock.sources; }

}  // namespace

std::int32_t Clock::recent_ms_of_day() { return ms_of_day(now()); }

Clock& clock() { return *g_clock.current; }
void set_clock(Clock* c) { g_clock.current = c ? c : &g_clock.real; }
void set_before_wait(void (*hook)()) { platform_hooks().before_wait = hook; }
void run_before_wait() {
  if (auto hook = platform_hooks().before_wait) hook();
}

void add_wait_fd(int fd) {
  if (fd >= 0 && !find_source(fd)) sources().push_back(Source{fd});
}
void remove_wait_fd(int fd) {
  auto& v = sources();
  v.erase(std::remove_if(v.begin(), v.end(), [fd](const Source& s) { return s.fd == fd; }), v.end());
}

void note_source_drained(int fd, bool drained) {
  if (Source* s = find_source(fd)) {
    s->drained = drained;
    if (!drained) s->quiet_ns = kNever;
  }
}

bool source_quiet_after_wait(int fd) {
  const Source* s = find_source(fd);
  return s && s->quiet_ns != kNever && steady_ns() - s->quiet_ns < kQuietFreshNs;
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
