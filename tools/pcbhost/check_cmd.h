// `pcbhost check`: whether a message base and its index agree, for sysops and
// for the tests that share one base between many nodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pcbhost {

struct BaseCheck {
  std::int32_t high = 0, low = 0, active_count = 0;
  bool locked = false;
  int messages = 0;                   // index entries that name a message
  std::vector<std::string> problems;  // empty: consistent
};

// The base whose message file is `msgs_path` (its index beside it).
BaseCheck check_message_base(const std::string& msgs_path);
// Prints the check of conference conf of the sample system in dir; 0 when
// consistent, 1 when damaged, 2 for a bad conference number.
int cmd_check(const std::string& dir, int conf);

}  // namespace pcbhost
