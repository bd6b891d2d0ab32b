/* ptyrun: runs a program with a fresh raw pseudo-terminal as its standard
 * input and output, drains the other side with large reads as fast as it can,
 * and plays a caller by a script of steps.  For the whole-process benchmarks
 * (bench/door_vs_limits), beside `cat` and /bin/true run the same way.
 *
 *   ptyrun [STEP]... -- PROGRAM [ARG]...
 *
 * Steps run in order, each once:
 *   -w TEXT    wait until TEXT has come from the program
 *   -s BYTES   send BYTES (C escapes \r \n \e \xHH)
 *   -t BYTES   send BYTES one at a time, each after the program's answer to
 *              the one before has gone quiet for 20 ms, and count what comes back
 *   -i SECS    stay idle SECS seconds and report the program's CPU time and
 *              wake-ups meanwhile (from /proc/PID/schedstat and /proc/PID/status)
 *   -l         send a CR after a random pause below 60 ms and report the time
 *              until the program's first byte back
 *   -h         hang up: close our side of the pty
 * When the steps are done the rest of the output is drained until the
 * program ends.  Reports go to standard error as NAME=VALUE lines; at the end
 * maxrss_kb= (the program's peak resident set) and exit=.  PTYRUN_LOG=FILE
 * keeps a copy of everything the program sent.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static int g_master = -1;
static pid_t g_child = -1;
static char g_tail[4096];   /* the most recent output, for -w */
static size_t g_tail_len = 0;
static unsigned long long g_received = 0;
static int g_ended = 0;     /* the program's side of the pty is gone */
static unsigned char g_buf[1 << 17];
static FILE* g_log = NULL;  /* PTYRUN_LOG: a copy of all output */

