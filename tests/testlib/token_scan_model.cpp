// The token expansion as first written, kept as the model the one-pass
// expansion is checked against: the table scanned in its order for each
// token, again from the start after every replacement.
#include "testlib/token_scan_model.h"

#include <array>
#include <bitset>
#include <optional>
#include <string>

#include "support/session_state.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/tokens.h"

namespace testlib {

namespace {

constexpr std::array<std::string_view, 71> kTokens = {
    "$DISP-", "$2$", "$3$", "$4$", "$5W$", "$6W$", "$7L$", "$8S$", "$C$", "$B$",
    "$N$", "$R$", "$@$", "$FIRST$", "$SCRATCH$", "$MAIL$", "$SYSOP$", "$NAME$", "$CONF$", "$TIME$",
    "$NODE$", "$CONFNUM$", "@BOARDNAME@", "@BYTELIMIT@", "@BYTESLEFT@", "@CITY@", "@DATAPHONE@",
    "@DAYBYTES@", "@DLBYTES@", "@DLFILES@", "@EXPDATE@", "@FIRST@", "@HOMEPHONE@", "@INCONF@",
    "@LASTDATEON@", "@LASTTIMEON@", "@NUMCALLS@", "@NUMTIMESON@", "@SECURITY@", "@SYSDATE@",
    "@SYSTIME@", "@TIMELEFT@", "@TIMELIMIT@", "@TIMEUSED@", "@UPBYTES@", "@UPFILES@", "@USER@",
    "$LASTMSGNO$", "$MSGCOUNT$", "$YES$", "$NO$", "@EVENT@", "$RED$", "$GREEN$", "$YELLOW$",
    "$BLUE$", "$MAGENTA$", "$CYAN$", "$WHITE$", "$GRAY$", "$DEFAULT$", "@CLS@", "$CLREOL$",
    "$NONSTOP$", "@MORE@", "@WAIT@", "$IFMEMBER-", "$PLAY$", "@X", "@BEEP@", "@BPS@"};

enum : int { kDisp = 0, kText4 = 3, kWord5 = 4, kCls = 61, kNonstop = 63, kMore = 64, kWait = 65, kIfMember = 66,
             kAtX = 68, kBeep = 69 };

// A value from the token table, found by the token's name.
std::optional<std::string> value_of(std::string_view name, const support::Placeholders& ph) {
  for (const auto& row : terminal::token_rows())
    if (row.name == name) return row.value ? row.value(ph) : std::nullopt;
  return std::nullopt;
}

constexpr std::string_view kDeleted = "(deleted)";
constexpr int kMaxRestarts = 20;
constexpr int kMaxReplacements = 10;

// Replaces every occurrence of `token` (at most ten), never rescanning what was put in.
void replace_all(support::Str255& w, std::string_view token, std::string_view value) {
  if (value.size() > 128) value = value.substr(0, 128);
  std::string s(w.view());
  std::size_t pos = 0;
  for (int i = 0; i < kMaxReplacements; ++i) {
    std::size_t at = s.find(token, pos);
    if (at == std::string::npos) break;
    s.replace(at, token.size(), value);
    pos = at + value.size();
  }
  w = s;  // cut at 255
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// @X codes, left to right.  A code that is not two hexadecimal digits gets a
// lower-case x, so it shows as typed and is not taken again.
void expand_at_x(support::Str255& w, bool removal) {
  std::string s(w.view());
  std::size_t pos = 0;
  for (;;) {
    std::size_t at = s.find("@X", pos);
    if (at == std::string::npos) break;
    int b = at + 2 < s.size() ? hex_value(s[at + 2]) : -1;
    int f = at + 3 < s.size() ? hex_value(s[at + 3]) : -1;
    if (b < 0 || f < 0) {
      s[at + 1] = 'x';
      pos = at + 2;
      continue;
    }
    std::string code = s.substr(at, 4);
    std::string value = removal ? std::string(kDeleted) : terminal::at_x_sequence(code).str();
    // Every occurrence of the same code at or after this one.
    std::size_t p = at;
    std::size_t next = at + value.size();
    for (int i = 0; i < kMaxReplacements; ++i) {
      std::size_t hit = s.find(code, p);
      if (hit == std::string::npos) break;
      s.replace(hit, 4, value);
      p = hit + value.size();
    }
    pos = next;
    if (s.size() > 255) s.resize(255);
  }
  w = s;
}

// Every $IFMEMBER- in the text, each for its own number: the digits and the
// one character after them go; the answer is YES or "NO " for a conference
// that exists, nothing otherwise.  Answers are never scanned again.
void expand_ifmember(support::Str255& w, bool removal) {
  constexpr std::string_view tok = "$IFMEMBER-";
  std::string s(w.view());
  std::size_t pos = 0;
  while ((pos = s.find(tok, pos)) != std::string::npos) {
    std::size_t d = pos + tok.size();
    std::size_t e = d;
    long n = 0;
    while (e < s.size() && s[e] >= '0' && s[e] <= '9') {
      if (n < 100000) n = n * 10 + (s[e] - '0');
      ++e;
    }
    bool has_digits = e > d;
    if (e < s.size()) ++e;  // the terminating character, normally "$"
    std::string answer;
    if (removal) {
      answer = kDeleted;
    } else if (has_digits) {
      if (auto m = terminal::token_sources().member_of(n)) answer = *m ? "YES" : "NO ";
    }
    s.replace(pos, e - pos, answer);
    pos += answer.size();
  }
  if (s.size() > 255) s.resize(255);
  w = s;
}

// Every token begins with "$" or "@" and has a second character, so one pass
// over the text, marking each "$x" and "@x" pair it holds, tells which
// tokens it may hold: the scan searches only for those.
class TokenPairs {
 public:
  explicit TokenPairs(std::string_view w) { update(w); }
  void update(std::string_view w) {
    dollar_.reset();
    at_.reset();
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
      if (w[i] == '$') dollar_.set(static_cast<std::uint8_t>(w[i + 1]));
      else if (w[i] == '@') at_.set(static_cast<std::uint8_t>(w[i + 1]));
    }
  }
  bool may_hold(std::string_view token) const {
    return (token[0] == '$' ? dollar_ : at_).test(static_cast<std::uint8_t>(token[1]));
  }

 private:
  std::bitset<256> dollar_, at_;
};

// Performs token n found in w.
void act(int n, support::Str255& w, bool removal, const support::Placeholders& ph) {
  std::string_view tok = kTokens[n];
  switch (n) {
    case kDisp:
      return;
    case kCls:
      replace_all(w, tok, removal ? kDeleted : std::string_view("\x1b[2J\f\r \r"));
      terminal::more_state().line_count = 1;
      return;
    case kNonstop:
      replace_all(w, tok, removal ? kDeleted : "");
      terminal::more_state().line_count = -30000;
      return;
    case kMore:
      replace_all(w, tok, removal ? kDeleted : "");
      terminal::force_more();
      return;
    case kWait:
      replace_all(w, tok, removal ? kDeleted : "");
      terminal::more_pause();
      return;
    case kBeep:
      replace_all(w, tok, removal ? kDeleted : "");
      terminal::beep();
      return;
    case kIfMember:
      expand_ifmember(w, removal);
      return;
    case kAtX:
      expand_at_x(w, removal);
      return;
    default:
      break;
  }
  std::optional<std::string> v = value_of(tok, ph);
  if (!v) return;  // a missing value leaves the token
  replace_all(w, tok, removal ? kDeleted : std::string_view(*v));
}

}  // namespace

support::Str255 expand_by_table_scan(std::string_view text, bool removal, const support::Placeholders& ph) {
  support::Str255 w = text;
  if (text.find('$') == std::string_view::npos && text.find('@') == std::string_view::npos) return w;
  const auto& sess = support::session_state();
  if (sess.debug_copy && terminal::token_sources().other_language() && !text.empty() && text[0] == '{')
    return w;

  // A lone @X code (how a display file hands over each code it meets): the
  // scan would find that token alone, and its colour sequence holds none.
  if (text.size() == 4 && text[0] == '@' && text[1] == 'X' && hex_value(text[2]) >= 0 && hex_value(text[3]) >= 0) {
    expand_at_x(w, removal);
    return w;
  }

  int restarts = 1;
  bool restart = true;
  TokenPairs pairs(w.view());
  while (restart) {
    restart = false;
    for (int n = kWord5; n < static_cast<int>(kTokens.size()); ++n) {
      if (!pairs.may_hold(kTokens[n]) || w.view().find(kTokens[n]) == std::string_view::npos) continue;
      act(n, w, removal, ph);
      pairs.update(w.view());
      if (n > kWord5 && restarts < kMaxRestarts) {
        ++restarts;
        restart = true;
        break;
      }
    }
  }
  // Placeholders and $DISP- last, never restarting: their values are shown as they are.
  for (int n = kDisp; n <= kText4; ++n) {
    if (!pairs.may_hold(kTokens[n]) || w.view().find(kTokens[n]) == std::string_view::npos) continue;
    act(n, w, removal, ph);
    pairs.update(w.view());
  }
  return w;
}


}  // namespace testlib
