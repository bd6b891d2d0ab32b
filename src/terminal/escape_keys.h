// The rest of an escape sequence a caller's terminal sent after ESC: the
// cursor and editing keys of VT, xterm, PuTTY and tmux (ESC [ 1~ .. 8~,
// ESC [ H / F, ESC O H / F, the arrows), read to their end so that none of
// their bytes is typed.
#pragma once

#include <cstdint>
#include <string>

namespace terminal {

// How long the next byte of a sequence may take (and a lone ESC waits).
constexpr int kEscapeWaitMs = 500;

struct EscapeSequence {
  enum class Kind {
    Alone,      // nothing followed within the wait: the Escape key itself
    Complete,   // ESC [ parameters final, or ESC O final
    Broken,     // ESC [ or ESC O and then nothing, or the session ended
    Other,      // ESC and one key that starts no sequence (VT52 ESC A, ESC x)
  };
  Kind kind = Kind::Alone;
  bool csi = false;             // ESC [ (else ESC O, or Other)
  std::string params;           // parameter bytes of a CSI, at most kParamsKept
  std::uint8_t final_key = 0;   // the final byte, or the key after ESC for Other
};
constexpr std::size_t kParamsKept = 16;
// A sequence longer than this is read no further (the rest is typing).
constexpr int kSequenceMax = 4096;

// Reads what follows an ESC already taken (through get_key_timed, with every
// watchdog running).  ESC [ O x is read as ESC O x.
EscapeSequence read_escape_sequence();

// The editing key a sequence stands for, as the visual editor's control key
// (Home 23, End 16, Insert 22, Delete 7, PgUp 18, PgDn 3, the arrows 5 24 4
// 19), also for the finals its table lists (K R q r n); 0 for a sequence
// that is no key.
std::uint8_t editing_key(const EscapeSequence& seq);

}  // namespace terminal
