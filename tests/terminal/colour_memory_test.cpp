// Colour sequences that change nothing are left out of what the caller gets,
// and the caller's screen stays the same cell for cell.
#include "terminal/colour_memory.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testlib/vterm_screen.h"

using terminal::ColourMemory;

namespace {

// Feeds pieces of output through a ColourMemory and compares what comes out, first against exact
// strings and then as a rendered screen. The filter remembers the current colour from one send to
// the next, so all sends of a stream must pass through the same object in order. Whenever the
// colour is no longer certain, the next colour sequence has to go out even if it repeats the last
// one.
std::string through(ColourMemory& m, const std::vector<std::string>& sends) {
  std::string out;
  for (const auto& s : sends) m.filter(s, out);
  return out;
}

TEST(ColourMemory, LeavesOutOnlyWhatChangesNothing) {
  const std::string red = "\x1b[0;1;31m", def = "\x1b[0;37;40m";
  struct Case {
    const char* what;
    std::vector<std::string> sends;
    std::string out;
  };
  // "\x1b" and "c" are separate literals because c is a hex digit and would be read as part of the
  // escape. After a split sequence the colour counts as unknown, so the red that follows is sent
  // again.
  const Case cases[] = {
      {"the same colour before every character", {def + "a", def + "b", def + "c"}, def + "abc"},
      {"a different colour goes", {red + "a", def + "b", red + "c"}, red + "a" + def + "b" + red + "c"},
      {"cursor moves and erasing keep the colour", {red + "\x1b[5;10f\x1b[K\x1b[2J\x1b[3Cx", red + "y"},
       red + "\x1b[5;10f\x1b[K\x1b[2J\x1b[3Cxy"},
      {"a cursor restore may bring back another colour", {red, "\x1b[u", red}, red + "\x1b[u" + red},
      {"other escapes make the colour unknown", {red, "\x1b" "c", red}, red + "\x1b" "c" + red},
      {"a sequence split between sends goes as it is", {red + "a\x1b[0;1", ";31mb", red + "c"},
       red + "a\x1b[0;1;31mb" + red + "c"},
      {"a lone ESC at the end goes out at once", {"x\x1b"}, "x\x1b"},
      {"a sequence that never ends is passed on", {"\x1b[" + std::string(50, '1') + "m" + red, red},
       "\x1b[" + std::string(50, '1') + "m" + red},
  };
  for (const Case& c : cases) {
    // A new memory knows no colour, so the first complete colour sequence of a case is always
    // expected in the output.
    ColourMemory m;
    EXPECT_EQ(through(m, c.sends), c.out) << c.what;
  }
}

TEST(ColourMemory, ForgetSendsTheNextColourAgain) {
  ColourMemory m;
  std::string out;
  m.filter("\x1b[0;1;31mA", out);
  // Without this call the second red would be left out as a repeat.
  m.forget();
  m.filter("\x1b[0;1;31mB", out);
  EXPECT_EQ(out, "\x1b[0;1;31mA\x1b[0;1;31mB");
}

#ifdef VARDELO_HAVE_VTERM

// Random output of the kind the door sends: text, line ends, colour
// sequences (often repeated), cursor moves and erasing, cut at random places.
TEST(ColourMemory, RenderedScreenIsTheSameCellForCell) {
  const std::vector<std::string> pieces = {
      "\x1b[0;37;40m", "\x1b[0;1;31m", "\x1b[0;1;44m", "\x1b[0m", "\x1b[1m", "\x1b[5;47m", "\x1b[0;1;33m",
      "\x1b[2J", "\x1b[K", "\x1b[3;7f", "\x1b[20;1H", "\x1b[2A", "\x1b[s", "\x1b[u", "\r\n", "\b \b",
      "text ", "x", "\xb3\xc4", "\x1b[0;37;40mq",
  };
  // The fixed seed makes a failing round repeat with the same data.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::string stream;
    for (int i = 0; i < 400; ++i) stream += pieces[rng() % pieces.size()];
    std::vector<std::string> sends;
    for (std::size_t at = 0; at < stream.size();) {
      // Pieces are 1 to 40 bytes long, so the loop always advances and many cuts fall inside an
      // escape sequence.
      sends.push_back(stream.substr(at, 1 + rng() % 40));
      at += sends.back().size();
    }
    testlib::ColourFilteredRun run = testlib::run_colour_filtered(sends);
    ASSERT_EQ(run.difference, "") << "round " << round;
    // An equal screen alone would also pass with a filter that drops nothing, so fewer bytes are
    // required too.
    EXPECT_LT(run.filtered_bytes, run.plain_bytes);
  }
}

#endif

}  // namespace
