// The sysop hooks of the terminal layer.
#include "sysop/hooks.h"

#include "sysop/chat.h"
#include "sysop/keys.h"
#include "sysop/status.h"
#include "terminal/console.h"
#include "terminal/input.h"
#include "terminal/output.h"

namespace sysop {

void install_sysop_hooks() {
  // The 0 of an extended key has been read; its scan code is next (0xFF when
  // it never came, which no key uses).
  terminal::set_sysop_key_handler([] { sysop_key(terminal::local_read_key()); });
  terminal::input_hooks().draw_status = [](int view) { draw_status(view); };
  // The key wait keeps a chat from timing out; the time limit waits for its end.
  terminal::input_hooks().chat_active = [] { return chat_active(); };
  install_chat_hooks();
}

}  // namespace sysop
