// Reading a terminal's escape sequences to their end, and what they mean.
#include "terminal/escape_keys.h"

#include "support/session_state.h"
#include "terminal/input.h"

namespace terminal {

// The ESC itself must already be taken. Each byte gets its own wait, so ESC [ 5 ~ comes back as
// csi, params "5" and final_key '~'.
EscapeSequence read_escape_sequence() {
  EscapeSequence seq;
  auto ending = [] { return support::session_state().session_ending; };
  std::uint8_t k = get_key_timed(kEscapeWaitMs);
  if (ending()) {
    seq.kind = EscapeSequence::Kind::Broken;
    return seq;
  }
  if (k == KEY_NONE) return seq;  // Alone
  if (k != '[' && k != 'O') {
    seq.kind = EscapeSequence::Kind::Other;
    seq.final_key = k;
    return seq;
  }
  seq.csi = k == '[';
  // Set ahead so that a timeout, a session end or running out of the loop all return Broken; only
  // a final byte changes it.
  seq.kind = EscapeSequence::Kind::Broken;
  for (int read = 0; read < kSequenceMax; ++read) {
    k = get_key_timed(kEscapeWaitMs);
    if (ending() || k == KEY_NONE) return seq;
    if (seq.csi && read == 0 && k == 'O') {
      seq.csi = false;  // ESC [ O x, as some terminals send it
      continue;
    }
    // Parameters past kParamsKept are still read, just not stored, so they are not left behind as
    // typing.
    if (seq.csi && k >= 0x20 && k <= 0x3F) {
      // Parameter (0x30-0x3F) and intermediate (0x20-0x2F) bytes.
      if (seq.params.size() < kParamsKept) seq.params.push_back(static_cast<char>(k));
      continue;
    }
    seq.final_key = k;
    seq.kind = EscapeSequence::Kind::Complete;
    return seq;
  }
  return seq;
}

std::uint8_t editing_key(const EscapeSequence& seq) {
  // Alone and Broken stand for no editing key.
  if (seq.kind != EscapeSequence::Kind::Complete && seq.kind != EscapeSequence::Kind::Other) return 0;
  if (seq.csi && seq.final_key == '~') {
    if (seq.params == "1" || seq.params == "7") return 23;  // Home
    if (seq.params == "4" || seq.params == "8") return 16;  // End
    if (seq.params == "2") return 22;                       // Insert
    if (seq.params == "3") return 7;                        // Delete
    if (seq.params == "5") return 18;                       // PgUp
    if (seq.params == "6") return 3;                        // PgDn
    return 0;
  }
  // Parameters are not looked at here, so ESC [ 1 ; 5 C gives 4 just like ESC [ C. Kind Other
  // comes this way too: ESC A gives 5.
  switch (seq.final_key) {
    case 'A': return 5;
    case 'B': return 24;
    case 'C': return 4;
    case 'D': return 19;
    case 'H': return 23;
    case 'F': case 'K': case 'R': return 16;
    case 'n': return 22;
    case 'q': return 3;
    case 'r': return 18;
    default: return 0;
  }
}

}  // namespace terminal
