// First form of the chat and the node listing.
#include "sysop/chat.h"

#include "session/log.h"
#include "terminal/output.h"

namespace sysop {

void sysop_chat() {
  terminal::new_line();
  terminal::new_line();
  session::show_and_log("Sysop CHAT active at @SYSTIME@", true);
  session::show_and_log("Sysop CHAT ended at @SYSTIME@", true);
}

bool chat_active() { return false; }

void list_nodes() { terminal::new_line(); }

}  // namespace sysop
