// The sysop's chat with the caller (F10), the chat requests other nodes leave
// in the node status file, and the node listing (Alt-M).
#pragma once

#include <cstdint>

namespace sysop {

// F10: a shared screen until the sysop presses ESC at the local keyboard (the
// caller's ESC types nothing) or the session ends.  Nothing when one runs.
void sysop_chat();
// True while sysop_chat runs (the time limit and keyboard time-out wait).
bool chat_active();

// At the start of every line input on a multi-node system, at most once per
// chat_poll_seconds: announces the first request for this node, once a session.
void check_chat_requests();

// Alt-M: every node's record of the node status file with its status text,
// stopped (the file still read to its end) by a "no" at the More prompt.
// Nothing on a single-node system.
void list_nodes();

// Module state.
struct ChatState {
  bool chat_active = false;
  bool request_check_enabled = true;
  std::int32_t last_request_check = 0;  // seconds of the day
};
void reset_chat_for_tests();

}  // namespace sysop
