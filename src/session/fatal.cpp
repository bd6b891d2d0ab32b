// The one way the door fails: report, tell the caller, pause (with a
// console), exit 99.
#include "session/fatal.h"

#include <cstdint>
#include <string>

#include "hostfiles/system_config.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "session/log.h"
#include "support/session_state.h"
#include "support/fatal.h"
#include "support/files.h"
#include "support/numbers.h"
#include "support/runtime.h"
#include "support/textfile.h"
#include "terminal/console.h"
#include "terminal/debug_file.h"
#include "terminal/output.h"
#include "terminal/serial.h"

namespace session {

namespace {

constexpr const char* kCallerText = "Fatal Error!  Returning to system...";

struct FatalState {
  bool in_report = false;
  std::string detail;  // the line after the report's text, if any
};
FatalState g_fatal;

void append_error_log(std::string_view header, std::string_view text) {
  support::TextFile f;
  support::assign_text(f, "$door.err");
  if (support::text_open_append(f) != 0) return;
  support::text_write_line(f, header);
  std::string line = " ";
  line += text;
  support::text_write_line(f, line);
  if (!g_fatal.detail.empty()) support::text_write_line(f, "   " + g_fatal.detail);
  support::text_close(f);
}

void pause_for_sysop() {
  terminal::local_write("(15 second delay) Press (Enter): \a\a");
  // A key cuts the wait short and is left unread; a host that has hung up
  // (SIGHUP, SIGTERM) is not kept waiting either.  Both wake the idle wait,
  // which otherwise sleeps for the time left or until a key the console is
  // still decoding is due.
  platform::Clock& clock = platform::clock();
  const std::int64_t until = clock.elapsed_ms() + 15000;
  for (;;) {
    if (terminal::local_key_waiting() || platform::hangup_seen()) break;
    const std::int64_t left = until - clock.elapsed_ms();
    if (left <= 0) break;
    const int hint = terminal::local_key_wait_hint_ms();
    clock.idle(hint >= 0 && hint < left ? hint : static_cast<int>(left));
  }
}

[[noreturn]] void report_text(std::string_view text_in, const support::Placeholders* ph);

}  // namespace

void fatal_report(std::string_view text, const support::Placeholders& ph) { report_text(text, &ph); }

namespace {

// The report itself; a text from the layers below (no placeholders) has its
// values in it already and is not expanded again.
[[noreturn]] void report_text(std::string_view text_in, const support::Placeholders* ph) {
  if (g_fatal.in_report) {
    terminal::console_shutdown();
    platform::exit_now(99);
  }
  g_fatal.in_report = true;
  // A fatal error in the middle of a capture is reported to the people, not
  // written into the capture file.
  terminal::output_state().capture_active = false;
  terminal::com_shorten_stalls();  // the report must not wait on a caller holding XOFF
  auto& s = support::session_state();
  // Before the caller's line is open (a start-up failure) there is no carrier
  // to lose; a caller on a line the host named (KELCOMM) is still told, on
  // that line opened for the one line of text.
  const bool tell_named_line = !terminal::com_is_open() && !s.local_session && terminal::com_line_named();
  if (!terminal::com_is_open()) s.local_caller = true;
  support::Str255 text = ph ? terminal::expand_macros(text_in, *ph) : support::Str255(text_in);
  // A system without a node number (or one whose configuration was never
  // read) would show the token itself.
  support::Str255 header_src =
      hostfiles::system_config().node_number.empty() ? "@SYSDATE@ @SYSTIME@ @USER@ in " : "@SYSDATE@ @SYSTIME@ ($NODE$) @USER@ in ";
  // The program by its name: argument 1's base name (what program_name holds
  // while the session starts) says nothing on a Linux tree, or is a mistyped
  // option.
  header_src += support::kProgramName;
  header_src += " ";
  header_src += s.toolkit_version.view();
  support::Str255 header = terminal::expand_macros(header_src.view());

  append_error_log(header.view(), text.view());

  terminal::new_line();
  terminal::local_write(header.view());
  terminal::local_write("\r\n");
  show_and_log(text.view(), true, ph ? *ph : support::Placeholders{});
  if (!g_fatal.detail.empty()) terminal::local_write("   " + g_fatal.detail + "\r\n");
  terminal::local_write("\r\n");
  terminal::headless_report(header.view());
  terminal::headless_report(text.view());
  if (!g_fatal.detail.empty()) terminal::headless_report("   " + g_fatal.detail);
  if (!s.local_caller) terminal::display_line(kCallerText);
  else if (tell_named_line) terminal::com_say_on_named_line(std::string(kCallerText) + "\r\n");

  terminal::com_close_now();  // bounded: a caller holding XOFF must not delay the report
  terminal::close_debug_file();
  // The pause is for a sysop reading the console; without one nobody reads
  // it, and a host that kills a door after a few seconds would kill it here.
  if (!terminal::console_headless()) pause_for_sysop();
  // The sysop must still be able to read the report once the door is gone.
  terminal::console_shutdown(terminal::kKeepScreen);
  platform::exit_now(99);
}

}  // namespace

void report_failure(std::string_view text, std::string_view detail) {
  g_fatal.detail = detail;
  terminal::local_write("\a\a\r\n");
  report_text(text, nullptr);
}

void fatal_error(std::string_view text, const support::Placeholders& ph, std::string detail) {
  g_fatal.detail = std::move(detail);
  terminal::local_write("\a\a\r\n");
  support::Str255 t = "Error: ";
  t += text.substr(0, 128);
  fatal_report(t.view(), ph);
}

void fatal_error(std::string_view text, std::string detail) { fatal_error(text, {}, std::move(detail)); }

void reset_fatal_road_for_tests() { g_fatal = FatalState{}; }

void fatal_error(std::string_view text) { fatal_error(text, {}, {}); }

std::string runtime_error_text(int code, unsigned long address) {
  std::string t = "Runtime error: " + std::to_string(code) + " PC=";
  t += support::hex_word(static_cast<std::uint16_t>(address >> 16)).view();
  t += ":";
  t += support::hex_word(static_cast<std::uint16_t>(address & 0xFFFF)).view();
  if (t.size() > 128) t.resize(128);
  return t;
}

void report_runtime_error(int code, const char* /*what*/) { fatal_report(runtime_error_text(code, 0)); }

void report_fault(int code, unsigned long address) { fatal_report(runtime_error_text(code, address)); }

void trap_runtime_error() { platform::install_fault_handlers(); }

}  // namespace session
