// File access checks: the access list of the system (directory, file pattern,
// minimum level, password per line) and the level-and-password check itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/shortstr.h"

namespace session {

// The refusal shown and logged by file_access_allowed.
inline constexpr std::string_view kDownloadRefusal = "Insufficient Download Security for";

// True when the access list lets the caller have the file at `path` (a DOS
// name).  The first line whose directory is empty or equal to the path's
// directory and whose pattern matches the file name decides, through
// access_check; no such line allows.  A list that cannot be opened is the
// fatal error 701.
bool file_access_allowed(std::string_view path, std::string_view list_name);

// The caller's level against `level`, then the password when one is required
// ("FREE", "NOTIME" and empty need none).  A wrong password is logged masked:
// one "." per character typed, never the text.
bool access_check(std::string_view name, std::int32_t level, std::string_view password,
                  std::string_view refusal);

// One line of the access list: four comma-separated fields, upper-cased,
// one trailing backslash removed.  Blank and "#" lines are no rule.  The
// fields of a rule always come from its own line, so a short or damaged line
// cannot shift the fields of the lines after it.
struct AccessRule {
  support::ShortStr<65> directory;
  support::ShortStr<65> pattern;
  std::int32_t level = 0;
  support::ShortStr<65> password;
};
std::optional<AccessRule> parse_access_line(std::string_view line);

// The value of the digits of a level field.  It saturates at kMaxLevel rather
// than wrapping, so a level of 99999 locks everybody out instead of letting
// everybody in.
inline constexpr std::int32_t kMaxLevel = 32767;
std::int32_t level_value(std::string_view text);

// Where the access list is.  The system configuration lines the door reads do
// not name it, so it is a setting: the file named here, else FSEC in the
// system directory.
struct AccessSettings {
  std::string list_name;  // whole, as every path the door opens
};
AccessSettings& access_settings();
std::string access_list_name();
// file_access_allowed against access_list_name().  Without a named list and
// without FSEC in the system directory there are no rules: allowed.
bool download_allowed(std::string_view path);

}  // namespace session
