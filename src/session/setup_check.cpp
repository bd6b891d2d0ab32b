// The sysop's check of a setup: each file a call reads or writes, one line each.
#include "session/setup_check.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "hostfiles/conferences.h"
#include "hostfiles/extuser.h"
#include "hostfiles/system_config.h"
#include "hostfiles/user_index.h"
#include "hostfiles/users.h"
#include "msgbase/check.h"
#include "platform/dos_names.h"
#include "platform/fs.h"
#include "session/door_config.h"
#include "session/log.h"
#include "session/start.h"
#include "session/write_checks.h"
#include "support/fatal.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/session_state.h"

namespace session {

namespace {

using L = CheckLevel;

// The Linux path a name comes to ("" when it is the name itself).
std::string linux_path(std::string_view name) {
  // The path is worked out for the report alone. When the name is already a Linux path the result
  // is empty, and check_line then leaves out the " = path" part.
  platform::DosPath p = platform::dos_path(name);
  return p.path == name ? std::string() : p.path;
}

// A why that begins with the name (the file layer's account: "NAME = PATH:
// why") says the name and path itself.
CheckItem item(L level, std::string what, std::string_view name, std::string why) {
  // With name and path left empty, check_line prints only what and why, so an account that starts
  // with the name is not preceded by the same name again. An empty name also ends here, before
  // linux_path is asked about it.
  if (name.empty() || why.compare(0, name.size(), name) == 0) return {level, std::move(what), "", "", std::move(why)};
  return {level, std::move(what), std::string(name), linux_path(name), std::move(why)};
}

// The size of a file that opens for reading, or -1 (the failure kept for
// describe_file_failure).
std::int64_t file_size(std::string_view name) {
  // A failed open returns before anything else touches a file, so the caller can still fetch the
  // reason with describe_file_failure.
  const int h = support::file_open_once(name, support::kModeRead);
  if (h < 0) return -1;
  // file_position takes no handle, so it has to follow this seek directly; the position at the end
  // is the size in bytes.
  support::file_seek(h, 0, support::kSeekEnd);
  const std::int64_t size = support::file_position();
  support::file_close(h);
  return size;
}

// Why a file cannot be read, from the file layer's account ("" when it can).
std::string unreadable(std::string_view name) {
  // An empty name never reaches the file layer, so this answer leaves no failure behind for
  // describe_file_failure. An empty file counts as readable, because its size is 0 and not -1.
  if (name.empty()) return "no name";
  if (file_size(name) >= 0) return "";
  return support::describe_file_failure();
}

// Only exactly 1 stays singular: 0 gives "0 bytes", 1 gives "1 byte", 2 gives "2 bytes".
std::string plural(std::int64_t n, const char* one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// A leading M chooses the comment and is cut off; what is left decides the ending. "MG" is a
// comment then the logoff, "M" a comment then back to the host, "G" the opening screen then the
// logoff, and an empty action the opening screen then back to the host.
std::string start_action_text(std::string_view action) {
  const bool mail = !action.empty() && action[0] == 'M';
  const std::string_view rest = mail ? action.substr(1) : action;
  std::string t = mail ? "a comment to the sysop, then " : "the opening screen, then ";
  t += rest == "G" ? "the logoff" : "back to the host";
  return t;
}

// A display file as the door looks for it: the name itself or its graphics
// form ("G" added).  The security and language forms are variants of these.
void check_display_file(std::vector<CheckItem>& out, const std::string& what, std::string_view name,
                        L missing_level, const std::string& missing_why) {
  // Both forms are looked up before judging, because only the absence of both counts as missing.
  // The caller picks the level for that case; having the graphics form alone is a warning whatever
  // that level is.
  const std::string g = std::string(name) + "G";
  const bool plain = support::file_exists(name), graphic = support::file_exists(g);
  if (!plain && !graphic) {
    out.push_back(item(missing_level, what, name, "missing (nor " + g + "): " + missing_why));
  } else if (!plain) {
    out.push_back(item(L::kWarning, what, name, "only " + g + " is there: callers without graphics see nothing"));
  } else {
    out.push_back(item(L::kOk, what, name, graphic ? "found, and " + g + " for callers with graphics" : "found"));
  }
}

// Adds one line for USERS and, if the file opens, one for its index. An unreadable USERS ends the
// check early, so no index line appears then.
void check_users(std::vector<CheckItem>& out) {
  const std::string& users = hostfiles::system_config().users_file;
  const std::int64_t size = file_size(users);
  if (size < 0) {
    out.push_back(item(L::kError, "USERS", users, support::describe_file_failure()));
    return;
  }
  // Whole records only; the remainder is reported separately below. A file shorter than one record
  // therefore gives "0 records" and is an error, as an empty one is.
  const std::int64_t records = size / static_cast<std::int64_t>(hostfiles::kUserRecordSize);
  std::string why = plural(records, "record");
  L level = records > 0 ? L::kOk : L::kError;
  if (records == 0) why += ": no caller can be found";
  if (size % static_cast<std::int64_t>(hostfiles::kUserRecordSize) != 0) {
    why += ", and " + plural(size % static_cast<std::int64_t>(hostfiles::kUserRecordSize), "byte") +
           " past the last whole record";
    // Raised only from ok, so that leftover bytes never turn the error for zero records into a
    // warning.
    if (level == L::kOk) level = L::kWarning;
  }
  out.push_back(item(level, "USERS", users, why));

  const std::string& dir = hostfiles::system_config().user_index_dir;
  int found = 0;
  // The index is one file per letter, and one file found is enough for ok; the count in the text
  // shows how complete the set is.
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (support::file_exists(hostfiles::pcbndx_file_name(dir, letter))) ++found;
  // The name for A stands for the whole set in the report, whether or not that particular file
  // exists.
  const std::string first = hostfiles::pcbndx_file_name(dir, 'A');
  if (found == 0) {
    out.push_back(item(L::kWarning, "user index", first,
                       "no PCBNDX.A to PCBNDX.Z: a caller whose record number PCBOARD.SYS gets wrong is not found"));
  } else {
    out.push_back(item(L::kOk, "user index", first, std::to_string(found) + " of the 26 files PCBNDX.A to PCBNDX.Z"));
  }
}

// The two files are judged together: the configuration matters only as far as CONFINFO has to be
// built from it. The comment flag says whether a call will need them at all.
void check_conferences(std::vector<CheckItem>& out, bool comment) {
  const auto& cfg = hostfiles::system_config();
  const std::string confinfo = hostfiles::confinfo_name();
  const std::int64_t size = file_size(confinfo);
  // Kept as text right away, since the EXTUSER lookup further down may fail too and the file
  // layer's account is of its latest failure.
  const std::string cnames_why = unreadable(cfg.conf_config_file);
  if (size >= 0) {
    const std::int64_t records = size / static_cast<std::int64_t>(hostfiles::kConfRecordSize);
    // The test for records is needed because an empty file also has a remainder of 0 and would
    // otherwise pass as whole.
    const bool whole = size % static_cast<std::int64_t>(hostfiles::kConfRecordSize) == 0 && records > 0;
    out.push_back(item(whole ? L::kOk : L::kWarning, "CONFINFO", confinfo,
                       whole ? plural(records, "conference")
                             : "cut short (" + plural(size, "byte") + "): the next call builds it again"));
    out.push_back(item(cnames_why.empty() ? L::kOk : L::kWarning, "conference configuration", cfg.conf_config_file,
                       cnames_why.empty() ? "found (CONFINFO is built from it only while CONFINFO is missing)"
                                          : cnames_why + " (CONFINFO is there, so calls do not need it)"));
  } else {
    // Without a comment a missing CONFINFO is harmless here. With one it is a warning while the
    // configuration can be read and CONFINFO built from it, and an error when neither can be used.
    const L level = !comment ? L::kOk : cnames_why.empty() ? L::kWarning : L::kError;
    out.push_back(item(level, "CONFINFO", confinfo,
                       "missing: the first comment builds it, after ten one-second waits for another "
                       "node; vardelo --check --build-confinfo builds it now"));
    out.push_back(item(cnames_why.empty() ? L::kOk : level, "conference configuration", cfg.conf_config_file,
                       cnames_why.empty() ? "found" : cnames_why));
  }

  // EXTUSER never raises the level; present or missing, its line is ok.
  const std::string ext(hostfiles::extuser_file_name());
  const std::int64_t ext_size = file_size(ext);
  if (ext_size >= 0) {
    out.push_back(item(L::kOk, "EXTUSER", ext, plural(ext_size, "byte")));
  } else {
    out.push_back(item(L::kOk, "EXTUSER", ext, "missing: made with CONFINFO"));
  }
}

// Trouble with the base is an error only when the door is set to take a comment; otherwise the
// same finding is listed as ok, with its reason in the text.
void check_main_base(std::vector<CheckItem>& out, bool comment) {
  const std::string base = hostfiles::main_message_file();
  if (base.empty()) {
    out.push_back(item(comment ? L::kError : L::kOk, "main message base", "",
                       "neither CONFINFO nor the conference configuration names it"));
    return;
  }
  // Tested first, so that check_message_base is given only a base that opened for reading.
  const std::string why = unreadable(base);
  if (!why.empty()) {
    out.push_back(item(comment ? L::kError : L::kOk, "main message base", base,
                       why + (comment ? ": the caller is told the comment is not available" : "")));
    return;
  }
  // The base is named in DOS form, but check_message_base is handed the Linux path.
  const msgbase::BaseCheck c = msgbase::check_message_base(platform::dos_path(base).path);
  std::string text = plural(c.messages, "message") + " indexed, high " + std::to_string(c.high) + ", low " +
                     std::to_string(c.low) + ", active " + std::to_string(c.active_count);
  if (!c.problem.empty()) {
    // Every problem goes on the one line, joined with "; ", so two problems read as "first;
    // second".
    std::string all;
    for (const std::string& p : c.problems) all += (all.empty() ? "" : "; ") + p;
    out.push_back(item(L::kWarning, "main message base", base, text + ": " + all));
  } else {
    out.push_back(item(L::kOk, "main message base", base, text));
  }
}

void check_writes(std::vector<CheckItem>& out, bool comment) {
  for (const WriteProblem& p : call_write_problems(comment))
    out.push_back(item(p.blocking ? L::kError : L::kWarning, "cannot be written", p.name, p.detail));
  const auto& cfg = hostfiles::system_config();
  if (!cfg.callers_log.empty() && !support::file_can_create(cfg.callers_log))
    out.push_back(item(L::kWarning, "cannot be written", cfg.callers_log,
                       support::describe_file_failure() + ": the call is not logged"));
  if (!support::file_can_create("$door.err"))
    out.push_back(item(L::kWarning, "cannot be written", "$door.err",
                       support::describe_file_failure() + ": a fatal error is not kept there"));
}

void build_confinfo(std::vector<CheckItem>& out) {
  // An existing CONFINFO is left alone, even one that is cut short; check_conferences reports on
  // its contents afterwards.
  if (support::file_exists(hostfiles::confinfo_name())) return;
  try {
    // Notes made during the build go through show_and_log with show off, so they reach the callers
    // log and not the caller's screen.
    hostfiles::open_conference_table({.waiting = [] { return false; },
                                      .still_waiting = {},
                                      .note = [](std::string_view line) { show_and_log(line, false); }});
    // Conferences are numbered from 0, so the count is the highest number plus one: a highest of 4
    // means 5 conferences.
    out.push_back(item(L::kOk, "CONFINFO", hostfiles::confinfo_name(),
                       "built: " + plural(hostfiles::highest_conference() + 1, "conference")));
  } catch (const support::FatalError& e) {
    // Caught here and not in check_setup, so a failed build still lets the conference and message
    // base checks run.
    out.push_back(item(L::kError, "CONFINFO", hostfiles::confinfo_name(),
                       std::string("not built: ") + e.what() + (e.detail().empty() ? "" : "; " + e.detail())));
  }
}

}  // namespace

std::vector<CheckItem> check_setup(bool build) {
  std::vector<CheckItem> out;
  const auto& s = support::session_state();
  out.push_back(item(L::kOk, "current directory", "",
                     platform::fs_current_dir() + ": the door looks for its help files and writes $door.err here"));
  DoorConfig door;
  const bool read = read_door_config(door) == 0;
  if (!read) {
    out.push_back(item(L::kError, "door configuration", s.config_file_name, support::describe_file_failure()));
  } else {
    out.push_back(item(L::kOk, "door configuration", s.config_file_name, start_action_text(door.start_action.view())));
  }
  // An unreadable configuration counts as no comment, so the message base findings that depend on
  // it do not add errors of their own.
  const bool comment = read && door.comment();

  const std::string dat = support::in_dir(s.system_dir, "PCBOARD.DAT");
  // No file is touched between this test and the next line, so describe_file_failure still tells
  // of this failure.
  if (!unreadable(dat).empty()) {
    out.push_back(item(L::kError, "PCBOARD.DAT", dat, support::describe_file_failure()));
    return out;  // every other name comes from it
  }
  try {
    // Fills the settings that system_config() returns, so it must come before every check that
    // takes a name from there.
    hostfiles::read_system_config(s.system_dir);
  } catch (const support::FatalError& e) {
    out.push_back(item(L::kError, "PCBOARD.DAT", dat, e.what() + (e.detail().empty() ? "" : "; " + e.detail())));
    return out;
  }
  const auto& cfg = hostfiles::system_config();
  out.push_back(item(cfg.version_14 ? L::kOk : L::kWarning, "PCBOARD.DAT", dat,
                     cfg.version_14 ? "read" : "read, but not of a version the door was tested with"));
  for (const std::string& w : cfg.warnings) out.push_back(item(L::kWarning, "PCBOARD.DAT", dat, w));

  // A fatal error in one of these checks skips the rest of this group, but the lines already added
  // stay and the screens and writes below are still checked.
  try {
    check_users(out);
    // Built before check_conferences looks, so a successful build is reported twice: once as
    // built, then as found with its record count.
    if (build) build_confinfo(out);
    check_conferences(out, comment);
    check_main_base(out, comment);
  } catch (const support::FatalError& e) {
    out.push_back(item(L::kError, "host files", "", e.what() + (e.detail().empty() ? "" : "; " + e.detail())));
  }
  if (cfg.multi_node && !cfg.node_status_file.empty())
    out.push_back(item(L::kOk, "node status file", cfg.node_status_file,
                       support::file_exists(cfg.node_status_file) ? "found" : "missing: made by the first call"));

  // The screen's name comes from the door configuration, so there is no line for it when that
  // could not be read.
  if (read) {
    if (door.opening_screen.empty())
      out.push_back(item(L::kOk, "opening screen", "", "none (line 2 of the door configuration is empty)"));
    else
      check_display_file(out, "opening screen", door.opening_screen, L::kError,
                         "the caller sees only the banner and the pause");
  }
  if (!cfg.logoff_screen.empty())
    check_display_file(out, "logoff screen", cfg.logoff_screen, L::kWarning, "a logoff shows no screen");
  struct Help {
    const char* what;
    const char* name;
    const char* shown;
  };
  // A missing entry only warns, since the call goes on without it. The last text of each entry is
  // what the report gives as the consequence.
  static constexpr Help kHelp[] = {
      {"help file", "KELMORE", "the More prompt's ? shows nothing"},
      {"help file", "KELENTR", "the message entry prompt's ? shows nothing"},
      {"help file", "KELVIS", "the full-screen editor's help key shows nothing"},
      {"screen", "KELCHAT", "the sysop's chat starts without its screen"},
      {"screen", "KELREQ", "a chat request from another node shows no screen"},
      {"screen", "KELDUMP", "the sysop's hang-up key shows no screen"},
  };
  for (const Help& h : kHelp) check_display_file(out, h.what, h.name, L::kWarning, h.shown);

  check_writes(out, comment);
  return out;
}

std::string check_line(const CheckItem& i) {
  // Indexed by the value of CheckLevel, so the order must match the enum. Each word is padded to
  // seven characters to keep the next column aligned.
  static constexpr const char* kLevel[] = {"ok     ", "warning", "error  "};
  std::string line = kLevel[static_cast<int>(i.level)];
  line += "  " + i.what;
  if (!i.name.empty()) line += " " + i.name;
  if (!i.path.empty()) line += " = " + i.path;
  if (!i.why.empty()) line += ": " + i.why;
  return line;
}

int run_setup_check(const std::vector<std::string>& args_in) {
  // A copy, because the option is removed from it: init_modules expects CONFIG_FILE first and
  // SYSTEM_DIR second.
  std::vector<std::string> args = args_in;
  const bool build = !args.empty() && args[0] == "--build-confinfo";
  if (build) args.erase(args.begin());
  // Counted after the option is gone, so exactly the two names must remain; a mode letter or LOCAL
  // is refused.
  if (args.size() != 2) {
    std::fprintf(stderr, "Usage:   vardelo --check [--build-confinfo] CONFIG_FILE SYSTEM_DIR\n");
    return 2;
  }
  // Must run before check_setup, which reads the configuration name and system directory from the
  // session state.
  init_modules(args);
  // Set by hand because start_session, which sets it for a call, is not run here.
  support::session_state().program_name = support::kProgramName;
  const std::vector<CheckItem> items = check_setup(build);
  int errors = 0, warnings = 0;
  for (const CheckItem& i : items) {
    std::printf("%s\n", check_line(i).c_str());
    if (i.level == L::kError) ++errors;
    if (i.level == L::kWarning) ++warnings;
  }
  // Warnings do not affect the verdict: 0 errors and 3 warnings print "0 errors, 3 warnings: a
  // call would work" and the exit code is 0.
  std::printf("%s, %s: %s\n", plural(errors, "error").c_str(), plural(warnings, "warning").c_str(),
              errors ? "a call would not work" : "a call would work");
  std::fflush(stdout);
  return errors ? 1 : 0;
}

}  // namespace session
