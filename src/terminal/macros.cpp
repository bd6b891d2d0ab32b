// expand_macros and remove_macros.  One pass over the text finds every token
// in it ("$" or "@" and what follows, looked up in the token table); the
// tokens are then taken in the table's order, and each replacement restarts
// from the first row, so tokens inside values are expanded too (up to 19
// restarts).  Only the text a replacement puts in, and the few characters
// around it, are looked at again.
#include "terminal/macros.h"

#include <algorithm>
#include <array>
#include <vector>

#include "support/numbers.h"
#include "support/session_state.h"
#include "terminal/output.h"
#include "terminal/tokens.h"

namespace terminal {

namespace {

constexpr std::string_view kDeleted = "(deleted)";
constexpr int kMaxRestarts = 20;
constexpr int kMaxReplacements = 10;
constexpr std::size_t kMaxValue = 128;
constexpr std::size_t kMaxText = 255;

// The work text and every token in it, kept up to date through each edit.
class Expansion {
 public:
  Expansion(std::string_view text, bool removal, const support::Placeholders& ph)
      : rows_(token_rows()), removal_(removal), ph_(ph), w_(text.substr(0, kMaxText)) {
    found_.reserve(16);
    lex(0, w_.size(), 0);
  }

  void run() {
    const std::size_t last = static_cast<std::size_t>(
        std::find_if(rows_.begin(), rows_.end(), [](const TokenRow& r) { return r.last; }) - rows_.begin());
    int restarts = 1;
    for (std::size_t r = 0;;) {
      while (r < last && count_[r] == 0) ++r;
      if (r == last) break;
      act(r);
      if (rows_[r].restarts && restarts < kMaxRestarts) {
        ++restarts;
        r = 0;
      } else {
        ++r;
      }
    }
    for (std::size_t r = last; r < rows_.size(); ++r)
      if (count_[r] != 0) act(r);
  }

  std::string_view text() const { return w_; }

 private:
  struct Found {
    std::size_t pos;
    std::size_t row;
  };

  std::size_t length(const Found& f) const { return rows_[f.row].name.size(); }

  // Records the tokens that begin in [from, to) and end after `after`.
  void lex(std::size_t from, std::size_t to, std::size_t after) {
    to = std::min(to, w_.size());
    for (std::size_t p = from; p < to; ++p) {
      if (w_[p] != '$' && w_[p] != '@') continue;
      const TokenRow* row = token_at(w_, p);
      if (!row || p + row->name.size() <= after) continue;
      Found f{p, static_cast<std::size_t>(row - rows_.data())};
      auto at = std::lower_bound(found_.begin(), found_.end(), p, [](const Found& a, std::size_t q) { return a.pos < q; });
      found_.insert(at, f);
      ++count_[f.row];
    }
  }

  // Replaces w_[at, at + len) by `value`: the tokens the edit touched are
  // gone, those after it move, and the ones it made (in the value or across
  // either edge) are found.
  void splice(std::size_t at, std::size_t len, std::string_view value) {
    w_.replace(at, len, value);
    std::erase_if(found_, [&](Found& f) {
      if (f.pos + length(f) <= at) return false;
      if (f.pos >= at + len) {
        f.pos = f.pos - len + value.size();
        return false;
      }
      --count_[f.row];
      return true;
    });
    const std::size_t reach = longest_token() - 1;
    lex(at > reach ? at - reach : 0, at + value.size(), at);
  }

  // The text is cut at 255 characters, and with it any token it cut through.
  void cut() {
    if (w_.size() <= kMaxText) return;
    w_.resize(kMaxText);
    std::erase_if(found_, [&](const Found& f) {
      if (f.pos + length(f) <= kMaxText) return false;
      --count_[f.row];
      return true;
    });
  }

  // The first token of that row at or after `from`.
  std::optional<std::size_t> next(std::size_t row, std::size_t from) const {
    for (const Found& f : found_)
      if (f.pos >= from && f.row == row) return f.pos;
    return std::nullopt;
  }

  void act(std::size_t r) {
    const TokenRow& row = rows_[r];
    switch (row.kind) {
      case TokenKind::marker: return;
      case TokenKind::membership: return membership(r);
      case TokenKind::colour_code: return colour_codes(r);
      case TokenKind::value:
      case TokenKind::action: break;
    }
    std::optional<std::string> v = row.value ? row.value(ph_) : std::nullopt;
    if (!v) return;  // a missing value leaves the token
    replace(r, removal_ ? kDeleted : std::string_view(*v));
    if (row.act) row.act();
  }

