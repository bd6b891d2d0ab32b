// Leaving out colour sequences and cursor moves that change nothing on the
// caller's screen, and shortening the moves that can be shorter.
#include "terminal/line_memory.h"

#include <algorithm>

#include "support/scan.h"

namespace terminal {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::size_t kLongestSequence = 40;  // longer: not ours, sent as it is
constexpr int kColumns = 80;
constexpr int kRowsEveryTerminalHas = 24;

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

// The numbers of a control sequence's parameters (ESC [ p ; p final): at most
// two, an empty one as 0.  False for anything else (private markers,
// intermediates, more parameters, numbers too long to be ours).
bool parameters(std::string_view seq, int& first, int& second, int& count) {
  std::string_view p = seq.substr(2, seq.size() - 3);
  first = second = 0;
  count = p.empty() ? 0 : 1;
  int* at = &first;
  int digits = 0;
  for (char c : p) {
    if (c == ';') {
      if (++count > 2) return false;
      at = &second;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 4) return false;
      *at = *at * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return true;
}

// One past the final byte of the sequence that starts at `esc`, when all of
// it is in `in` and it is not too long to be ours; npos otherwise (the
// sequence is then read byte by byte).
std::size_t whole_sequence_end(std::string_view in, std::size_t esc) {
  if (esc + 1 >= in.size()) return std::string_view::npos;
  if (in[esc + 1] != '[') return esc + 2;
  for (std::size_t k = esc + 2; k < in.size() && k - esc < kLongestSequence; ++k)
    if (final_byte(in[k])) return k + 1;
  return std::string_view::npos;
}

std::string csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) s += std::to_string(n);
  s += final;
  return s;
}

// The shortest bytes that take the cursor from column `from` to `to` of its row.
std::string along_row(int from, int to) {
  if (to == from) return {};
  if (to == 1) return "\r";
  if (to > from) return csi(to - from, 'C');
  // Up to three columns back a backspace each is shorter.
  if (from - to <= 3) return std::string(static_cast<std::size_t>(from - to), '\b');
  std::string back = csi(from - to, 'D'), again = "\r" + csi(to - 1, 'C');
  return again.size() < back.size() ? again : back;
}

}  // namespace

void LineMemory::forget() {
  last_.clear();
  cursor_unknown();
  // A sequence cut off by the hand-over goes no further.
  seq_.clear();
  in_escape_ = passing_ = false;
}

bool LineMemory::passes(std::string_view in) {
  if (in_escape_ || passing_ || in.find(kEsc) != std::string_view::npos) return false;
  text(in);
  return true;
}

void LineMemory::follow_text(std::string_view run) {
  std::size_t i = 0;
  while (row_ != 0) {
    // The printable run up to the next control byte, counted whole.
    const std::size_t at = std::min(support::find_control(run, i), run.size());
    if (col_ + static_cast<int>(std::min<std::size_t>(at - i, kColumns)) >= kColumns) return cursor_unknown();
    col_ += static_cast<int>(at - i);
    if (at == run.size()) return;
    i = at + 1;
    switch (run[at]) {
      case '\r': col_ = 1; break;
      case '\a': break;
      case '\b':
        if (col_ <= 1) return cursor_unknown();
        --col_;
        break;
      default: return cursor_unknown();  // a line feed may scroll; others differ
    }
  }
}

