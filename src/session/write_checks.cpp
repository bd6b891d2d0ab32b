// The writes of a call, checked at its start.
#include "session/write_checks.h"

#include "hostfiles/conferences.h"
#include "hostfiles/door_record.h"
#include "hostfiles/extuser.h"
#include "hostfiles/system_config.h"
#include "hostfiles/users.h"
#include "session/fatal.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/session_state.h"
#include "terminal/console.h"
#include "terminal/output.h"

namespace session {

namespace {

// Adds the problem when `ok` is false, with the file layer's account of it.
void note(std::vector<WriteProblem>& out, bool ok, std::uint16_t code, const std::string& name, bool blocking = true) {
  if (!ok) out.push_back({code, name, support::describe_file_failure(), blocking});
}

}  // namespace

std::vector<WriteProblem> call_write_problems(bool comment) {
  const auto& s = support::session_state();
  const auto& cfg = hostfiles::system_config();
  std::vector<WriteProblem> out;
  // The start read the caller's record and PCBOARD.SYS a moment ago, each
  // through an open for writing where the file took one: that open is the check.
  note(out, hostfiles::current_user().opened_for_writing || support::file_writable(cfg.users_file), 9998,
       cfg.users_file);
  if (!s.local_session) {
    const std::string sys = support::in_dir(s.system_dir, "PCBOARD.SYS");
    note(out, hostfiles::door_record().opened_for_writing || support::file_can_put_whole(sys), 112, sys);
  }
  if (comment) {
    const std::string base = hostfiles::main_message_file();
    // A base that cannot even be read is "not available" to the caller, not a write problem.
    const int h = base.empty() ? -1 : support::file_open_once(base, support::kModeRead);
    if (h >= 0) {
      support::file_close(h);
      note(out, support::file_writable(base), 202, base);
      const std::string index = base + ".NDX";  // the base's index, as the reader opens it
      note(out, support::file_writable(index), 201, index);
    }
    const std::string confinfo = hostfiles::confinfo_name();
    if (!support::file_exists(confinfo)) {
      note(out, support::file_can_put_whole(confinfo), 106, confinfo);
      const std::string ext(hostfiles::extuser_file_name());
      const bool there = support::file_exists(ext);
      note(out, there ? support::file_writable(ext) : support::file_can_put_whole(ext), there ? 103 : 104, ext);
    }
  }
  if (cfg.multi_node && !cfg.node_status_file.empty())
    note(out, support::file_can_create(cfg.node_status_file), 0, cfg.node_status_file, false);
  return out;
}

void check_call_writes(bool comment) {
  const std::vector<WriteProblem> problems = call_write_problems(comment);
  for (const WriteProblem& p : problems) {
    if (p.blocking) continue;
    const std::string line = "Warning: " + p.name + " cannot be written: " + p.detail;
    terminal::local_write(line + "\r\n");
    terminal::headless_report(line);
  }
  for (const WriteProblem& p : problems)
    if (p.blocking) fatal_error("[$5W$] Can't write: $3$", {.text3 = p.name, .word5 = p.code}, p.detail);
}

}  // namespace session
