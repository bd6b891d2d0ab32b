// expand_macros and remove_macros: the scan over the token table, the
// restarts that expand tokens inside values, @X colour codes and $IFMEMBER-.
#include "terminal/macros.h"

#include <array>
#include <bitset>

#include "hostfiles/conferences.h"
#include "hostfiles/door_record.h"
#include "hostfiles/extuser.h"
#include "support/session_state.h"
#include "support/numbers.h"
#include "terminal/console.h"
#include "terminal/more.h"
#include "terminal/output.h"

namespace terminal {

namespace {

constexpr std::array<std::string_view, kTokenCount> kTokens = {
    "$DISP-", "$2$", "$3$", "$4$", "$5W$", "$6W$", "$7L$", "$8S$", "$C$", "$B$",
    "$N$", "$R$", "$@$", "$FIRST$", "$SCRATCH$", "$MAIL$", "$SYSOP$", "$NAME$", "$CONF$", "$TIME$",
    "$NODE$", "$CONFNUM$", "@BOARDNAME@", "@BYTELIMIT@", "@BYTESLEFT@", "@CITY@", "@DATAPHONE@",
    "@DAYBYTES@", "@DLBYTES@", "@DLFILES@", "@EXPDATE@", "@FIRST@", "@HOMEPHONE@", "@INCONF@",
    "@LASTDATEON@", "@LASTTIMEON@", "@NUMCALLS@", "@NUMTIMESON@", "@SECURITY@", "@SYSDATE@",
    "@SYSTIME@", "@TIMELEFT@", "@TIMELIMIT@", "@TIMEUSED@", "@UPBYTES@", "@UPFILES@", "@USER@",
    "$LASTMSGNO$", "$MSGCOUNT$", "$YES$", "$NO$", "@EVENT@", "$RED$", "$GREEN$", "$YELLOW$",
    "$BLUE$", "$MAGENTA$", "$CYAN$", "$WHITE$", "$GRAY$", "$DEFAULT$", "@CLS@", "$CLREOL$",
    "$NONSTOP$", "@MORE@", "@WAIT@", "$IFMEMBER-", "$PLAY$", "@X", "@BEEP@", "@BPS@"};

enum : int {
  kDisp = 0, kText2 = 1, kText4 = 3, kWord5 = 4, kRed = 52, kDefault = 60, kCls = 61, kClreol = 62,
  kNonstop = 63, kMore = 64, kWait = 65, kIfMember = 66, kPlay = 67, kAtX = 68, kBeep = 69,
};

constexpr std::string_view kDeleted = "(deleted)";
constexpr int kMaxRestarts = 20;
constexpr int kMaxReplacements = 10;

std::uint8_t g_recorded_attribute = 0x07;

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
    std::string value;
    if (removal) {
      value = kDeleted;
    } else if (code == "@X00") {
      g_recorded_attribute = text_attribute();
    } else if (code == "@XFF") {
      static const char hex[] = "0123456789ABCDEF";
      std::string rec = "@X";
      rec += hex[(g_recorded_attribute >> 4) & 0xF];
      rec += hex[g_recorded_attribute & 0xF];
      value = pcb_colour(rec).str();
    } else {
      value = pcb_colour(code).str();
    }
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

bool registered_in(int conference) {
  // flags() answers 0 beyond the caller's block, so nothing is read past it.
  return (hostfiles::extuser_state().caller.flags(conference) & 0x80) != 0;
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
    } else if (has_digits && n >= 0 && n <= hostfiles::highest_conference()) {
      answer = registered_in(static_cast<int>(n)) ? "YES" : "NO ";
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
      more_state().line_count = 1;
      return;
    case kNonstop:
      replace_all(w, tok, removal ? kDeleted : "");
      more_state().line_count = -30000;
      return;
    case kMore:
      replace_all(w, tok, removal ? kDeleted : "");
      force_more();
      return;
    case kWait:
      replace_all(w, tok, removal ? kDeleted : "");
      more_pause();
      return;
    case kBeep:
      replace_all(w, tok, removal ? kDeleted : "");
      beep();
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
  std::optional<std::string> v = token_value(n, ph);
  if (!v) return;  // a missing value leaves the token
  replace_all(w, tok, removal ? kDeleted : std::string_view(*v));
}

}  // namespace

std::string_view token_name(int n) { return n >= 0 && n < kTokenCount ? kTokens[n] : ""; }

support::Str255 expand_tokens(std::string_view text, bool removal, const support::Placeholders& ph) {
  support::Str255 w = text;
  if (text.find('$') == std::string_view::npos && text.find('@') == std::string_view::npos) return w;
  const auto& sess = support::session_state();
  if (sess.debug_copy && hostfiles::host_record().u8(hostfiles::host::language) != ' ' && !text.empty() &&
      text[0] == '{')
    return w;

  // A lone @X code (how a display file hands over each code it meets): the
  // scan would find that token alone, and its colour sequence holds none.
  if (text.size() == 4 && text[0] == '@' && text[1] == 'X' && hex_value(text[2]) >= 0 &&
      hex_value(text[3]) >= 0) {
    expand_at_x(w, removal);
    return w;
  }

  int restarts = 1;
  bool restart = true;
  TokenPairs pairs(w.view());
  while (restart) {
    restart = false;
    for (int n = kWord5; n < kTokenCount; ++n) {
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

Str255 expand_macros(std::string_view s, const support::Placeholders& ph) { return expand_tokens(s, false, ph); }
Str255 remove_macros(std::string_view s) { return expand_tokens(s, true); }

std::string with_commas(std::string_view digits) { return support::insert_commas(digits).str(); }

std::string number_text(long long v) { return with_commas(std::to_string(v)); }

}  // namespace terminal
