// The DOS file layer: retries, the one-line error report, and the names
// kept for failure reports.
#include "support/files.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/dos_names.h"
#include "platform/fs.h"
#include "support/caller_gone.h"
#include "support/errout.h"
#include "support/hooks.h"
#include "support/settings.h"

namespace support {

namespace {

// Indexed by the FileOp codes, so the order must follow that enum; file_report_error checks the
// code against 10 before it indexes.
constexpr std::string_view kOpNames[10] = {"OPEN", "CREAT", "CLOSE", "TIMES", "READ",
                                           "WRITE", "RSEEK", "LSEEK", "LOCK", "UNLCK"};
// Handles above 10 work as well, but only open_files knows their names; handle_name() answers ""
// for them.
constexpr int kFirstNamedHandle = 2;
constexpr int kLastNamedHandle = 10;

// What the last failure was about, for a sysop: the name the door used, the
// host path it came to, why, and whether a drive letter was in it.
struct Diagnosis {
  std::string name, path, reason;
  bool drive = false;
  bool lasting = false;  // trying again cannot help (permission, missing directory)
};

// One instance holds the state of the last call, and the next call overwrites it. Callers must
// read the error, result and diagnosis first, as write_whole_or_fail does when it takes
// write_result() before putting the old bytes back.
struct FileLayer {
  std::string current_filename;
  std::string handle_names[kLastNamedHandle - kFirstNamedHandle + 1];
  // file_close drops the entry here, while handle_names keeps the closed handle's name until the
  // number is used again.
  std::unordered_map<int, std::pair<std::string, std::string>> open_files;  // handle -> name, path
  Diagnosis diagnosis;
  // Set only by file_report_error, so it can lag behind last_error, which unreported failures
  // change too.
  int last_file_error = 0;
  int last_error = 0;          // DOS error of the last call; 0 when it succeeded
  // Its meaning follows the call: the handle after an open, the byte count after a read or write,
  // the position after a seek, 0 after a truncate or sync, -1 after a failure.
  std::int32_t last_result = 0;
  bool write_failed = false;
  int retry_count = 3;
};

FileLayer g_files;

void set_current_name(std::string_view name) { g_files.current_filename = kept_name(name); }

// Takes the name from current_filename, so set_current_name must have run for this same file
// first.
void remember_handle(int h, const std::string& path) {
  if (h >= kFirstNamedHandle && h <= kLastNamedHandle)
    g_files.handle_names[h - kFirstNamedHandle] = g_files.current_filename;
  g_files.open_files[h] = {g_files.current_filename, path};
}

// The failure of a named operation on the current name.
void diagnose(const platform::DosPath& p) {
  Diagnosis& d = g_files.diagnosis;
  d.name = g_files.current_filename;
  d.path = p.path;
  d.drive = p.drive;
  // With p.error set the file system was never asked, so the reason has to come from the name
  // mapping; fs_last_failure() would speak of some other call.
  if (p.error) {
    d.reason = p.why;
    d.lasting = true;  // an unmapped drive or a missing directory stays so
  } else {
    d.reason = platform::fs_last_failure().reason;
    d.lasting = platform::fs_last_failure().lasting;
  }
}

// The failure of a call on an open handle.
void diagnose_handle(int handle, std::string reason) {
  Diagnosis& d = g_files.diagnosis;
  auto it = g_files.open_files.find(handle);
  // A handle without an entry, such as the -1 that checked() passes, falls back to the current
  // name and an empty path.
  d.name = it != g_files.open_files.end() ? it->second.first : g_files.current_filename;
  d.path = it != g_files.open_files.end() ? it->second.second : std::string();
  d.drive = d.name.size() >= 2 && d.name[1] == ':';
  d.reason = std::move(reason);
  // Failures on an open handle count as passing, so file_report_error waits after reporting them.
  d.lasting = false;
}

// The -1 is what file_position() answers next, which lets callers such as record_count notice a
// failed seek.
void fail(int err) {
  g_files.last_error = err;
  g_files.last_result = -1;
}

void succeed(std::int32_t result) {
  g_files.last_error = 0;
  g_files.last_result = result;
}

// RETRY_COUNT as a signed 16-bit decimal; anything unusable counts as 5.
int parse_retry_count(const std::optional<std::string>& v) {
  if (!v) return 5;
  std::string_view s = *v;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  bool neg = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  // At most six characters after the sign keep n within 999999, so the sum cannot overflow before
  // the range check below.
  if (s.empty() || s.size() > 6) return 5;
  long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 5;
    n = n * 10 + (c - '0');
  }
  if (neg) n = -n;
  // "40000" is out of range and gives 5, but "-3" is accepted as -3, and a negative count makes
  // file_open and file_read return without trying.
  if (n == 0 || n < -32768 || n > 32767) return 5;
  return static_cast<int>(n);
}

}  // namespace

