// POSIX file calls with errno turned into DOS error codes.
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/hooks.h"

namespace platform {

namespace {

FsFaultHook& fault_hook() { return platform_hooks().fs_fault; }

FsFailure g_failure;

// Notes why a call failed and answers its DOS error.
int failed(int e) {
  g_failure.reason = std::strerror(e);
  switch (e) {
    case EACCES: case EPERM: case EROFS: case EISDIR: case ELOOP: case ENOTDIR: case ENOENT:
    case ENAMETOOLONG:
      g_failure.lasting = true;
      break;
    default:
      g_failure.lasting = false;  // busy, locked, or not known: another node may be the cause
      break;
  }
  return dos_error_from_errno(e);
}

int not_a_file() {
  g_failure.reason = "not a regular file";
  g_failure.lasting = true;
  return kDosNotAFile;
}

// A test's injected DOS error stands for what another node does (5: a busy
// file); minus an errno fails the call as the system would.
int injected(std::string_view op, const std::string& path) {
  int err = fault_hook() ? fault_hook()(op, path) : 0;
  if (err < 0) return failed(-err);
  if (err) {
    g_failure.reason = err == kDosAccessDenied ? "held by another process" : "DOS error " + std::to_string(err);
    g_failure.lasting = err != kDosAccessDenied;
  }
  return err;
}

}  // namespace

const FsFailure& fs_last_failure() { return g_failure; }

int dos_error_from_errno(int e) {
  switch (e) {
    case ENOENT:
      return kDosNotFound;
    case ENOTDIR:
      return kDosPathNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
    case EROFS:
    case EISDIR:
    case ELOOP:
      return kDosAccessDenied;
    default:
      return 100 + e;
  }
}

void set_fs_fault_hook(FsFaultHook hook) { fault_hook() = std::move(hook); }

namespace {

int open_retrying(const std::string& path, int flags, mode_t perms = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, perms);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opened without blocking, so a FIFO or a device put where a file belongs
// cannot hold the door in open(); anything but a regular file is refused.
// The flag stays: reads and writes of a regular file never wait on it (it
// only says what a FIFO, a terminal or a socket do when they would block).
int open_regular(const std::string& path, int flags, int& err, mode_t perms = 0) {
  int fd = open_retrying(path, flags | O_NONBLOCK, perms);
  if (fd < 0) {
    int e = errno;
    struct stat st;
    // A FIFO with no reader refuses a non-blocking open for writing (ENXIO).
    bool odd = e == EISDIR ||
               ((e == ENXIO || e == ENODEV) && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode));
    err = odd ? not_a_file() : failed(e);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    err = not_a_file();
    return -1;
  }
  err = 0;
  return fd;
}

int access_flags(int mode) { return mode == 1 ? O_WRONLY : mode == 2 ? O_RDWR : O_RDONLY; }

}  // namespace

int fs_open(const std::string& path, int mode, int& err) {
  run_before_wait();
  err = injected("open", path);
  if (err) return -1;
  return open_regular(path, access_flags(mode), err);
}

int fs_open_device(const std::string& path, int mode, int& err) {
  err = 0;
  int fd = open_retrying(path, access_flags(mode));
  if (fd < 0) err = failed(errno);
  return fd;
}

