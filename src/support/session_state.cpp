// The session state's one instance.
#include "support/session_state.h"

namespace support {

namespace {
SessionState g_state;
}

SessionState& session_state() { return g_state; }

void reset_session_state_for_tests() { g_state = SessionState{}; }

void end_session() { g_state.session_ending = true; }

}  // namespace support
