// Command errors, the expert test and the small date and size texts.
#include "session/misc.h"

#include <string>

#include "hostfiles/users.h"
#include "platform/clock.h"
#include "session/log.h"
#include "support/mbf.h"
#include "support/numbers.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/placeholders.h"

namespace session {

// Only a capital Y counts as expert; a blank or any other byte gives false.
bool is_expert() { return hostfiles::current_user().record.u8(hostfiles::user::expert) == 'Y'; }

void not_understood() {
  auto& in = terminal::input_state();
  terminal::new_line();
  // The word must be stored before the display calls, because $3$ in their text is filled from
  // ph_text3.
  terminal::placeholders().ph_text3 = in.cmd_word.view();
  terminal::display_macros("($3$) not understood.  Type ");
  if (is_expert()) terminal::display_macros("(X) for menu, ");
  terminal::display_macros_line("(?) for help.");
  in.cmd_line.clear();
}

void not_available() {
  auto& in = terminal::input_state();
  terminal::placeholders().ph_text3 = in.cmd_word.view();
  show_and_log("Sorry, ($3$) is not available.", true);
  in.cmd_line.clear();
}

// Callers must test for an empty line afterwards, since nothing is returned. 125 characters pass
// untouched, 126 do not.
void check_command_length(support::Str255& line) {
  if (line.size() < 126) return;
  show_and_log("WARNING: COMMAND LINE TOO LONG!", true);
  // Shown before the clear below, while the text still exists.
  show_and_log(line.view(), true);
  show_and_log("PLEASE RE-CONFIGURE TO USE SHORTER DIRECTORY NAMES.", true);
  line.clear();
}

// "240307" gives "03-07-24". Short input is padded with blanks first, so "2403" gives "03-  -24"
// and the substr calls stay in range.
support::ShortStr<8> mdy_from_yymmdd(std::string_view d) {
  std::string s(d.substr(0, 6));
  s.resize(6, ' ');
  return s.substr(2, 2) + "-" + s.substr(4, 2) + "-" + s.substr(0, 2);
}

support::ShortStr<6> today_yymmdd() {
  auto t = platform::clock().now();
  std::string s;
  // The remainder keeps the year at two digits: 2005 gives 105, then "05".
  s += support::two_digits((t.year - 1900) % 100).view();
  s += support::two_digits(t.month).view();
  s += support::two_digits(t.day).view();
  return s;
}

// The division drops the fraction, so 2047 bytes give "1k".
support::ShortStr<8> kbytes_text(const std::uint8_t* mbf_double) {
  return std::to_string(support::mbf_double_to_long(mbf_double) / 1024) + "k";
}

}  // namespace session
