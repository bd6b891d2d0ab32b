// The line counter of the More prompt and the "Press (Enter) to continue:" pause.
#pragma once

#include <cstdint>

namespace terminal {

struct MoreState {
  std::int16_t line_count = 0;   // lines on this page, or a state (see more.cpp)
  bool screen_moved = false;
};
MoreState& more_state();
void reset_more_for_tests();

// "Press (Enter) to continue:" and wait for Enter (or the end of the session).
void more_pause();
// @MORE@: the prompt is due at the next check.
void force_more();
// Wipes the prompt line (CR and spaces, or CR ESC[K with graphics).
void erase_prompt_line(int extra);
// True when output should stop (session ending or listing stopped).
bool more_check();

}  // namespace terminal
