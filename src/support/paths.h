// DOS path and file-name routines: joining, splitting, display names and
// wildcard matching.  Results have a capacity of 50.
#pragma once

#include <string>
#include <string_view>

#include "support/shortstr.h"

namespace support {

// dir + "\" (unless dir already ends with one) + name, upper-cased.
ShortStr<50> path_join(std::string_view dir, std::string_view name);
// A file in the directory `dir`, never cut: for a host directory (one with a
// "/", as a sysop gives it on the command line) dir + "/" + name, in its own
// case; for a DOS directory path_join's form.
std::string in_dir(std::string_view dir, std::string_view name);
// a + b + c, upper-cased.
ShortStr<50> path_concat(std::string_view a, std::string_view b, std::string_view c);
// Up to the last "\" or ":" (a "/" counts as "\"), without a trailing "\":
// C:\PCB\MAIN\FILE -> C:\PCB\MAIN, C:\FILE -> C:, C: -> C:, FILE -> "".
// Whole, as every directory the door compares or opens.
std::string dir_of_path(std::string_view path);
// The file name without directory, drive and extension.
ShortStr<50> base_name(std::string_view path);
// The name to show for a file: a drive-qualified or rooted name (or one of at
// most two characters) loses its drive and directory; C:\PCB\GEN\NEWS ->
// NEWS, \DOORS\X.TXT -> X.TXT; a relative SUB\X.TXT is returned unchanged.
ShortStr<50> file_name_only(std::string_view file);
// DOS wildcard match of an upper-case pattern (cut to 13) against a file name
// (cut to 12, upper-cased): * alone matches all, "*.*" all, "*." a name
// without extension, a final * also nothing (F* matches F); FOO does not
// match FOO.TXT.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace support
