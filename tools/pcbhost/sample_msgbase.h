// The sample system's conferences and message bases for `pcbhost init`, and the
// `pcbhost messages DIR [CONF]` listing read through the door's own reader.
#pragma once

#include <string>

namespace pcbhost {

// Writes the conference configuration and the message bases under dir (paths
// from layout.h).  Returns false with err set on failure.
bool write_sample_message_bases(const std::string& dir, std::string& err);
// Prints the base of conference conf (find_conference_base); returns an exit code.
int cmd_messages(const std::string& dir, int conf);
}  // namespace pcbhost
