// Whether a message whose save ended in doubt is in the base: the write that
// puts it in (or the undo after it) failed, which on a network volume that
// lost our lock does not mean it was not made.  The base is read afresh, on
// handles of its own, the way every reader finds a message.
#pragma once

#include <cstdint>
#include <string_view>

namespace msgbase {

enum class SaveCheck {
  kIn,          // the index names a header of that number, not killed
  kNotIn,       // the base can be read and does not hold it
  kUnreadable,  // the base cannot be read (yet)
};

// One look (one open of each file, nothing retried or waited for).
SaveCheck check_saved(std::string_view msg_file_name, std::int32_t number);

}  // namespace msgbase
