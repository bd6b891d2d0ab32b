// fcntl record locks: the message base's lock field, the node status file.
#include "platform/range_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
// Places and drops fcntl write locks on byte ranges counted from the start of the file, so the
// descriptor's current position plays no part.
struct flock range(short type, long offset, long length) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  return fl;
}
}  // namespace

bool lock_range(int fd, long offset, long length) {
  if (fd < 0) return false;
  struct flock fl = range(F_WRLCK, offset, length);
  for (;;) {
    if (fcntl(fd, F_SETLKW, &fl) == 0) return true;
    // A caught signal only restarts the wait; other errors, such as EDEADLK when waiting would
    // deadlock, end it.
    if (errno != EINTR) return false;
  }
}

RangeTry try_lock_range(int fd, long offset, long length) {
  if (fd < 0) return RangeTry::kRefused;
  struct flock fl = range(F_WRLCK, offset, length);
  for (;;) {
    if (fcntl(fd, F_SETLK, &fl) == 0) return RangeTry::kTaken;
    // POSIX lets a conflicting lock be reported with either value, so both mean another process
    // holds the range.
    if (errno == EACCES || errno == EAGAIN) return RangeTry::kHeld;
    if (errno != EINTR) return RangeTry::kRefused;
  }
}

void unlock_range(int fd, long offset, long length) {
  if (fd < 0) return;
  struct flock fl = range(F_UNLCK, offset, length);
  fcntl(fd, F_SETLK, &fl);
}

}  // namespace platform