void LineMemory::cursor_position(std::string_view seq, std::string& out) {
  int r = 0, c = 0, count = 0;
  if (!parameters(seq, r, c, count)) {
    cursor_unknown();
    out += seq;
    return;
  }
  if (r == 0) r = 1;
  if (c == 0) c = 1;
  if (c >= kColumns) {
    // The last column (or past it, where a terminal stops the cursor at
    // its own width): the cursor is not followed from there.
    cursor_unknown();
    out += seq;
    return;
  }
  std::string move(seq);
  // Relative moves up and down only from a row every terminal has: a
  // cursor sent past its last row stands on that row instead.
  if (row_ != 0 && (r == row_ || row_ <= kRowsEveryTerminalHas)) {
    std::string m;
    if (r == row_) {
      m = along_row(col_, c);
    } else if (r > row_ && c == 1 && r <= kRowsEveryTerminalHas) {
      // Line feeds, which never scroll here: a terminal that adds a carriage
      // return to each leaves the cursor on column 1 all the same.
      if (col_ != 1) m = "\r";
      m.append(static_cast<std::size_t>(r - row_), '\n');
    } else {
      m = r < row_ ? csi(row_ - r, 'A') : csi(r - row_, 'B');
      m += along_row(col_, c);
    }
    if (m.size() <= seq.size()) move = m;
  }
  // A row past the terminal's last stops the cursor on the last one; moves
  // along it stay right, and a move to another row is sent whole.
  row_ = r;
  col_ = c;
  out += move;
}

void LineMemory::finish_sequence(std::string_view seq, std::string& out) {
  const char final = seq.back();
  const bool csi = seq.size() >= 3 && seq[1] == '[';
  if (csi && final == 'm') {
    if (seq == last_) return;  // changes nothing
    last_.assign(seq);
    out += seq;
    return;
  }
  if (csi && (final == 'H' || final == 'f')) {
    cursor_position(seq, out);
    return;
  }
  if (!csi || !keeps_attribute(final)) last_.clear();
  // Where the cursor is after the sequence.
  if (row_ != 0 && csi && (final == 'C' || final == 'D' || final == 'A')) {
    int n = 0, unused = 0, count = 0;
    if (!parameters(seq, n, unused, count) || count > 1) n = -1;
    else if (n == 0) n = 1;
    if (n > 0 && final == 'C' && col_ + n < kColumns) col_ += n;
    else if (n > 0 && final == 'D' && col_ - n >= 1) col_ -= n;
    else if (n > 0 && final == 'A' && row_ - n >= 1) row_ -= n;
    else cursor_unknown();
  } else if (!(csi && final == 'K')) {
    // A cursor save too: it moves the cursor home on some terminals.
    cursor_unknown();
  }
  out += seq;
}

void LineMemory::filter(std::string_view in, std::string& out) {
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
        text(in.substr(i));
        out.append(in.substr(i));
        return;
      }
      text(in.substr(i, esc - i));
      out.append(in.substr(i, esc - i));
      // The usual case: the whole sequence is in this piece.
      std::size_t end = whole_sequence_end(in, esc);
      if (end != std::string_view::npos) {
        finish_sequence(in.substr(esc, end - esc), out);
        i = end;
        continue;
      }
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
      finish_sequence(seq_, out);
      seq_.clear();
    } else if (seq_.size() > kLongestSequence) {
      pass_rest(out);
    }
  }
  // Cut between two sends: what there is goes now, the rest as it comes.
  if (in_escape_) pass_rest(out);
}

std::string_view LineMemory::send(std::string_view in, std::string& scratch) {
  std::size_t i = 0;
  if (!in_escape_ && !passing_) {
    for (;;) {
      const std::size_t esc = in.find(kEsc, i);
      text(in.substr(i, esc == std::string_view::npos ? std::string_view::npos : esc - i));
      if (esc == std::string_view::npos) return in;
      i = esc;
      const std::size_t end = whole_sequence_end(in, esc);
      if (end == std::string_view::npos || end - esc < 3 || in[esc + 1] != '[' || in[end - 1] != 'm') break;
      // A colour goes out as it is unless it is the one sent last.
      const std::string_view seq = in.substr(esc, end - esc);
      if (seq == last_) break;
      last_.assign(seq);
      i = end;
    }
  }
  // Something from i on may change: what came before goes as it was.
  scratch.assign(in.substr(0, i));
  filter(in.substr(i), scratch);
  return scratch;
}

void LineMemory::pass_rest(std::string& out) {
  in_escape_ = false;
  last_.clear();
  cursor_unknown();
  out += seq_;
  seq_.clear();
  passing_ = true;
}

}  // namespace terminal
