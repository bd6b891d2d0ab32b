// The sysop's terminal keys as PC key codes, xterm and Linux-console forms.
#include "platform/term_keys.h"

#include <gtest/gtest.h>

namespace {

using platform::decode_key;
using platform::decode_keys;

// An extended key reads as two bytes, a zero and then the scan code. The zero is built by count
// because a plain "\0" literal would convert to an empty string.
std::string ext(std::uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST(TermKeys, SequencesDecodeToPcCodes) {
  struct Case {
    const char* what;
    // A row whose input holds a zero byte has to give its length, as the Ctrl-@ rows do; a bare
    // literal would end at the first zero.
    std::string bytes;
    std::string pc;
  } cases[] = {
      {"plain text", "ab\r", "ab\r"},
      {"DEL and BS stay", "\x7f\b", "\x7f\b"},
      {"Ctrl-@ is 0 then 3, the next key its own", std::string("\0H\0", 3), ext(0x03) + "H" + ext(0x03)},
      {"Esc then Ctrl-@", std::string("\x1b\0", 2), "\x1b" + ext(0x03)},
      {"xterm F1", "\x1bOP", ext(0x3B)},
      {"xterm F4", "\x1bOS", ext(0x3E)},
      {"vt220 F1", "\x1b[11~", ext(0x3B)},
      {"F5", "\x1b[15~", ext(0x3F)},
      {"F6", "\x1b[17~", ext(0x40)},
      {"F10", "\x1b[21~", ext(0x44)},
      {"linux F1", "\x1b[[A", ext(0x3B)},
      {"linux F5", "\x1b[[E", ext(0x3F)},
      {"xterm Shift-F1", "\x1b[1;2P", ext(0x54)},
      {"old xterm Shift-F3", "\x1bO2R", ext(0x56)},
      {"xterm Shift-F5", "\x1b[15;2~", ext(0x58)},
      {"xterm Shift-F10", "\x1b[21;2~", ext(0x5D)},
      {"linux Shift-F1", "\x1b[23~", ext(0x54)},
      {"linux Shift-F3", "\x1b[25~", ext(0x56)},
      {"linux Shift-F5", "\x1b[28~", ext(0x58)},
      {"linux Shift-F10", "\x1b[34~", ext(0x5D)},
      {"arrows", "\x1b[A\x1b[B\x1b[D\x1b[C", ext(0x48) + ext(0x50) + ext(0x4B) + ext(0x4D)},
      {"application arrows", "\x1bOA\x1bOD", ext(0x48) + ext(0x4B)},
      {"Ctrl-Left/Right xterm", "\x1b[1;5D\x1b[1;5C", ext(0x73) + ext(0x74)},
      {"Ctrl-Left/Right rxvt", "\x1bOd\x1bOc", ext(0x73) + ext(0x74)},
      {"Home/End xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", ext(0x47) + ext(0x4F) + ext(0x47) + ext(0x4F)},
      {"Home/End linux", "\x1b[1~\x1b[4~", ext(0x47) + ext(0x4F)},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", ext(0x52) + ext(0x53) + ext(0x49) + ext(0x51)},
      {"Alt letters", "\x1b" "b\x1b" "F\x1bi\x1bm\x1bn\x1bp\x1bx",
       ext(0x30) + ext(0x21) + ext(0x17) + ext(0x32) + ext(0x31) + ext(0x19) + ext(0x2D)},
      {"Alt-O alone", "\x1bO", ext(0x18)},
      {"lone ESC", "\x1b", "\x1b"},
      {"ESC ESC", "\x1b\x1b", "\x1b\x1b"},
      {"ESC then a digit key", "\x1b[", "\x1b["},
      {"unknown sequences are dropped", "\x1b[99~x\x1b[1;2;3;4A\x1b[?1;2cy", "xy"},
      {"UTF-8 typed as CP437", "\xc3\xa9\xe2\x94\x80", "\x82\xc4"},
      {"UTF-8 with no PC character", "\xe2\x82\xac!", "!"},
      {"stray continuation bytes", "\x80\xbfz", "z"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_keys(c.bytes), c.pc) << c.what;
}

// With false, more bytes may still come, so an unfinished sequence consumes nothing. With true the
// wait is over and something has to be consumed, or a caller looping over its input would never
// advance. The last prefix is two bytes of a three-byte UTF-8 character.
TEST(TermKeys, BegunSequenceWaitsUntilTimedOut) {
  for (std::string_view prefix : {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1b[[", "\xe2\x94"}) {
    EXPECT_EQ(decode_key(prefix, false).consumed, 0) << prefix.size();
    EXPECT_GT(decode_key(prefix, true).consumed, 0) << prefix.size();
  }
  // A complete key is taken at once, with the rest left for the next call.
  auto d = decode_key("\x1b[A\x1b", false);
  // ESC [ A is taken and the trailing ESC stays behind; the two output bytes are the zero and the
  // scan code of the arrow.
  EXPECT_EQ(d.consumed, 3);
  EXPECT_EQ(d.out_len, 2);
}

TEST(TermKeys, RunawayAndHostileInputEnds) {
  // A sequence that never ends, and a burst of noise, never hang or keep bytes.
  // A sequence that runs on is cut after 32 bytes; what follows is typed text.
  std::string runaway = "\x1b[" + std::string(1000, '1');
  // Of the 1002 bytes, ESC, '[' and 31 digits go, so the 32 are counted after the ESC. The other
  // 969 digits come out as text.
  EXPECT_EQ(decode_keys(runaway), std::string(1000 - 31, '1'));
  std::string noise;
  // 37 is odd, so every 256 steps give each byte value once: 16 rounds of the same noise on every
  // run, ESC and UTF-8 lead bytes included.
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 37) & 0xFF);
  std::string_view rest = noise;
  int steps = 0;
  // Each pass takes at least one byte, so 4096 bytes need at most 4096 steps and the cap of 10000
  // is only a backstop.
  while (!rest.empty() && steps < 10000) {
    auto k = decode_key(rest, true);
    ASSERT_GT(k.consumed, 0);
    // Must hold before remove_prefix, which is undefined for a count beyond the end of the view.
    ASSERT_LE(static_cast<std::size_t>(k.consumed), rest.size());
    rest.remove_prefix(k.consumed);
    ++steps;
  }
  EXPECT_TRUE(rest.empty());
}

}  // namespace
