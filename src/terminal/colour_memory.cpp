// Leaving out colour sequences that change nothing on the caller's screen.
#include "terminal/colour_memory.h"

namespace terminal {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::size_t kLongestSequence = 40;  // longer: not ours, sent as it is

bool final_byte(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Sequences that move the cursor or blank cells but leave the attribute as
// it is; anything else (a reset, a cursor restore that may bring an old
// attribute back) makes the attribute unknown.
bool keeps_attribute(char final) {
  switch (final) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'f': case 'J': case 'K': case 's':
      return true;
    default:
      return false;
  }
}

}  // namespace

void ColourMemory::forget() {
  last_.clear();
  // A sequence cut off by the hand-over goes no further.
  seq_.clear();
  in_escape_ = passing_ = false;
}

void ColourMemory::finish_sequence(std::string& out) {
  const char final = seq_.back();
  const bool csi = seq_.size() >= 3 && seq_[1] == '[';
  if (csi && final == 'm') {
    if (seq_ == last_) {
      seq_.clear();
      return;  // changes nothing
    }
    last_ = seq_;
  } else if (!csi || !keeps_attribute(final)) {
    last_.clear();
  }
  out += seq_;
  seq_.clear();
}

void ColourMemory::filter(std::string_view in, std::string& out) {
  std::size_t i = 0;
  while (i < in.size()) {
    if (passing_) {
      char c = in[i++];
      out += c;
      if (final_byte(c)) passing_ = false;
      continue;
    }
    if (!in_escape_) {
      std::size_t esc = in.find(kEsc, i);
      if (esc == std::string_view::npos) {
        out.append(in.substr(i));
        return;
      }
      out.append(in.substr(i, esc - i));
      seq_.assign(1, kEsc);
      in_escape_ = true;
      i = esc + 1;
      continue;
    }
    char c = in[i++];
    seq_ += c;
    // ESC [ params final, or a two-byte ESC x.
    bool done = seq_.size() == 2 ? c != '[' : final_byte(c);
    if (done) {
      in_escape_ = false;
      finish_sequence(out);
    } else if (seq_.size() > kLongestSequence) {
      in_escape_ = false;
      last_.clear();
      out += seq_;
      seq_.clear();
      passing_ = true;
    }
  }
  if (in_escape_) {
    // Cut between two sends: what there is goes now, the rest as it comes.
    in_escape_ = false;
    last_.clear();
    out += seq_;
    seq_.clear();
    passing_ = true;
  }
}

}  // namespace terminal
