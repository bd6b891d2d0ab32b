// run_external: the hand-over of the line and records around a program run
// by the command interpreter, and the quoting that keeps caller text inert.
#include "session/external.h"

#include <optional>
#include <vector>

#include "hostfiles/call_files.h"
#include "hostfiles/door_record.h"
#include "hostfiles/users.h"
#include "platform/dos_names.h"
#include "platform/fs.h"
#include "platform/line.h"
#include "platform/process.h"
#include "session/hooks.h"
#include "session/host_files.h"
#include "session/log.h"
#include "support/session_state.h"
#include "support/settings.h"
#include "support/shortstr.h"
#include "terminal/console.h"
#include "terminal/tokens.h"
#include "terminal/more.h"
#include "terminal/serial.h"

namespace session {

namespace {

constexpr std::string_view kSwitches = "/e:1000 /c ";

// The caller's line when it is an inherited socket ("fd:N"): the program
// gets it too.
int inherited_line_fd() {
  const auto& line_name = support::setting(support::Setting::kelcomm);
  return line_name ? platform::inherited_line_fd(*line_name) : -1;
}

}  // namespace

void check_command_length(support::Str255& line) {
  if (line.size() < 126) return;
  show_and_log("WARNING: COMMAND LINE TOO LONG!", true);
  show_and_log(line.view(), true);
  show_and_log("PLEASE RE-CONFIGURE TO USE SHORTER DIRECTORY NAMES.", true);
  line.clear();
}

namespace {

bool run_prepared(const ShellCommand& cmd, const std::vector<std::string>& args) {
  if (terminal::com_is_open()) terminal::com_drain();
  support::Str255 param(std::string(kSwitches) + cmd.shown);
  check_command_length(param);
  if (param.empty()) return false;

  const bool save = !support::setting(support::Setting::nosave);
  // A local run has no host record: it never read one, so it writes none for
  // the program and reads none back (a file there is another caller's).
  const bool host_record = !support::session_state().local_session;
  const bool line_was_open = terminal::com_is_open();
  if (save) {
    save_caller();
    if (host_record) save_host_record();
    terminal::com_close();
  }
  std::string program = comspec();
  terminal::console_suspend();
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::run_program(program, argv, inherited_line_fd());
  terminal::console_resume();
  if (save) {
    if (line_was_open) terminal::com_reopen();
    if (host_record) load_host_record();
    load_caller();
  }

  // A program run by the logoff (its batch) leaves the count in the logoff's
  // range, so that what it leaves in $DOOR.RES still reaches the caller.
  auto& line_count = terminal::more_state().line_count;
  if (!terminal::is_logoff_output(line_count)) line_count = 1;
  take_door_command();
  const SessionHooks& hooks = session_hooks();
  if (hooks.redraw_status) hooks.redraw_status();
  if (hooks.show_transfer_list) hooks.show_transfer_list();
  return true;
}

}  // namespace

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\0') continue;
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
  return out;
}

namespace {

// Where the interpreter is in the sysop's command text, so that a value put
// in its place is read as one word of data whatever quotes surround it.
enum class Quoting { none, single, dbl };

// A reference to positional parameter n in the given quoting.  A parameter's
// value is never read again as shell syntax, so nothing in it runs.
std::string parameter_ref(std::size_t n, Quoting q) {
  std::string ref = "${" + std::to_string(n) + "}";
  switch (q) {
    case Quoting::none: return '"' + ref + '"';
    case Quoting::dbl: return ref;
    case Quoting::single: return "'\"" + ref + "\"'";
  }
  return ref;
}

}  // namespace

ShellCommand build_shell_command(std::string_view sysop_text, std::string_view caller_text) {
  ShellCommand c;
  Quoting q = Quoting::none;
  bool escaped = false;
  std::size_t i = 0;
  while (i < sysop_text.size()) {
    char ch = sysop_text[i];
    if (!escaped && (ch == '$' || ch == '@')) {
      if (auto t = terminal::value_token_at(sysop_text, i)) {
        c.args.push_back(t->second);
        c.shell += parameter_ref(c.args.size(), q);
        c.shown += t->second;
        i += t->first;
        continue;
      }
    }
    if (escaped) {
      escaped = false;
    } else if (q == Quoting::single) {
      if (ch == '\'') q = Quoting::none;
    } else if (ch == '\\') {
      escaped = true;
    } else if (ch == '\'') {
      if (q == Quoting::none) q = Quoting::single;
    } else if (ch == '"') {
      q = q == Quoting::dbl ? Quoting::none : Quoting::dbl;
    }
    c.shell += ch;
    c.shown += ch;
    ++i;
  }
  std::size_t p = 0;
  while (p < caller_text.size()) {
    while (p < caller_text.size() && caller_text[p] == ' ') ++p;
    if (p == caller_text.size()) break;
    std::size_t e = caller_text.find(' ', p);
    if (e == std::string_view::npos) e = caller_text.size();
    std::string_view word = caller_text.substr(p, e - p);
    c.args.emplace_back(word);
    c.shell += ' ';
    c.shell += parameter_ref(c.args.size(), q);
    c.shown += ' ';
    c.shown += word;
    p = e;
  }
  for (auto& a : c.args) std::erase(a, '\0');
  return c;
}

std::string comspec() {
  const auto& v = support::setting(support::Setting::comspec);
  if (v && !v->empty()) return *v;
  return "/bin/sh";
}

bool run_external(std::string_view command, std::string_view caller_text) {
  ShellCommand cmd = build_shell_command(command, caller_text);
  std::vector<std::string> args{"-c", cmd.shell};
  if (!cmd.args.empty()) {
    args.emplace_back("vardelo");  // $0 of the command
    args.insert(args.end(), cmd.args.begin(), cmd.args.end());
  }
  return run_prepared(cmd, args);
}

bool run_external_script(std::string_view dos_name) {
  ShellCommand cmd;
  cmd.shown = std::string(dos_name);
  auto host = platform::dos_path(dos_name);
  if (host.error != 0) return false;
  cmd.shell = shell_quote(host.path);
  return run_prepared(cmd, {host.path});
}

}  // namespace session
