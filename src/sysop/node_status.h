// This node's record in the shared node status file (multi-node systems only).
#pragma once

namespace sysop {

inline constexpr int kNodeRecordSize = 53;

// Writes this node's status letter ("E" entering a message, "A"/"U" the
// caller's availability, " " none, "@" going down); nothing on a single-node
// system or when the letter is the one written last.
void set_node_status(char letter);
void reset_node_status_for_tests();

}  // namespace sysop