void init_file_layer() {
  g_files.retry_count = parse_retry_count(support::setting(support::Setting::retry_count));
  platform::dos_names_reset(setting(Setting::keldrives));
}

// Only forgets the names and errors; handles still open are not closed.
void reset_file_layer_for_tests() { g_files = FileLayer{}; }

std::string kept_name(std::string_view name) {
  while (!name.empty() && static_cast<unsigned char>(name.back()) <= 32) name.remove_suffix(1);
  return std::string(name);
}
void set_retry_count_for_tests(int count) { g_files.retry_count = count; }

namespace {

// One open: the handle, or -1 with the DOS error recorded (not reported).
int open_attempt(std::string_view name, int mode) {
  set_current_name(name);
  if (g_files.current_filename.empty()) return -1;
  platform::DosPath p = platform::dos_path(g_files.current_filename);
  int err = p.error;
  int h = -1;
  if (!err) h = platform::fs_open(p.path, mode, err);
  if (h < 0) {
    // diagnose() reads the platform's last failure, so no other file system call may come between
    // the open and it.
    fail(err);
    diagnose(p);
    return -1;
  }
  succeed(h);
  remember_handle(h, p.path);
  return h;
}

}  // namespace

int file_open(std::string_view name, int mode) {
  if (g_files.retry_count <= 0) return -1;
  // The count is of attempts, the first included. With 3 and a file that stays busy there are
  // three reports, each followed by its wait, so the caller gets -1 after about nine seconds.
  for (int attempt = 1; attempt <= g_files.retry_count; ++attempt) {
    int h = open_attempt(name, mode);
    if (h >= 0) return h;
    // A blank name never reaches the system and leaves this value from an earlier call, which is
    // why the name is tested as well.
    int err = g_files.last_error;
    // A blank name or a missing file is an ordinary outcome for the callers: no report.
    if (g_files.current_filename.empty() || err == platform::kDosNotFound) return -1;
    file_report_error(kOpOpen);
    // Only what another node can cause (a share lock, a busy file) is worth
    // another try; a permission, a missing directory or a FIFO stays as it is.
    if (err == platform::kDosPathNotFound || err == platform::kDosNotAFile || g_files.diagnosis.lasting ||
        attempt == g_files.retry_count)
      return -1;
  }
  return -1;
}

// Ignores the retry count, so it tries even when that is zero or negative.
int file_open_once(std::string_view name, int mode) { return open_attempt(name, mode); }

int file_open_read_maybe_write(std::string_view name, bool& writable) {
  // A retry count below 1 opens nothing, as file_open.
  const int h = g_files.retry_count > 0 ? open_attempt(name, kModeReadWrite) : -1;
  writable = h >= 0;
  return writable ? h : file_open(name, kModeRead);
}

namespace {

enum class Make { kTruncate, kKeep, kNew };

int create_file(std::string_view name, Make how) {
  set_current_name(name);
  platform::DosPath p = platform::dos_path(g_files.current_filename);
  int err = p.error;
  int h = -1;
  if (!err)
    h = how == Make::kNew ? platform::fs_create_new(p.path, err) : platform::fs_create(p.path, err, how == Make::kTruncate);
  if (h >= 0) {
    succeed(h);
    remember_handle(h, p.path);
    return h;
  }
  fail(err);
  diagnose(p);
  // A name that is taken is what a caller of file_create_new looks for.
  if (how != Make::kNew || err != platform::kDosFileExists) file_report_error(kOpCreate);
  return -1;
}

}  // namespace

int file_create(std::string_view name) { return create_file(name, Make::kTruncate); }

int file_open_or_create(std::string_view name) { return create_file(name, Make::kKeep); }

int file_create_new(std::string_view name) { return create_file(name, Make::kNew); }

void file_create_empty(std::string_view name) {
  int h = file_create(name);
  if (h >= 0) file_close(h);
}

void file_close(int handle) {
  // Erased before the close so that the entry cannot outlive the handle; the number may be given
  // out again by a later open. The last error and result stay as they were.
  g_files.open_files.erase(handle);
  platform::fs_close(handle);
}

