// After a save whose end is in doubt (the write that puts the comment in, or
// the undo after it, failed: a network volume that lost our lock may still
// make it): the comment is kept in a file of its own, and once the base can
// be read again the caller and the log are told whether it went in.  Never
// "saved" for a comment that is not there, never "not saved" for one that is.
#pragma once

#include <cstdint>

#include "msgbase/format.h"

namespace editor {

// Looks this many times, kDoubtfulCheckWaitMs apart, while the caller is
// there; once, when the caller has gone (the host is waiting to end the call).
inline constexpr int kDoubtfulCheckTries = 4;
inline constexpr int kDoubtfulCheckWaitMs = 2000;

// `number` is the number the save gave the comment.
void settle_doubtful_save(const msgbase::Draft& comment, std::int32_t number);

}  // namespace editor
