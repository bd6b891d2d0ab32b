// What the caller's terminal was last told about colour: a colour sequence
// (ESC [ ... m) equal to the one sent last, with nothing between that could
// have changed the attribute, changes nothing and is left out.  Every
// parameter of such a sequence sets a state, so sending it twice in a row is
// the same as once; the caller's screen stays the same cell for cell.
#pragma once

#include <string>
#include <string_view>

namespace terminal {

class ColourMemory {
 public:
  // Appends `in` to `out` without the colour sequences that change nothing.
  // A sequence split between two calls goes out as it is.
  void filter(std::string_view in, std::string& out);
  // `in` would pass the filter unchanged: no escape in it and none begun.
  bool passes(std::string_view in) const { return !in_escape_ && !passing_ && in.find('\x1b') == std::string_view::npos; }
  // The caller's attribute is no longer known (output thrown away, the line
  // handed over or opened again).
  void forget();

 private:
  void finish_sequence(std::string& out);

  std::string last_;      // the colour sequence the caller was sent last; empty: unknown
  std::string seq_;       // an escape sequence being read
  bool in_escape_ = false;
  bool passing_ = false;  // the rest of a sequence begun in an earlier call: sent as it is
};

}  // namespace terminal