int file_read(int handle, void* buf, int count) {
  // With no attempts allowed the answer is 0, the same as at end of file.
  if (g_files.retry_count <= 0) return 0;
  for (int attempt = 1; attempt <= g_files.retry_count; ++attempt) {
    int err = 0;
    int n = platform::fs_read(handle, buf, count, err);
    if (n >= 0) {
      succeed(n);
      return n;
    }
    fail(err);
    diagnose_handle(handle, platform::fs_last_failure().reason);
    file_report_error(kOpRead);
    // Only a denied read, such as one on a region locked by another node, goes round again; the
    // report has already waited. Other errors end the read after one report.
    if (err != platform::kDosAccessDenied) return -1;
  }
  return -1;
}

void file_write(int handle, const void* buf, int count) {
  int err = 0;
  int n = platform::fs_write(handle, buf, count, err);
  if (n < 0) {
    fail(err);
    diagnose_handle(handle, platform::fs_last_failure().reason);
    file_report_error(kOpWrite);
  } else {
    // With 100 of 128 bytes written the diagnosis says so, last_dos_error() is 0, file_position()
    // is 100 and write_failed() is true. Nothing is reported here; the caller must ask.
    if (n != count)
      diagnose_handle(handle, "wrote " + std::to_string(n) + " of " + std::to_string(count) + " bytes");
    // A short write (disk full) is no DOS error: the count tells.
    succeed(n);
  }
  // Covers both outcomes, since a failed write gives a negative n. It stays set until the next
  // write or set_write_failed().
  g_files.write_failed = n != count;
}

bool write_failed() { return g_files.write_failed; }
void set_write_failed(bool failed) { g_files.write_failed = failed; }

namespace {
// The two seeks differ only in how they work out the position and in op, which picks the name in
// the report.
void seek_to(int handle, std::int64_t pos, int method, int op) {
  int err = 0;
  std::int64_t r = platform::fs_seek(handle, pos, method, err);
  if (r < 0) {
    fail(err);
    diagnose_handle(handle, platform::fs_last_failure().reason);
    file_report_error(op);
    return;
  }
  succeed(static_cast<std::int32_t>(r));
}
}  // namespace

void file_seek(int handle, std::int32_t pos, int method) { seek_to(handle, pos, method, kOpLseek); }

void file_seek_record(int handle, std::uint16_t record, std::uint16_t record_size, int method) {
  // Multiplied as unsigned 32-bit: the largest product, 65535 * 65535 = 4294836225, fits there but
  // not in an int. Widening it to 64 bits then keeps it positive for the seek.
  std::uint32_t pos = static_cast<std::uint32_t>(record) * record_size;
  seek_to(handle, static_cast<std::int64_t>(pos), method, kOpRseek);
}

std::int32_t file_position() { return g_files.last_result; }

void file_seek_text_end(int handle) {
  file_seek(handle, 0, kSeekEnd);
  std::int32_t size = file_position();
  // An empty file is already at its end, and -1 means the seek failed and was reported.
  if (size <= 0) return;
  // The start of the last block that holds data. Size 300 gives 299 & ~127 = 256; size 256 gives
  // 128, not 256, so a full last block is searched instead of an empty one.
  std::int32_t block = (size - 1) & ~static_cast<std::int32_t>(127);
  file_seek(handle, block, kSeekStart);
  char buf[128];
  int n = file_read(handle, buf, sizeof buf);
  if (n < 0) n = 0;
  int i = 0;
  while (i < n && buf[i] != 26) ++i;
  // Without a Ctrl-Z, i equals n: for size 300 that is 256 + 44 = 300, the end of the file. With
  // one, the next write lands on top of it.
  file_seek(handle, block + i, kSeekStart);
}

// The outcome is dropped: the last error and the diagnosis stay as they were, and only the current
// name changes.
void file_delete(std::string_view name) {
  set_current_name(name);
  if (g_files.current_filename.empty()) return;
  platform::DosPath p = platform::dos_path(g_files.current_filename);
  if (p.error) return;
  platform::fs_delete(p.path);
}

bool file_exists(std::string_view name) {
  set_current_name(name);
  if (g_files.current_filename.empty()) return false;
  platform::DosPath p = platform::dos_path(g_files.current_filename);
  // The lookup sees a link's name; a link to nothing is no file to read.
  return !p.error && p.exists && (p.target_there || platform::fs_exists(p.path));
}

int file_rename(std::string_view from, std::string_view to) {
  set_current_name(from);
  // Kept in a local so that the current name remains the old one.
  std::string target = kept_name(to);
  if (g_files.current_filename.empty() || target.empty()) return platform::kDosNotFound;
  platform::DosPath a = platform::dos_path(g_files.current_filename);
  if (a.error) return a.error;
  platform::DosPath b = platform::dos_path(target);
  if (b.error) return b.error;
  return platform::fs_rename(a.path, b.path);
}

