// First form of the mail entry: it says that comments are not taken yet.
#include "mailentry/mail_entry.h"

#include "terminal/input.h"
#include "terminal/output.h"

namespace mailentry {

void mail_entry() {
  terminal::display_macros_line("$WHITE$Comments to the sysop are not available yet.");
  terminal::input_state().cmd_line.clear();
}

}  // namespace mailentry
