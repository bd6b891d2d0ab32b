// The door's settings in tests: set by name in the door's one value, never in
// the process environment (fresh_door_state starts with none set).
#pragma once

#include <string>
#include <string_view>

namespace testlib {

// Sets a setting of the table by its name ("NOVIA", "PCB-G"); a name the
// table lacks aborts the test program, since the door would never read it.
void set_setting(std::string_view name, std::string value);
// Unsets it.
void unset_setting(std::string_view name);
// The DOS names afresh from the KELDRIVES setting and the current directory.
void reset_dos_names();

}  // namespace testlib
