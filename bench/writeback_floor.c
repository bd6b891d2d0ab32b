/* writeback_floor: the least a short call's end must do on this disk, for
 * bench/door_vs_limits: a 128-byte file written beside TARGET under a
 * temporary name, its data synced, and renamed over TARGET.
 *
 *   writeback_floor TARGET
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: writeback_floor TARGET\n");
    return 2;
  }
  char tmp[4096];
  if (snprintf(tmp, sizeof tmp, "%s.%ld.tmp", argv[1], (long)getpid()) >= (int)sizeof tmp) return 2;
  char data[128];
  memset(data, 'x', sizeof data);
  int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, data, sizeof data) != (ssize_t)sizeof data || fdatasync(fd) != 0) {
    perror(tmp);
    return 1;
  }
  if (close(fd) != 0 || rename(tmp, argv[1]) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
