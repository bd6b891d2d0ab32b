// The sysop's shell: the console's terminal handed to an interactive command
// interpreter and taken back, and the process figures of the memory line.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Runs `program` (COMSPEC, /bin/sh when empty) with no arguments on the
// terminal the door was started on, and waits for it.  The door's own
// descriptors (the caller's line among them) are not passed on; signal
// dispositions are the defaults in the child.  Returns the exit status, or -1
// when it could not be started.
int run_interactive_shell(const std::string& program);

// Changes the current directory; false when it fails.
bool change_dir(const std::string& path);

// What the process and the machine have, in bytes.  0 where unknown.
struct MemoryFigures {
  std::uint64_t available = 0;     // MemAvailable of the machine
  std::uint64_t resident = 0;      // resident set of the door
  std::uint64_t virtual_size = 0;  // address space of the door
  std::uint64_t stack_used = 0;    // bytes of stack below the start of the stack
  std::uint64_t heap_free = 0;     // free bytes inside the heap
};
MemoryFigures memory_figures();

}  // namespace platform
