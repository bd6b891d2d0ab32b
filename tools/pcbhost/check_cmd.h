// `pcbhost check`: whether a message base and its index agree, for sysops and
// for the test of many nodes sharing one base.
#pragma once

#include <string>

namespace pcbhost {

// Prints the check of conference conf of the sample system in dir; 0 when
// consistent, 1 when damaged, 2 for a bad conference number.
int cmd_check(const std::string& dir, int conf);

}  // namespace pcbhost
