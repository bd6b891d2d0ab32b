// What the caller's terminal was last told: its colour and where its cursor
// stands.  A colour sequence (ESC [ ... m) equal to the one sent last, with
// nothing between that could have changed the attribute, changes nothing and
// is left out: every parameter of such a sequence sets a state, so sending it
// twice in a row is the same as once.  A cursor position (ESC [ row ; col H
// or f) where the cursor is known to stand is left out too, and one the
// cursor can reach with fewer bytes goes as those: a carriage return for
// column 1 of the same row, line feeds (after a carriage return unless the
// cursor is on column 1) for column 1 of a row below (rows up to 24, which
// every terminal has, so a line feed never scrolls), ESC [ n A or B up or
// down and ESC [ n C or D (or up to three backspaces) along the row.  The caller's screen stays the same
// cell for cell.
//
// The cursor is known from a cursor position on, through printable text (80
// columns; reaching the last column makes it unknown, as terminals differ in
// where they leave the cursor then), carriage returns, backspaces, bells and
// moves along the row or up, erasing to the end of the line and colours; a
// line feed, any other control character or escape (a cursor save too: some
// terminals move the cursor home on it), a sequence cut between two sends or
// one that never ends makes it unknown until the next cursor position.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace terminal {

class LineMemory {
 public:
  // Appends `in` to `out` without what changes nothing, moves shortened.  A
  // sequence split between two calls goes out as it is.
  void filter(std::string_view in, std::string& out);
  // True when `in` goes out unchanged (no escape in it and none begun); its
  // characters are counted into the cursor's place.  False: filter it.
  bool passes(std::string_view in);
  // What goes out for `in`, as filter makes it: `in` itself while it goes
  // out unchanged (text, and colours that change the colour), else the
  // filtered bytes, in `scratch`.
  std::string_view send(std::string_view in, std::string& scratch);
  // The caller's attribute and cursor are no longer known (output thrown
  // away, the line handed over or opened again).
  void forget();

 private:
  // A whole escape sequence: what goes out for it.
  void finish_sequence(std::string_view seq, std::string& out);
  // A cursor position: what goes out for it, and where the cursor is then.
  void cursor_position(std::string_view seq, std::string& out);
  // Plain text: where it leaves the cursor (nothing to follow while the
  // cursor is unknown).
  void text(std::string_view run) {
    if (row_ != 0) follow_text(run);
  }
  void follow_text(std::string_view run);
  void cursor_unknown() { row_ = col_ = 0; }
  // The sequence read so far goes out as it is, and so does its rest: what
  // it does is not known.
  void pass_rest(std::string& out);

  // The colour sequence the caller was sent last; empty: unknown.  Held in
  // place (a longer one than it holds is not ours: unknown).
  class Last {
   public:
    bool operator==(std::string_view seq) const {
      return seq.size() == n_ && seq.size() != 0 && std::memcmp(seq.data(), bytes_, n_) == 0;
    }
    void assign(std::string_view seq) {
      n_ = seq.size() <= sizeof bytes_ ? seq.size() : 0;
      std::memcpy(bytes_, seq.data(), n_);
    }
    void clear() { n_ = 0; }

   private:
    char bytes_[48];
    std::size_t n_ = 0;
  } last_;
  std::string seq_;       // an escape sequence being read
  bool in_escape_ = false;
  bool passing_ = false;  // the rest of a sequence begun in an earlier call: sent as it is
  int row_ = 0, col_ = 0;  // the cursor, 1-based; 0: unknown
};

}  // namespace terminal
