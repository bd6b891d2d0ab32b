// The one token table: names in the order the expansion takes them, and the
// values that the output engine knows itself.  The rows left without a value
// here read the host's files or the message base; the wiring registers the
// session's values for them.
#include "terminal/tokens.h"

#include <array>
#include <cstdlib>

#include "support/dates.h"
#include "support/session_state.h"
#include "terminal/macros.h"
#include "terminal/more.h"
#include "terminal/output.h"
#include "terminal/watchdogs.h"

namespace terminal {

namespace {

using support::Placeholders;
using Value = std::optional<std::string>;

// substr clamps at the end of the text, so a shorter or empty placeholder passes through whole and
// a longer one is cut to its first 128 characters.
Value text2(const Placeholders& ph) { return std::string(ph.text2.substr(0, 128)); }
Value text3(const Placeholders& ph) { return std::string(ph.text3.substr(0, 128)); }
Value text4(const Placeholders& ph) { return std::string(ph.text4.substr(0, 128)); }
Value word5(const Placeholders& ph) { return number_text(ph.word5); }
Value word6(const Placeholders& ph) { return number_text(ph.word6); }
Value long7(const Placeholders& ph) { return number_text(ph.long7); }
Value single8(const Placeholders& ph) { return number_text(support::mbf_to_long(ph.single8)); }

// The value of $@$: the leading "@" is part of the text, put in front of the path built from the
// system directory.
Value door_names(const Placeholders&) { return "@" + support::session_state().system_dir + "\\$DOOR.NAM"; }
Value home_dir(const Placeholders&) { return support::session_state().home_dir; }
Value sys_date(const Placeholders&) { return support::date_str().str(); }
Value sys_time(const Placeholders&) { return support::time_str().str(); }
Value time_used(const Placeholders&) { return number_text(minutes_used()); }
Value yes(const Placeholders&) { return "YES"; }
Value no(const Placeholders&) { return "NO"; }
Value clear_to_end(const Placeholders&) { return "\x1b[K"; }
// After the form feed, the space overwrites the first column and the second carriage return brings
// the cursor back to it.
Value clear_screen(const Placeholders&) { return "\x1b[2J\f\r \r"; }
// An engaged optional holding an empty string, unlike nullopt, which stands for having no value at
// all.
Value nothing(const Placeholders&) { return ""; }
// The colour number is a template argument, so each colour row gets a plain function with the same
// signature as the other values: $RED$ calls colour(1), $DEFAULT$ colour(0).
template <int N>
Value colour_value(const Placeholders&) { return colour(N).str(); }

// A row whose value the wiring registers from the session.
constexpr TokenRow registered(std::string_view name) { return {.name = name}; }

// The size must equal the number of rows: a larger one would leave rows with empty names, and
// Index reads the first two characters of each name. Names must start with "$" or "@". Only the
// values change at run time; the index depends on names and positions staying put.
std::array<TokenRow, 71> g_rows = {{
    {.name = "$5W$", .value = word5, .restarts = false},
    {.name = "$6W$", .value = word6},
    {.name = "$7L$", .value = long7},
    {.name = "$8S$", .value = single8},
    registered("$C$"),
    registered("$B$"),
    registered("$N$"),
    registered("$R$"),
    {.name = "$@$", .value = door_names},
    registered("$FIRST$"),
    registered("$SCRATCH$"),
    registered("$MAIL$"),
    registered("$SYSOP$"),
    registered("$NAME$"),
    registered("$CONF$"),
    registered("$TIME$"),
    registered("$NODE$"),
    registered("$CONFNUM$"),
    registered("@BOARDNAME@"),
    registered("@BYTELIMIT@"),
    registered("@BYTESLEFT@"),
    registered("@CITY@"),
    registered("@DATAPHONE@"),
    registered("@DAYBYTES@"),
    registered("@DLBYTES@"),
    registered("@DLFILES@"),
    registered("@EXPDATE@"),
    registered("@FIRST@"),
    registered("@HOMEPHONE@"),
    registered("@INCONF@"),
    registered("@LASTDATEON@"),
    registered("@LASTTIMEON@"),
    registered("@NUMCALLS@"),
    registered("@NUMTIMESON@"),
    registered("@SECURITY@"),
    {.name = "@SYSDATE@", .value = sys_date},
    {.name = "@SYSTIME@", .value = sys_time},
    registered("@TIMELEFT@"),
    registered("@TIMELIMIT@"),
    {.name = "@TIMEUSED@", .value = time_used},
    registered("@UPBYTES@"),
    registered("@UPFILES@"),
    registered("@USER@"),
    registered("$LASTMSGNO$"),
    registered("$MSGCOUNT$"),
    {.name = "$YES$", .value = yes},
    {.name = "$NO$", .value = no},
    registered("@EVENT@"),
    {.name = "$RED$", .value = colour_value<1>},
    {.name = "$GREEN$", .value = colour_value<2>},
    {.name = "$YELLOW$", .value = colour_value<3>},
    {.name = "$BLUE$", .value = colour_value<4>},
    {.name = "$MAGENTA$", .value = colour_value<5>},
    {.name = "$CYAN$", .value = colour_value<6>},
    {.name = "$WHITE$", .value = colour_value<7>},
    {.name = "$GRAY$", .value = colour_value<8>},
    {.name = "$DEFAULT$", .value = colour_value<0>},
    {.name = "@CLS@", .kind = TokenKind::action, .value = clear_screen, .act = [] { more_state().line_count = 1; }},
    {.name = "$CLREOL$", .value = clear_to_end},
    {.name = "$NONSTOP$", .kind = TokenKind::action, .value = nothing,
     .act = [] { more_state().line_count = kLinesNonStop; }},
    {.name = "@MORE@", .kind = TokenKind::action, .value = nothing, .act = force_more},
    {.name = "@WAIT@", .kind = TokenKind::action, .value = nothing, .act = more_pause},
    {.name = "$IFMEMBER-", .kind = TokenKind::membership},
    {.name = "$PLAY$", .value = home_dir},
    {.name = "@X", .kind = TokenKind::colour_code},
    {.name = "@BEEP@", .kind = TokenKind::action, .value = nothing, .act = beep},
    registered("@BPS@"),
    {.name = "$DISP-", .kind = TokenKind::marker, .last = true},
    {.name = "$2$", .value = text2, .last = true},
    {.name = "$3$", .value = text3, .last = true},
    {.name = "$4$", .value = text4, .last = true},
}};

static_assert(std::tuple_size_v<decltype(g_rows)> <= kMaxTokenRows);


// The rows by their first two characters ("$" or "@", then any byte): the
// lexer looks a name up where it meets one of the two.
class Index {
 public:
  Index() {
    for (std::size_t r = 0; r < g_rows.size(); ++r) {
      std::string_view name = g_rows[r].name;
      if (name.size() > longest_) longest_ = name.size();
      auto& slot = slots_[key(name[0], name[1])];
      std::size_t i = 0;
      // Ends at the first free entry. The size test below keeps the last of the eight entries
      // zero, so a slot takes seven names at most and this loop always finds its end.
      for (; slot[i] != 0; ++i) {
        // A name that began another would make the token at a place ambiguous.
        std::string_view other = g_rows[slot[i] - 1].name;
        // Equal names count as prefixes too, so a duplicate row also aborts. $NO$ and $NODE$ may
        // stand together because they differ at the fourth character. Comparing within one slot is
        // enough, since a name that begins another shares its first two characters.
        if (other.starts_with(name) || name.starts_with(other)) std::abort();
      }
      if (i + 1 >= slot.size()) std::abort();  // more names share two characters than the index holds
      // Stored one higher than the row's position, so that 0 can mean a free entry: row 0 is kept
      // as 1. A byte holds this for up to 255 rows.
      slot[i] = static_cast<unsigned char>(r + 1);
    }
  }
  const TokenRow* at(std::string_view text, std::size_t at) const {
    // A token needs two characters from here on, so the last character of the text never starts
    // one, and text[at + 1] below stays in range.
    if (at + 1 >= text.size() || (text[at] != '$' && text[at] != '@')) return nullptr;
    for (unsigned char r : slots_[key(text[at], text[at + 1])]) {
      if (r == 0) break;
      const TokenRow& row = g_rows[r - 1];
      // compare clips at the end of the text, so a name cut off there does not match. Upper and
      // lower case differ.
      if (text.compare(at, row.name.size(), row.name) == 0) return &row;
    }
    return nullptr;
  }
  std::size_t longest() const { return longest_; }

