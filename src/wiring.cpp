// The door's hooks, filled in from the layers that own what they do.
#include "wiring.h"

#include <string_view>

#include "display/display_file.h"
#include "session/hooks.h"
#include "session/log.h"
#include "sysop/status.h"
#include "sysop/translate.h"
#include "terminal/input.h"
#include "terminal/log_sink.h"

namespace wiring {

void install_callers_log() {
  terminal::set_show_and_log([](std::string_view text, bool show) { session::show_and_log(text, show); });
}

void install_session_hooks() {
  session::SessionHooks& h = session::session_hooks();
  h.start_status_area = [] { sysop::init_status_area(); };
  h.clear_status_area = [] { sysop::clear_status_area(); };
  h.redraw_status = [] {
    if (auto& draw = terminal::input_hooks().draw_status) draw(sysop::status_state().status_view);
  };
  h.show_transfer_list = [] { display::show_transfer_list(); };
  h.show_logoff_screen = [](std::string_view name) { display::show_display_file(name, display::kKindLogoff); };
}

void install_door_hooks() {
  display::install_display_hooks();
  sysop::install_translate_hooks();
  install_callers_log();
  install_session_hooks();
}

}  // namespace wiring
