// The session's hooks, one set per process.
#include "session/hooks.h"

namespace session {

SessionHooks& session_hooks() {
  static SessionHooks hooks;
  return hooks;
}

}  // namespace session