int fs_create(const std::string& path, int& err, bool truncate) {
  run_before_wait();
  err = injected("create", path);
  if (err) return -1;
  // O_TRUNC only once the name is known to be a regular file.
  int fd = open_regular(path, O_RDWR | O_CREAT, err, 0666);
  if (fd >= 0 && truncate && ::ftruncate(fd, 0) != 0) {
    err = failed(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

int fs_create_new(const std::string& path, int& err) {
  run_before_wait();
  err = injected("create", path);
  if (err) return -1;
  int fd = open_retrying(path, O_RDWR | O_CREAT | O_EXCL, 0666);
  if (fd < 0) err = errno == EEXIST ? kDosFileExists : failed(errno);
  return fd;
}

namespace {

// This machine's name as it goes into a temporary file's name.
const std::string& host_name() {
  static const std::string name = [] {
    char b[256] = {};
    std::string n = ::gethostname(b, sizeof b - 1) == 0 && b[0] ? b : "localhost";
    for (char& c : n)
      if (c == '/' || static_cast<unsigned char>(c) <= ' ') c = '_';
    return n;
  }();
  return name;
}

std::string temp_prefix(const std::string& like) { return like + "." + host_name() + "."; }

bool has_access_list(const std::string& path) {
  return ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

bool process_alive(long pid) {
  if (pid == ::getpid()) return false;  // an earlier process of our number: we have no file open
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

PutWay fs_put_way(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? PutWay::kNew : PutWay::kInPlace;
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return PutWay::kInPlace;
  if (st.st_uid != ::geteuid() && ::geteuid() != 0) return PutWay::kInPlace;
  if (has_access_list(path)) return PutWay::kInPlace;
  // A file mounted over its name (a bind mount) cannot be renamed over.
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct statx fx, dx;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &fx) != 0 ||
      ::statx(AT_FDCWD, dir.c_str(), 0, STATX_MNT_ID, &dx) != 0)
    return PutWay::kInPlace;
  if ((fx.stx_mask & dx.stx_mask & STATX_MNT_ID) && fx.stx_mnt_id != dx.stx_mnt_id) return PutWay::kInPlace;
  return PutWay::kRename;
}

std::string fs_dangling_link_target(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {  // the system's own limit on a chain of links
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) return hops > 0 && errno == ENOENT ? at : std::string();
    if (!S_ISLNK(st.st_mode)) return std::string();
    std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) return std::string();
    to.resize(static_cast<std::size_t>(n));
    if (to[0] != '/') {
      const std::size_t slash = at.rfind('/');
      if (slash != std::string::npos) to = at.substr(0, slash + 1) + to;
    }
    at = std::move(to);
  }
  return std::string();
}

int fs_create_temp(const std::string& like, std::string& path, int& err) {
  run_before_wait();
  path = temp_prefix(like) + std::to_string(::getpid()) + ".tmp";
  err = injected("create", path);
  if (err) return -1;
  struct stat old;
  const bool keep = ::stat(like.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  ::unlink(path.c_str());  // left by an earlier process of this number that died
  // Nobody else may read it before it has the old file's owner and group.
  int fd = open_retrying(path, O_RDWR | O_CREAT | O_EXCL, keep ? 0600 : 0666);
  if (fd < 0) {
    err = failed(errno);
    return -1;
  }
  if (keep) {
    struct stat now;
    bool ok = ::fstat(fd, &now) == 0;
    if (ok && (now.st_uid != old.st_uid || now.st_gid != old.st_gid))
      ok = ::fchown(fd, now.st_uid != old.st_uid ? old.st_uid : static_cast<uid_t>(-1),
                    now.st_gid != old.st_gid ? old.st_gid : static_cast<gid_t>(-1)) == 0;
    // After the owner: a change of owner clears the set-ID bits.  The umask
    // must not narrow the mode the file being replaced had.
    if (ok) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    if (!ok) {
      int e = errno;
      ::close(fd);
      ::unlink(path.c_str());
      err = failed(e);
      return -1;
    }
  }
  return fd;
}

int fs_remove_dead_temps(const std::string& like) {
  const std::string prefix = temp_prefix(like);
  const std::size_t slash = prefix.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  auto names = fs_list_dir(dir);
  if (!names) return 0;
  int removed = 0;
  for (const std::string& n : *names) {
    constexpr std::string_view kTail = ".tmp";
    if (n.size() <= leaf.size() + kTail.size() || n.compare(0, leaf.size(), leaf) != 0 ||
        n.compare(n.size() - kTail.size(), kTail.size(), kTail) != 0)
      continue;
    const std::string digits = n.substr(leaf.size(), n.size() - leaf.size() - kTail.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (process_alive(std::stol(digits))) continue;
    const std::string full = slash == std::string::npos ? n : dir + n;
    if (::unlink(full.c_str()) == 0) ++removed;
  }
  return removed;
}

namespace {

// rename(2) by its system call where the machine has one: the C library's
// wrapper lies among its printf code, 64 KB of it the kernel would map for
// this one call.
int rename_path(const char* from, const char* to) {
#ifdef SYS_rename
  return static_cast<int>(::syscall(SYS_rename, from, to));
#else
  return ::rename(from, to);
#endif
}

}  // namespace

int fs_replace(const std::string& from, const std::string& to) {
  run_before_wait();
  if (int e = injected("rename", to)) return e;
  if (rename_path(from.c_str(), to.c_str()) == 0) return 0;
  return failed(errno);
}

bool fs_holds(const std::string& path, const void* data, std::size_t size) {
  if (fault_hook() && fault_hook()("open", path)) return false;
  const int fd = open_retrying(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == size;
  if (same) {
    // One byte more than wanted: a file that grew since the fstat differs.
    std::vector<char> got(size + 1);
    std::size_t have = 0;
    for (ssize_t r; have < got.size(); have += static_cast<std::size_t>(r)) {
      do {
        r = ::read(fd, got.data() + have, got.size() - have);
      } while (r < 0 && errno == EINTR);
      if (r <= 0) break;
    }
    same = have == size && std::memcmp(got.data(), data, size) == 0;
  }
  ::close(fd);
  return same;
}

bool fs_can_write(const std::string& path) {
  int err = injected("open", path);
  if (err) return false;
  int fd = open_regular(path, O_RDWR, err);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool fs_can_create_in(const std::string& dir) {
  if (::faccessat(AT_FDCWD, dir.empty() ? "." : dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
  failed(errno);
  return false;
}

int fs_truncate(int fd, std::int64_t length) {
  if (int e = injected("truncate", std::string())) return e;
  int r;
  do {
    r = ::ftruncate(fd, static_cast<off_t>(length));
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : failed(errno);
}

int fs_sync(int fd) {
  run_before_wait();
  if (int e = injected("sync", std::string())) return e;
  int r;
  do {
    r = ::fdatasync(fd);
  } while (r != 0 && errno == EINTR);
  // A file system that cannot sync (a pipe, some FUSE mounts) keeps what it has.
  if (r != 0 && (errno == EINVAL || errno == EROFS)) return 0;
  return r == 0 ? 0 : failed(errno);
}

void fs_close(int fd) {
  if (fd >= 0) ::close(fd);
}

int fs_read(int fd, void* buf, int n, int& err) {
  err = injected("read", std::string());
  if (err) return -1;
  if (n < 0) n = 0;
  ssize_t r;
  do {
    r = ::read(fd, buf, static_cast<size_t>(n));
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    err = failed(errno);
    return -1;
  }
  return static_cast<int>(r);
}

int fs_write(int fd, const void* buf, int n, int& err) {
  err = injected("write", std::string());
  if (err) return -1;
  if (n < 0) n = 0;
  // A regular file takes it all at once; loop for the short writes of pipes.
  const char* p = static_cast<const char*>(buf);
  int done = 0;
  while (done < n) {
    ssize_t r = ::write(fd, p + done, static_cast<size_t>(n - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      err = failed(errno);
      return done > 0 ? done : -1;
    }
    if (r == 0) break;
    done += static_cast<int>(r);
  }
  return done;
}

std::int64_t fs_seek(int fd, std::int64_t pos, int whence, int& err) {
  err = 0;
  int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(fd, static_cast<off_t>(pos), w);
  if (r < 0) {
    err = failed(errno);
    return -1;
  }
  return static_cast<std::int64_t>(r);
}

int fs_delete(const std::string& path) {
  run_before_wait();
  if (::unlink(path.c_str()) == 0) return 0;
  return failed(errno);
}

int fs_rename(const std::string& from, const std::string& to) {
  run_before_wait();
  // DOS refuses to rename over an existing file.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    failed(EEXIST);
    return kDosAccessDenied;
  }
  if (rename_path(from.c_str(), to.c_str()) == 0) return 0;
  return failed(errno);
}

int fs_set_time_now(const std::string& path) {
  if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0) return 0;
  return failed(errno);
}

bool fs_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool fs_is_dir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<DirStamp> fs_dir_stamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // device:inode:seconds.nanoseconds (nine digits).
  std::string id = std::to_string(static_cast<unsigned long long>(st.st_dev)) + ':' +
                   std::to_string(static_cast<unsigned long long>(st.st_ino)) + ':' +
                   std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + '.';
  const std::string nanoseconds = std::to_string(st.st_mtim.tv_nsec);
  id.append(9 - std::min<std::size_t>(nanoseconds.size(), 9), '0').append(nanoseconds);
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return DirStamp{std::move(id), now.tv_sec - st.st_mtim.tv_sec > 2 ||
                         (now.tv_sec - st.st_mtim.tv_sec == 2 && now.tv_nsec >= st.st_mtim.tv_nsec)};
}

std::optional<std::vector<std::string>> fs_list_dir(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  ::closedir(d);
  return names;
}

std::string fs_current_dir() {
  std::string buf(4096, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return "/";
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

}  // namespace platform