static double now_s(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

/* One poll and read of the master; returns bytes read (0 on time-out). */
static long drain_once(int timeout_ms) {
  if (g_master < 0) return 0;
  struct pollfd p = {g_master, POLLIN, 0};
  int r = poll(&p, 1, timeout_ms);
  if (r <= 0) return 0;
  ssize_t n = read(g_master, g_buf, sizeof g_buf);
  if (n <= 0) {
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    g_ended = 1;
    return 0;
  }
  g_received += (unsigned long long)n;
  if (g_log) { fwrite(g_buf, 1, (size_t)n, g_log); fflush(g_log); }
  /* Keep the last part of the output for the -w searches. */
  size_t keep = sizeof g_tail / 2;
  if ((size_t)n >= keep) {
    memcpy(g_tail, g_buf + n - keep, keep);
    g_tail_len = keep;
  } else {
    if (g_tail_len + (size_t)n > sizeof g_tail) {
      size_t drop = g_tail_len + (size_t)n - sizeof g_tail;
      memmove(g_tail, g_tail + drop, g_tail_len - drop);
      g_tail_len -= drop;
    }
    memcpy(g_tail + g_tail_len, g_buf, (size_t)n);
    g_tail_len += (size_t)n;
  }
  return n;
}

static int tail_has(const char* text) {
  return memmem(g_tail, g_tail_len, text, strlen(text)) != NULL;
}

static size_t unescape(const char* in, char* out) {
  size_t n = 0;
  for (const char* p = in; *p; ++p) {
    if (*p != '\\' || !p[1]) { out[n++] = *p; continue; }
    ++p;
    switch (*p) {
      case 'r': out[n++] = '\r'; break;
      case 'n': out[n++] = '\n'; break;
      case 'e': out[n++] = 27; break;
      case 'x': {
        unsigned v = 0;
        for (int i = 0; i < 2 && p[1]; ++i) {
          char c = *++p;
          v = v * 16 + (unsigned)(c <= '9' ? c - '0' : (c | 32) - 'a' + 10);
        }
        out[n++] = (char)v;
        break;
      }
      default: out[n++] = *p;
    }
  }
  return n;
}

static void send_bytes(const char* b, size_t n) {
  while (n > 0) {
    ssize_t w = write(g_master, b, n);
    if (w < 0) {
      if (errno == EAGAIN || errno == EINTR) { drain_once(10); continue; }
      return;
    }
    b += w;
    n -= (size_t)w;
  }
}

static void wait_for(const char* text) {
  double start = now_s();
  while (!tail_has(text)) {
    if (g_ended || now_s() - start > 60) {
      fprintf(stderr, "ptyrun: never saw \"%s\"\n", text);
      kill(g_child, SIGKILL);
      exit(3);
    }
    drain_once(1000);
  }
  g_tail_len = 0;
}

static void proc_figures(unsigned long long* cpu_ns, unsigned long long* switches) {
  char path[64], line[256];
  *cpu_ns = 0;
  *switches = 0;
  snprintf(path, sizeof path, "/proc/%d/schedstat", (int)g_child);
  FILE* f = fopen(path, "r");
  if (f) {
    if (fscanf(f, "%llu", cpu_ns) != 1) *cpu_ns = 0;
    fclose(f);
  }
  snprintf(path, sizeof path, "/proc/%d/status", (int)g_child);
  f = fopen(path, "r");
  if (!f) return;
  while (fgets(line, sizeof line, f)) {
    unsigned long long v;
    if (sscanf(line, "voluntary_ctxt_switches: %llu", &v) == 1) *switches += v;
    if (sscanf(line, "nonvoluntary_ctxt_switches: %llu", &v) == 1) *switches += v;
  }
  fclose(f);
}

static void idle_step(double secs) {
  unsigned long long cpu0, sw0, cpu1, sw1;
  proc_figures(&cpu0, &sw0);
  double start = now_s();
  while (now_s() - start < secs && !g_ended) drain_once(200);
  double took = now_s() - start;
  proc_figures(&cpu1, &sw1);
  fprintf(stderr, "idle_secs=%.3f\nidle_cpu_percent=%.5f\nwakeups_per_sec=%.3f\n", took,
          (double)(cpu1 - cpu0) / 1e9 / took * 100.0, (double)(sw1 - sw0) / took);
}

static void latency_step(void) {
  struct timespec pause = {0, (long)(rand() % 60) * 1000000L};
  nanosleep(&pause, NULL);
  unsigned long long before = g_received;
  double t0 = now_s();
  send_bytes("\r", 1);
  while (g_received == before && !g_ended && now_s() - t0 < 10) drain_once(1000);
  fprintf(stderr, "key_latency_ms=%.3f\n", (now_s() - t0) * 1000.0);
}

static void typing_step(const char* text) {
  char b[4096];
  size_t n = unescape(text, b);
  unsigned long long before = g_received;
  for (size_t i = 0; i < n; ++i) {
    send_bytes(b + i, 1);
    while (drain_once(20) > 0) {}
  }
  fprintf(stderr, "typed=%zu\nbytes_back=%llu\nbytes_per_key=%.3f\n", n, g_received - before,
          n ? (double)(g_received - before) / (double)n : 0.0);
}

int main(int argc, char** argv) {
  int cmd = 1;
  while (cmd < argc && strcmp(argv[cmd], "--") != 0) ++cmd;
  if (cmd + 1 >= argc) {
    fprintf(stderr, "usage: ptyrun [-w TEXT|-s BYTES|-t BYTES|-i SECS|-l]... -- PROGRAM [ARG]...\n");
    return 2;
  }
  srand((unsigned)getpid());
  if (getenv("PTYRUN_LOG")) g_log = fopen(getenv("PTYRUN_LOG"), "wb");
  g_master = posix_openpt(O_RDWR | O_NOCTTY);
  if (g_master < 0 || grantpt(g_master) || unlockpt(g_master)) { perror("ptyrun: pty"); return 2; }
  const char* slave_name = ptsname(g_master);
  int slave = open(slave_name, O_RDWR | O_NOCTTY);
  struct termios t;
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  fcntl(g_master, F_SETFL, fcntl(g_master, F_GETFL) | O_NONBLOCK);

  g_child = fork();
  if (g_child == 0) {
    setsid();
    int s = open(slave_name, O_RDWR);  /* the controlling terminal */
    if (s < 0) s = slave;
    dup2(s, 0);
    dup2(s, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    if (s > 2) close(s);
    if (slave > 2) close(slave);
    close(g_master);
    execvp(argv[cmd + 1], argv + cmd + 1);
    _exit(127);
  }
  close(slave);

  for (int i = 1; i < cmd; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < cmd ? argv[i + 1] : "";
    if (strcmp(a, "-w") == 0) { wait_for(v); ++i; }
    else if (strcmp(a, "-s") == 0) { char b[4096]; size_t n = unescape(v, b); send_bytes(b, n); ++i; }
    else if (strcmp(a, "-t") == 0) { typing_step(v); ++i; }
    else if (strcmp(a, "-i") == 0) { idle_step(atof(v)); ++i; }
    else if (strcmp(a, "-l") == 0) { latency_step(); }
    else if (strcmp(a, "-h") == 0) { close(g_master); g_master = -1; g_ended = 1; }
    else { fprintf(stderr, "ptyrun: unknown step %s\n", a); kill(g_child, SIGKILL); return 2; }
  }

  int status = 0;
  struct rusage ru;
  for (;;) {
    while (!g_ended && drain_once(100) > 0) {}
    pid_t w = wait4(g_child, &status, WNOHANG, &ru);
    if (w == g_child) break;
    if (g_ended) {
      wait4(g_child, &status, 0, &ru);
      break;
    }
  }
  while (drain_once(0) > 0) {}
  fprintf(stderr, "received=%llu\nmaxrss_kb=%ld\nexit=%d\n", g_received, ru.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
