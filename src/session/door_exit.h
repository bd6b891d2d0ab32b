// The end of every session that did not fail: logoff when it is ending,
// records written back, port and files given back, exit code 0.
#pragma once

namespace session {

[[noreturn]] void door_exit();

}  // namespace session
