// Advisory byte-range write locks on an open file (fcntl record locks).  They
// belong to the process: closing ANY descriptor of the file drops them, and a
// process that dies drops its own.
#pragma once

namespace platform {

// Blocks until the range is ours (retrying when a signal interrupts); false
// when the descriptor cannot be locked (e.g. the file system refuses locks).
// A length of 0 reaches past the end of the file, however far it grows.
bool lock_range(int fd, long offset, long length);
// One attempt that never blocks, for a waiter that must watch something else
// between its tries.
enum class RangeTry { kTaken, kHeld, kRefused };  // refused: no locks on this descriptor
RangeTry try_lock_range(int fd, long offset, long length);
void unlock_range(int fd, long offset, long length);

}  // namespace platform
