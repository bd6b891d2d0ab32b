// The DOS file layer: handle operations with the sharing retries and the one
// fixed-form error report.  Every name goes through platform::dos_path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/shortstr.h"

namespace support {

// Access modes of file_open.
inline constexpr int kModeRead = 0;
inline constexpr int kModeWrite = 1;
inline constexpr int kModeReadWrite = 2;

// Seek methods.
inline constexpr int kSeekStart = 0;
inline constexpr int kSeekCurrent = 1;
inline constexpr int kSeekEnd = 2;

// Operation codes of file_report_error (names "OPEN" ... "UNLCK").
enum FileOp : int {
  kOpOpen = 0, kOpCreate = 1, kOpClose = 2, kOpTimes = 3, kOpRead = 4,
  kOpWrite = 5, kOpRseek = 6, kOpLseek = 7, kOpLock = 8, kOpUnlock = 9,
};

// Start-up: reads RETRY_COUNT (missing, empty, not a number or 0 -> 5).
// Until it runs the count is 3.
void init_file_layer();
// Back to the state of a fresh program image (retry count 3, no names).
void reset_file_layer_for_tests();
void set_retry_count_for_tests(int count);

// Names are trimmed (trailing bytes <= 32 removed) and never cut: DOS cut
// names to 64 characters, but on Linux a drive mapped into a deep tree makes
// longer names ordinary, and a cut name is another file.  A name too long
// for the system fails its open ("File name too long").
std::string kept_name(std::string_view name);
// Shared open with retries; -1 on failure (a missing file is silent).  A
// FIFO, device or directory in a file's place is refused at once, reported
// as "NOT A FILE", and not retried.
int file_open(std::string_view name, int mode);
// One attempt, no report: -1 with last_dos_error() set when it fails.
int file_open_once(std::string_view name, int mode);
// For a file read now and written later in the call: opened for reading and
// writing when it takes a writer (one attempt, no report; *writable true),
// otherwise as file_open for reading.  The open then answers whether the
// file can be written, without a second one.
int file_open_read_maybe_write(std::string_view name, bool& writable);
// Create or truncate; one attempt, a failure reported ("CREAT").
int file_create(std::string_view name);
// Read and write, made when missing, an existing file kept as it is: two
// nodes making a shared file at once never cut each other's bytes.
int file_open_or_create(std::string_view name);
// Made only when the name is free: -1 with last_dos_error()
// platform::kDosFileExists, not reported, when a file of that name (in any
// case) exists; other failures as file_create.
int file_create_new(std::string_view name);
// file_create then file_close: leaves an empty file.
void file_create_empty(std::string_view name);
void file_close(int handle);
// Bytes read (0 at end of file) or -1; retried while access is denied.
int file_read(int handle, void* buf, int count);
// One attempt; write_failed() tells whether fewer bytes were written.
void file_write(int handle, const void* buf, int count);
bool write_failed();
void set_write_failed(bool failed);  // bfile_write's refusal of a read-only file
// method: kSeekStart / kSeekCurrent / kSeekEnd; new position in file_position().
void file_seek(int handle, std::int32_t pos, int method);
void file_seek_record(int handle, std::uint16_t record, std::uint16_t record_size, int method);
// The last call's 32-bit result (the position after a seek; -1 after a report).
std::int32_t file_position();
// Positions at the first Ctrl-Z of the last 128-byte block, else at the end.
void file_seek_text_end(int handle);
// Delete; nothing for an empty name; no report.
void file_delete(std::string_view name);
// True when a file or directory of that name exists; false for an empty name
// and for a symbolic link whose target is not there (yet).
bool file_exists(std::string_view name);
// Rename and "set date and time to now": 0 or the DOS error (not reported).
int file_rename(std::string_view from, std::string_view to);
int file_set_time_now(std::string_view name);

// Cuts the file to `length` bytes; false (reported, "WRITE") when it cannot.
bool file_truncate(int handle, std::int64_t length);
// Waits until the file's writes are on disk; false (reported, "WRITE") when
// the system says one of them failed.
bool file_sync(int handle);

// A whole file put under its name so that a kill or a full disk leaves the
// old file or the new one.  Where renaming a new file over the name keeps
// the host's file (a plain file with one link, the door's user's or given
// back its owner; platform::fs_put_way) it is written beside the name and
// renamed over it, with the old file's mode, owner and group.  Otherwise,
// and whenever that new file cannot be written whole (a full disk), the
// bytes go into the existing file in place: one write of them all, the
// file cut to their length, then synced.  A name with no file yet is only
// ever made by the rename, so it is never left half made; a symbolic link
// whose target is not there yet has the target made so, beside it, and
// stays a link.  Temporary files
// of this machine's dead processes beside the name are removed first.  A
// file that holds exactly these bytes already is left as it is: nothing is
// written, made, renamed or synced, and its inode and stamp stay.
enum class PutResult { kDone, kNotOpened, kNotWritten };
// kNotOpened (reported "CREAT") when neither way could open a file,
// kNotWritten (reported "WRITE") when the bytes could not be put in whole.
PutResult file_put_whole(std::string_view name, const void* data, std::size_t size);
// Whether file_put_whole could put the file now (no change made); false
// with the failure kept for describe_file_failure (no report, no retry).
bool file_can_put_whole(std::string_view name);
// True when the file can be opened for reading and writing now; false with
// the failure kept for describe_file_failure (no report, no retry).
bool file_writable(std::string_view name);
// The same for a file that is made when missing: then its directory must
// take a new file.
bool file_can_create(std::string_view name);

// Writes " DOS error [...] on file [...] during [...]" when the last call
// failed and a second line saying what it was (describe_file_failure), then
// waits 3 seconds unless trying again cannot help or the caller has gone.
// Only the operations above call it.
void file_report_error(int op);
// Waits `ms` milliseconds on the 55 ms tick clock; a wait across the clock's
// wrap ends at the wrap, and any wait ends once the caller has gone
// (caller_gone.h).  Idles; never spins.
void tick_delay(std::uint32_t ms);

std::string_view current_filename();
// The name handle 2..10 was last opened or created under; "" otherwise.
std::string_view handle_name(int handle);
int last_file_error();
// The last failure of an open, create, read, write or seek, for a sysop:
// "C:\MAIN\USERS = /srv/pcb/MAIN/USERS: Permission denied (KELDRIVES=C=/srv/pcb)".
std::string describe_file_failure();
// An open handle's name and host path, "" for a handle the layer did not open.
std::string describe_handle(int handle);
// DOS error of the last call, reported or not (0 when it succeeded).
int last_dos_error();
int retry_count();

}  // namespace support
