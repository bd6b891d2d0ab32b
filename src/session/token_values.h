// The values of the tokens that read the host's files and the message base,
// for the wiring to register in the output engine's token table.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "terminal/tokens.h"

namespace session {

struct TokenValueRow {
  std::string_view name;
  terminal::TokenValue value;
};
// Every token whose value the session's records hold.
std::span<const TokenValueRow> token_values();

// $IFMEMBER-n: whether the caller is registered in conference n (the caller's
// conference flags); nullopt when the system has no conference n.
std::optional<bool> caller_member_of(long conference);
// The caller's language (host record) is not the system's.
bool caller_reads_other_language();

}  // namespace session
