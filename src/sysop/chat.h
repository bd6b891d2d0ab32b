// The sysop's chat with the caller (F10) and the node listing (Alt-M), in a
// first form: the chat only marks its start and end, the listing shows nothing.
#pragma once

namespace sysop {

void sysop_chat();
bool chat_active();
void list_nodes();

}  // namespace sysop
