// This node's record in the shared node status file (multi-node systems only),
// and the layout of the file: 53-byte records without a header, record k
// belonging to node k + 1, every field plain space-padded characters.
#pragma once

#include <string_view>

namespace sysop {

inline constexpr int kNodeRecordSize = 53;
namespace node_rec {
inline constexpr int status = 0;        // 1: the status letter, or 2 digits: a chat request for that node
inline constexpr int node = 2;          // 2: this record's node number (blank: no node)
inline constexpr int name = 4;          // 25: the caller's full name
inline constexpr int name_width = 25;
inline constexpr int city = 29;         // 24: the caller's city
inline constexpr int city_width = 24;
}  // namespace node_rec

// Writes this node's status letter ("E" entering a message, "A"/"U" the
// caller's availability, " " none, "@" going down); nothing on a single-node
// system or when the letter is the one written last.
void set_node_status(char letter);
// The next set_node_status writes even an unchanged letter (after a look at
// the file, which another node may have changed).
void forget_node_status();
void reset_node_status_for_tests();

// The status text of a letter; "Chatting with node" for one not in the table.
std::string_view node_status_text(char letter);
// This node's number from the configuration (digits only), 0 when it is not
// a usable node number (outside 1..99).
int this_node_number();

}  // namespace sysop
