// The access list and the level-and-password check.
#include "session/access.h"

#include <optional>
#include <string>

#include "hostfiles/readbas.h"
#include "hostfiles/users.h"
#include "support/fatal.h"
#include "session/log.h"
#include "support/session_state.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/strings.h"
#include "terminal/input.h"
#include "terminal/more.h"
#include "terminal/output.h"

namespace session {

namespace {

// Decides whether a caller may have a file by finding the first matching line of a rule list and
// testing the caller against it. The path is upper-cased and split into directory and name, each
// list line is parsed into a rule, and the first match hands its level and password to the shared
// check, which may prompt on the terminal and log a refusal. The settings object here picks the
// list, so it must be filled in before downloads are tested.
AccessSettings g_access;
constexpr int kAccessListMissing = 701;
constexpr int kPasswordLength = 20;

// The comparison is exact, so the words must arrive in capitals; parse_access_line has upper-cased
// them by then.
bool needs_password(std::string_view pw) {
  return !(pw.empty() || pw == "FREE" || pw == "NOTIME");
}

std::string_view file_part(std::string_view path) {
  auto cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

// Non-digits are skipped, so "1x5" gives 15 and an empty field gives 0. The cap is tested after
// each digit: v is at most 32767 before the multiplication, which therefore stays within 32 bits.
std::int32_t level_value(std::string_view text) {
  std::int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    v = v * 10 + (c - '0');
    if (v > kMaxLevel) return kMaxLevel;
  }
  return v;
}

AccessSettings& access_settings() { return g_access; }

std::string access_list_name() {
  if (!g_access.list_name.empty()) return g_access.list_name;
  return support::in_dir(support::session_state().system_dir, "FSEC");
}

bool download_allowed(std::string_view path) {
  // A list that was named must be there (fatal 701 otherwise); the default
  // place holding none means the sysop keeps no rules.
  if (g_access.list_name.empty() && !support::file_exists(access_list_name())) return true;
  return file_access_allowed(path, access_list_name());
}

bool file_access_allowed(std::string_view path_in, std::string_view list_name) {
  // The whole path: a cut one could match another directory's rule.
  std::string path(path_in);
  support::upcase_bytes(path.data(), path.size());
  const std::string dir = support::dir_of_path(path);
  support::ShortStr<13> name = file_part(path);
  if (!hostfiles::readbas_open(list_name)) support::fatal_error_code(kAccessListMissing);
  for (;;) {
    support::Str255 line = hostfiles::readbas_line(256);
    if (line == hostfiles::kReadbasEof) break;
    auto rule = parse_access_line(line.view());
    if (!rule) continue;
    if (!rule->directory.empty() && rule->directory.view() != dir) continue;
    bool every_file = rule->pattern.empty() || rule->pattern == "*.*";
    if (every_file || support::wildcard_match(rule->pattern.view(), name.view())) {
      // The reader calls carry no handle, so the list is closed on both ways out, and here before
      // access_check can stop to prompt.
      hostfiles::readbas_close();
      // The caller sees the rule's pattern, such as *.ZIP, unless the rule covers every file; then
      // the file's own name is shown.
      return access_check(every_file ? name.view() : rule->pattern.view(), rule->level,
                          rule->password.view(), kDownloadRefusal);
    }
  }
  hostfiles::readbas_close();
  return true;
}

std::optional<AccessRule> parse_access_line(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i == line.size() || line[i] == hostfiles::kDefaultCommentChar || line[i] == hostfiles::kReadbasEofChar)
    return std::nullopt;
  support::ShortStr<65> fields[4];
  for (auto& f : fields) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t e = line.find(',', i);
    // A missing comma ends the field at the line's end, and later fields come out empty: a line
    // with just a directory covers all its files at level 0 with no password.
    if (e == std::string_view::npos) e = line.size();
    std::string_view text = line.substr(i, e - i);
    // As the field reader keeps them: the first 64 characters and the last.
    if (text.size() > 65) f = std::string(text.substr(0, 64)) + text.back();
    else f = text;
    support::upcase_str(f);
    if (!f.empty() && f.back() == '\\') f.truncate(f.size() - 1);
    i = e < line.size() ? e + 1 : e;
  }
  AccessRule r;
  r.directory = fields[0];
  r.pattern = fields[1];
  r.level = level_value(fields[2].view());
  r.password = fields[3];
  return r;
}

bool access_check(std::string_view name, std::int32_t level, std::string_view password,
                  std::string_view refusal) {
  if (static_cast<int>(hostfiles::current_user().security) < level) {
    show_and_log(std::string(refusal) + " ($3$)", true, {.text3 = name});
    terminal::pause_if_novice();
    return false;
  }
  if (!needs_password(password)) return true;
  terminal::display_macros("$YELLOW$Enter password for ($3$) access: ", {.text3 = name});
  support::Str255 answer;
  terminal::line_input(answer, kPasswordLength, false, false);
  terminal::new_line();
  // These cases refuse without a message or log entry, unlike a wrong password.
  if (answer.empty() || support::session_state().session_ending ||
      answer.view() == std::string_view("\xE3", 1))
    return false;
  // The typed text is folded to capitals, so `password` must already be upper-case to match.
  support::upcase_str(answer);
  if (answer.view() == password) return true;
  const std::string masked(answer.size(), '.');
  show_and_log("Incorrect password ($3$) for ($4$)", true, {.text3 = masked, .text4 = name});
  terminal::pause_if_novice();
  return false;
}

}  // namespace session