  // Every occurrence (at most ten), never looking into what was put in.
  void replace(std::size_t r, std::string_view value) {
    value = value.substr(0, kMaxValue);
    std::size_t from = 0;
    for (int i = 0; i < kMaxReplacements; ++i) {
      std::optional<std::size_t> at = next(r, from);
      if (!at) break;
      splice(*at, rows_[r].name.size(), value);
      from = *at + value.size();
    }
    cut();
  }

  // @X codes, left to right; each code's sequence also replaces the same code
  // further on.  A code that is not two hexadecimal digits gets a lower-case
  // x, so it shows as typed and is not taken again.
  void colour_codes(std::size_t r) {
    std::size_t pos = 0;
    while (std::optional<std::size_t> at = next(r, pos)) {
      const std::string code = w_.substr(*at, 4);
      if (!is_pcb_colour(code)) {
        splice(*at + 1, 1, "x");
        pos = *at + 2;
        continue;
      }
      const support::ShortStr<30> seq = removal_ ? support::ShortStr<30>(kDeleted) : at_x_sequence(code);
      std::size_t p = *at;
      for (int i = 0; i < kMaxReplacements; ++i) {
        std::optional<std::size_t> hit = next_code(r, code, p);
        if (!hit) break;
        splice(*hit, code.size(), seq.view());
        p = *hit + seq.size();
      }
      pos = *at + seq.size();
      cut();
    }
  }

  std::optional<std::size_t> next_code(std::size_t r, std::string_view code, std::size_t from) const {
    for (const Found& f : found_)
      if (f.pos >= from && f.row == r && w_.compare(f.pos, code.size(), code) == 0) return f.pos;
    return std::nullopt;
  }

  // Every $IFMEMBER-, each for its own number: the digits and the one
  // character after them go; the answer is YES or "NO " for a conference
  // that exists, nothing otherwise.  Answers are never scanned again.
  void membership(std::size_t r) {
    std::size_t pos = 0;
    while (std::optional<std::size_t> at = next(r, pos)) {
      const std::size_t d = *at + rows_[r].name.size();
      std::size_t e = d;
      long n = 0;
      while (e < w_.size() && w_[e] >= '0' && w_[e] <= '9') {
        if (n < 100000) n = n * 10 + (w_[e] - '0');
        ++e;
      }
      const bool has_digits = e > d;
      if (e < w_.size()) ++e;  // the terminating character, normally "$"
      std::string_view answer;
      if (removal_) {
        answer = kDeleted;
      } else if (has_digits) {
        if (auto member = token_sources().member_of ? token_sources().member_of(n) : std::nullopt)
          answer = *member ? "YES" : "NO ";
      }
      splice(*at, e - *at, answer);
      pos = *at + answer.size();
    }
    cut();
  }

  std::span<const TokenRow> rows_;
  bool removal_;
  const support::Placeholders& ph_;
  std::string w_;
  std::vector<Found> found_;               // every token in w_, by position
  std::array<std::uint16_t, kMaxTokenRows> count_{};  // how many of each row
};

}  // namespace

support::Str255 expand_tokens(std::string_view text, bool removal, const support::Placeholders& ph) {
  support::Str255 w = text;
  if (text.find('$') == std::string_view::npos && text.find('@') == std::string_view::npos) return w;
  if (support::session_state().debug_copy && token_sources().other_language && token_sources().other_language() &&
      text[0] == '{')
    return w;
  // A lone @X code (how a display file hands over each code it meets).
  if (is_pcb_colour(text)) return removal ? support::Str255(kDeleted) : support::Str255(at_x_sequence(text).view());
  Expansion x(w.view(), removal, ph);
  x.run();
  return x.text();
}

Str255 expand_macros(std::string_view s, const support::Placeholders& ph) { return expand_tokens(s, false, ph); }
Str255 remove_macros(std::string_view s) { return expand_tokens(s, true); }

std::string with_commas(std::string_view digits) { return support::insert_commas(digits).str(); }

std::string number_text(long long v) { return with_commas(std::to_string(v)); }

}  // namespace terminal
