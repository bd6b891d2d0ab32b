// The message base rules of msgbase/check.h, in the form the tests compare:
// "" when the base is sound, otherwise what is wrong.
#pragma once

#include <string>

#include "msgbase/check.h"

namespace testlib {

using BaseCheckOptions = msgbase::BaseCheckOptions;

inline std::string check_message_base(const std::string& msgs_path, BaseCheckOptions options = {}) {
  return msgbase::check_message_base(msgs_path, options).problem;
}

}  // namespace testlib
