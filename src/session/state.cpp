// The session state's one instance and the storing of the command line.
#include "session/state.h"

namespace session {

namespace {
SessionState g_state;
}

SessionState& session_state() { return g_state; }

void reset_session_state_for_tests() { g_state = SessionState{}; }

void store_arguments(const std::vector<std::string>& args) {
  SessionState& s = g_state;
  s.args = args;
  if (args.size() >= 1) s.config_file_name = args[0];
  if (args.size() >= 2) {
    s.system_dir = args[1];
    // A drive root such as C:\ is kept as C: so joining names adds the backslash.
    if (s.system_dir.size() == 3) s.system_dir.resize(2);
  }
  if (args.size() >= 3 && !args[2].empty()) {
    s.door_mode_letter = args[2][0];
    s.more_prompts_off = args[2].size() == 2 && args[2][1] == 'G';
  }
  s.local_session = !args.empty() && args.back() == "LOCAL";
}

void end_session() { g_state.session_ending = true; }

}  // namespace session
