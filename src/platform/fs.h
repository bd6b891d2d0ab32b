// Thin POSIX file calls for the DOS file layer: host paths in, DOS error
// codes out (2 not found, 3 missing directory, 5 access denied or busy).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int kDosNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosAccessDenied = 5;
// Ours, no DOS number: a FIFO, device, socket or directory where a file belongs.
inline constexpr int kDosNotAFile = 99;

// errno -> DOS error: ENOENT 2, ENOTDIR 3, EACCES/EPERM/EBUSY/ETXTBSY/EAGAIN/
// EROFS/EISDIR/ELOOP 5, anything else 100 + errno (never 0).
int dos_error_from_errno(int err);

// Why the last failing call failed, in the system's words ("Permission
// denied"), and whether trying again is useless: a permission, a read-only
// file system or a missing directory stays; a busy or locked file may clear.
struct FsFailure {
  std::string reason;
  bool lasting = false;
};
const FsFailure& fs_last_failure();

// Every call returns its value, or -1 with the DOS error in `err` (err is 0
// after a success).  Paths are host paths (see dos_names.h for DOS names).
// Access mode: 0 read, 1 write, 2 read and write.  Anything but a regular file
// (a FIFO, device, socket or directory) is kDosNotAFile, at once: never a
// block in open().
int fs_open(const std::string& path, int mode, int& err);
// The same for a device the sysop named on purpose (a printer port).
int fs_open_device(const std::string& path, int mode, int& err);
// Create or truncate, read and write, mode 0666 before the umask.  With
// truncate false an existing file keeps its bytes (made only when missing).
// A name that is not a regular file is kDosNotAFile, and is left alone.
int fs_create(const std::string& path, int& err, bool truncate = true);
// A file made only when no file of that name exists (kDosFileExists when
// one does), read and write: two processes never both get the name.
inline constexpr int kDosFileExists = 80;
int fs_create_new(const std::string& path, int& err);
// How a file written whole is put in place.  A new file renamed over the
// name survives a kill whole, but it is a new file: it is what the host had
// only where the name is a plain regular file with one link, no access list,
// owned by this process's user (or by anyone when the process is root, which
// gives the owner back).  A symbolic link, a hard-linked file, another user's
// file or one with an access list is written in place, through the link.
enum class PutWay { kNew, kRename, kInPlace };
PutWay fs_put_way(const std::string& path);
// Where a symbolic link whose target does not exist yet leads (through a
// chain of links, relative targets taken from each link's directory): the
// name a file written through the link is made under.  Empty when the name
// is no such link (a plain name, a link to something there, a loop).
std::string fs_dangling_link_target(const std::string& path);
// A new file beside `like`, named like + "." + host name + "." + PID + ".tmp"
// (the tree may be shared by several machines), with the permission bits,
// owner and group of `like` when that is a regular file; for a whole file
// written aside and then put in place with fs_replace.  -1 with the DOS error
// when it cannot be made, or cannot be given the old file's owner or group.
int fs_create_temp(const std::string& like, std::string& path, int& err);
// Removes the temporary files fs_create_temp made for `like` on this machine
// whose process is gone (a kill between their creation and their rename);
// those of live processes and of other machines stay.  Returns how many.
int fs_remove_dead_temps(const std::string& like);
// rename(2): `to` is replaced in one step, whole.  0 or a DOS error.
int fs_replace(const std::string& from, const std::string& to);
// True when the name is a regular file holding exactly these bytes now (read
// afresh, through a link): putting them there again would change nothing.
// False when it differs or cannot be read, with nothing noted.
bool fs_holds(const std::string& path, const void* data, std::size_t size);
// True when the file could be opened for reading and writing now (no
// change made to it); false with fs_last_failure() telling why.
bool fs_can_write(const std::string& path);
// True when new files can be made in the directory now.
bool fs_can_create_in(const std::string& dir);
// Cuts or extends the file to `length` bytes; 0 or a DOS error.
int fs_truncate(int fd, std::int64_t length);
// Waits until what was written is on the disk (fdatasync); 0 or a DOS error.
// Also where a network file system reports a write it could not make.
int fs_sync(int fd);
void fs_close(int fd);
int fs_read(int fd, void* buf, int n, int& err);
int fs_write(int fd, const void* buf, int n, int& err);
// whence: 0 start, 1 current, 2 end.  Returns the new position.
std::int64_t fs_seek(int fd, std::int64_t pos, int whence, int& err);
int fs_delete(const std::string& path);                            // 0 or DOS error
int fs_rename(const std::string& from, const std::string& to);    // 0 or DOS error
int fs_set_time_now(const std::string& path);                     // 0 or DOS error
// True when anything (file, directory, other) exists under the name.
bool fs_exists(const std::string& path);
bool fs_is_dir(const std::string& path);
// Names in a directory (no "." or ".."); nullopt when it cannot be read.
std::optional<std::vector<std::string>> fs_list_dir(const std::string& path);
// What changes whenever a directory's entries change (its modification time
// and identity), and whether a change from now on must change it: the time
// is at least two seconds old, so no later change can fall in its tick (two
// seconds also cover another host's clock on a shared file system).
// nullopt when the name cannot be looked at.
struct DirStamp {
  std::string id;
  bool settled = false;
};
std::optional<DirStamp> fs_dir_stamp(const std::string& path);
// The current directory, absolute ("/" if it cannot be read).
std::string fs_current_dir();

// Fault injection for tests: when set, the hook is asked before each open,
// create, read, write, sync, truncate and replacing rename ("open", "create",
// "read", "write", "sync", "truncate", "rename") with the path (empty for a
// read, write, sync or truncate) and may return a DOS error
// to fail the call with (0 lets it run), or minus an errno to fail it as the
// system would.  Running as root ignores permissions, so this is how "held by
// another node" and "permission denied" are shown.
using FsFaultHook = std::function<int(std::string_view op, const std::string& path)>;
void set_fs_fault_hook(FsFaultHook hook);  // an empty hook removes it

}  // namespace platform
