// The sample system's conferences and message bases for `pcbhost init`, and the
// `pcbhost messages DIR [CONF]` listing read through the door's own reader.
#pragma once

#include <string>

namespace pcbhost {

// Writes the conference configuration and the message bases under dir (paths
// from layout.h).  Returns false with err set on failure.
bool write_sample_message_bases(const std::string& dir, std::string& err);
// Prints the base of conference conf; returns an exit code.
int cmd_messages(const std::string& dir, int conf);
// True when conf is one of the sample system's conferences; otherwise says so
// on standard error.
bool sample_conference(int conf);
// The host path of conference conf's message file under dir, each name found
// without regard to case as the door finds it (a tree kept in lower case).
std::string sample_base_path(const std::string& dir, int conf);

}  // namespace pcbhost