 private:
  // "$5" gives 53 and "@X" gives 256 + 88 = 344. The cast keeps bytes above 127 from becoming
  // negative positions.
  static std::size_t key(char first, char second) {
    return (first == '$' ? 0 : 256) + static_cast<unsigned char>(second);
  }
  std::array<std::array<unsigned char, 8>, 512> slots_{};
  std::size_t longest_ = 0;
};

// Built on the first call, so a clash between names aborts at the first lookup or length query.
const Index& index() {
  static const Index idx;
  return idx;
}

}  // namespace

// A view of the live table: values set later through set_token_value show through it.
std::span<const TokenRow> token_rows() { return g_rows; }
std::size_t longest_token() { return index().longest(); }
const TokenRow* token_at(std::string_view text, std::size_t at) { return index().at(text, at); }

// Returns how many characters the name takes up in the text, and its replacement. Nullopt covers
// several cases alike: no token here, a token of another kind, a row with no value registered, or
// a value function that returned none.
std::optional<std::pair<std::size_t, std::string>> value_token_at(std::string_view text, std::size_t at,
                                                                  const support::Placeholders& ph) {
  const TokenRow* row = token_at(text, at);
  if (!row || row->kind != TokenKind::value || !row->value) return std::nullopt;
  Value v = row->value(ph);
  if (!v) return std::nullopt;
  // The same 128-character limit as the text placeholders, here for registered values as well.
  if (v->size() > 128) v->resize(128);
  return std::pair{row->name.size(), std::move(*v)};
}

// The name must match a row exactly. An unknown name returns false, and so does a row of another
// kind such as @CLS@. An existing value is replaced, and the index needs no rebuilding because it
// holds no values.
bool set_token_value(std::string_view name, TokenValue value) {
  for (auto& row : g_rows) {
    if (row.name != name) continue;
    if (row.kind != TokenKind::value) return false;
    row.value = value;
    return true;
  }
  return false;
}


}  // namespace terminal
