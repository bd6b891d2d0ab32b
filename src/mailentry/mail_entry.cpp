// The mail entry: select the main conference, open its base at the caller's
// reading position, run the comment to the sysop, close.
#include "mailentry/mail_entry.h"

#include "editor/capture.h"
#include "editor/entry.h"
#include "hostfiles/conferences.h"
#include "hostfiles/door_record.h"
#include "hostfiles/users.h"
#include "mailentry/base_reports.h"
#include "mailentry/conference_select.h"
#include "msgbase/reader.h"
#include "session/log.h"
#include "support/session_state.h"
#include "sysop/node_status.h"
#include "terminal/input.h"

namespace mailentry {

void mail_entry() {
  load_caller_conferences();
  if (!select_conference(hostfiles::current_user().conference)) {
    session::show_and_log("Sorry, ($3$) is not available.", true,
                          {.text3 = hostfiles::current_msg_file()});
    terminal::cmd_line().clear();
    return;
  }
  // The caller hung up while the selection spoke (an automatic
  // registration): keep what it did, and do nothing more for a caller gone.
  if (support::session_state().session_ending) {
    store_caller_conference();
    return;
  }
  msgbase::allocate_message_buffers();
  msgbase::open_current_message_base(message_base_run());
  terminal::command_allowed('R');

  msgbase::MsgReader& r = msgbase::msg_reader();
  editor::capture_state().captured = 0;
  r.direction = '-';
  msgbase::find_readable();
  r.current = editor::last_read_pointer();
  r.direction = '+';

  terminal::set_command_letter('R');
  const char availability = static_cast<char>(hostfiles::host_record().u8(hostfiles::host::node_chat));
  sysop::set_node_status(availability == 'A' ? 'A' : 'U');

  terminal::take_word();
  editor::enter_message(save_reports());

  msgbase::close_message_base();
  store_caller_conference();
}

}  // namespace mailentry
