// Wires the sysop's status area and keys into the terminal layer, which
// cannot call upward: the key handler of emit's keyboard poll and get_key's
// wait, and the status redraw of the key wait and set_command_letter.
#pragma once

namespace sysop {

// Installs the hooks (idempotent): the key handler, the status redraw and
// the chat-running test.  init_status_area runs it.
void install_sysop_hooks();

}  // namespace sysop