int file_set_time_now(std::string_view name) {
  set_current_name(name);
  if (g_files.current_filename.empty()) return platform::kDosNotFound;
  platform::DosPath p = platform::dos_path(g_files.current_filename);
  if (p.error) return p.error;
  return platform::fs_set_time_now(p.path);
}

namespace {

// Success sets the result to 0, so file_position() no longer tells the position after a truncate
// or sync.
bool checked(int err, int op) {
  if (!err) {
    succeed(0);
    return true;
  }
  fail(err);
  diagnose_handle(-1, platform::fs_last_failure().reason);
  file_report_error(op);
  return false;
}

}  // namespace

bool file_truncate(int handle, std::int64_t length) {
  return checked(platform::fs_truncate(handle, length), kOpWrite);
}

bool file_sync(int handle) { return checked(platform::fs_sync(handle), kOpWrite); }

namespace {

// A named operation's failure on `p`, kept for describe_file_failure and,
// with `op` at or above 0, reported.
void named_failure(int err, const platform::DosPath& p, int op) {
  fail(err ? err : platform::kDosAccessDenied);
  diagnose(p);
  if (op >= 0) file_report_error(op);
}

// All the bytes in one write: 0 or the DOS error (a write that takes fewer
// bytes is a full disk).
int write_all(int h, const void* data, std::size_t size) {
  int err = 0;
  int n = size ? platform::fs_write(h, data, static_cast<int>(size), err) : 0;
  if (!err && n != static_cast<int>(size)) err = platform::dos_error_from_errno(ENOSPC);
  return err;
}

// A symbolic link whose target is not there yet stands for that target: a
// file written through it is made there, beside the target.
void follow_dangling_link(platform::DosPath& p) {
  // A name the lookup found leading somewhere, or found nothing under, is no such link.
  if (p.target_there || !p.exists) return;
  std::string target = platform::fs_dangling_link_target(p.path);
  if (!target.empty()) p.path = std::move(target);
}

std::string parent_dir(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

PutResult file_put_whole(std::string_view name, const void* data, std::size_t size) {
  set_current_name(name);
  platform::DosPath p = platform::dos_path(g_files.current_filename);
  if (p.error) {
    named_failure(p.error, p, kOpCreate);
    return PutResult::kNotOpened;
  }
  follow_dangling_link(p);
  platform::fs_remove_dead_temps(p.path);
  // A file that holds these bytes already is left as it is (its inode, its
  // stamp, no sync): the read is of the file now, so whatever another
  // process wrote before it is what is compared, and nothing is lost.
  if (p.exists && platform::fs_holds(p.path, data, size)) {
    succeed(0);
    return PutResult::kDone;
  }
  const platform::PutWay way = platform::fs_put_way(p.path);
  if (way != platform::PutWay::kInPlace) {
    std::string temp;
    int err = 0;
    int h = platform::fs_create_temp(p.path, temp, err);
    if (h >= 0) {
      err = write_all(h, data, size);
      if (!err) err = platform::fs_sync(h);
      platform::fs_close(h);
      if (!err) err = platform::fs_replace(temp, p.path);
      if (!err) {
        succeed(0);
        return PutResult::kDone;
      }
      platform::fs_delete(temp);
    }
    // Nothing to write into: a name never made is better than half a file.
    if (way == platform::PutWay::kNew) {
      named_failure(err, p, h >= 0 ? kOpWrite : kOpCreate);
      return h >= 0 ? PutResult::kNotWritten : PutResult::kNotOpened;
    }
  }
  // In place, through a link: the host's own file takes the bytes.
  int err = 0;
  int h = platform::fs_open(p.path, 1, err);
  if (h < 0) {
    named_failure(err, p, kOpCreate);
    return PutResult::kNotOpened;
  }
  err = write_all(h, data, size);
  if (!err) err = platform::fs_truncate(h, static_cast<std::int64_t>(size));
  if (!err) err = platform::fs_sync(h);
  platform::fs_close(h);
  if (err) {
    named_failure(err, p, kOpWrite);
    return PutResult::kNotWritten;
  }
  succeed(0);
  return PutResult::kDone;
}

namespace {

// Whether a new file can be made under the name's directory now; false with
// the failure kept.
bool can_make_beside(const platform::DosPath& p) {
  const std::string dir = parent_dir(p.path);
  if (platform::fs_can_create_in(dir)) return true;
  named_failure(platform::kDosAccessDenied, p, -1);
  g_files.diagnosis.reason = "no new file can be made in " + dir + ": " + g_files.diagnosis.reason;
  return false;
}

// The name as the current one and its host path (for a link to a file not
// made yet, where the file is to be made); false, with the failure kept,
// when the name leads nowhere.
bool resolved(std::string_view name, platform::DosPath& p) {
  set_current_name(name);
  p = platform::dos_path(g_files.current_filename);
  if (!p.error) {
    follow_dangling_link(p);
    return true;
  }
  named_failure(p.error, p, -1);
  return false;
}

}  // namespace

bool file_can_put_whole(std::string_view name) {
  platform::DosPath p;
  if (!resolved(name, p)) return false;
  // A file there that opens for writing takes the bytes whichever way they go.
  if (p.exists && platform::fs_can_write(p.path)) return true;
  const platform::PutWay way = platform::fs_put_way(p.path);
  if (way == platform::PutWay::kInPlace) {
    named_failure(platform::kDosAccessDenied, p, -1);
    return false;
  }
  return can_make_beside(p);
}

bool file_can_create(std::string_view name) {
  platform::DosPath p;
  if (!resolved(name, p)) return false;
  if (!p.exists || !(p.target_there || platform::fs_exists(p.path))) return can_make_beside(p);
  if (platform::fs_can_write(p.path)) return true;
  named_failure(platform::kDosAccessDenied, p, -1);
  return false;
}

bool file_writable(std::string_view name) {
  platform::DosPath p;
  if (!resolved(name, p)) return false;
  if (platform::fs_can_write(p.path)) return true;
  named_failure(platform::kDosAccessDenied, p, -1);
  return false;
}

void file_report_error(int op) {
  g_files.last_file_error = g_files.last_error;
  if (g_files.last_error == 0) return;
  std::string text;
  switch (g_files.last_error) {
    case platform::kDosNotFound: text = "FILE NOT FOUND"; break;
    case platform::kDosPathNotFound: text = "DIR NOT FOUND"; break;
    case platform::kDosAccessDenied: text = "ACCESS DENIED"; break;
    case platform::kDosNotAFile: text = "NOT A FILE"; break;
    default: text = std::to_string(g_files.last_error); break;
  }
  std::string_view opname = (op >= 0 && op < 10) ? kOpNames[op] : std::string_view("?");
  std::string line = " DOS error [" + text + "] on file [" + g_files.current_filename +
                     "] during [" + std::string(opname) + "]";
  file_error_output(line);
  file_error_output("   " + describe_file_failure());
  g_files.last_result = -1;
  // The wait gives another node time to let go; what stays as it is needs none.
  if (!g_files.diagnosis.lasting) {
    if (support_hooks().file_retry_wait) support_hooks().file_retry_wait();
    tick_delay(3000);
  }
}

void tick_delay(std::uint32_t ms) {
  auto ms_clock = [] {
    return static_cast<std::uint16_t>((platform::clock().bios_ticks() & 0xFFFFu) * 55u);
  };
  const std::uint32_t start = ms_clock();
  for (;;) {
    std::uint32_t now = ms_clock();
    if (now > start + ms || now < start || caller_gone()) return;
    // Sleep no further than the deadline or the clock's wrap, whichever is first.
    std::uint32_t left = std::min<std::uint32_t>(start + ms - now + 1, 65536u - now);
    platform::clock().idle(static_cast<int>(std::min<std::uint32_t>(left, kCallerGoneLookMs)));
  }
}

std::string_view current_filename() { return g_files.current_filename; }

std::string_view handle_name(int handle) {
  if (handle < kFirstNamedHandle || handle > kLastNamedHandle) return {};
  return g_files.handle_names[handle - kFirstNamedHandle];
}

std::string describe_file_failure() {
  const Diagnosis& d = g_files.diagnosis;
  std::string t = d.name;
  // A name that is already a host path is shown once, not as "x = x".
  if (!d.path.empty() && d.path != d.name) t += " = " + d.path;
  t += ": " + (d.reason.empty() ? std::string("failed") : d.reason);
  if (d.drive) t += " (" + platform::keldrives_text() + ")";
  return t;
}

std::string describe_handle(int handle) {
  // Answers for the handle itself, whatever failed last, and only until file_close erases its
  // entry.
  auto it = g_files.open_files.find(handle);
  if (it == g_files.open_files.end()) return {};
  const auto& [name, path] = it->second;
  std::string t = name;
  if (!path.empty() && path != name) t += " = " + path;
  if (name.size() >= 2 && name[1] == ':') t += " (" + platform::keldrives_text() + ")";
  return t;
}

int last_file_error() { return g_files.last_file_error; }
int last_dos_error() { return g_files.last_error; }
int retry_count() { return g_files.retry_count; }

}  // namespace support
