// The one way the door fails: report, tell the caller, pause, exit 99.
#include "session/fatal.h"

#include <cstdint>
#include <string>

#include "hostfiles/system_config.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "session/log.h"
#include "support/session_state.h"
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

bool g_in_report = false;
std::string g_detail;  // the line after the report's text, if any

void append_error_log(std::string_view header, std::string_view text) {
  support::TextFile f;
  support::assign_text(f, "$door.err");
  if (support::text_open_append(f) != 0) return;
  support::text_write_line(f, header);
  std::string line = " ";
  line += text;
  support::text_write_line(f, line);
  if (!g_detail.empty()) support::text_write_line(f, "   " + g_detail);
  support::text_close(f);
}

void pause_for_sysop() {
  terminal::local_write("(15 second delay) Press (Enter): \a\a");
  // A key cuts the wait short and is left unread.
  for (int i = 0; i < 150; ++i) {
    // A host that has hung up (SIGHUP, SIGTERM) is not kept waiting either.
    if (terminal::local_key_waiting() || platform::hangup_seen()) break;
    platform::clock().idle(100);
  }
}

void on_runtime_error(int code, const char* /*what*/) {
  fatal_report(runtime_error_text(code, 0));
}

void on_fault(int code, unsigned long address) { fatal_report(runtime_error_text(code, address)); }

}  // namespace

void fatal_report(std::string_view text_in, const support::Placeholders& ph) {
  if (g_in_report) {
    terminal::console_shutdown();
    platform::exit_now(99);
  }
  g_in_report = true;
  // A fatal error in the middle of a capture is reported to the people, not
  // written into the capture file.
  terminal::output_state().capture_active = false;
  terminal::com_shorten_stalls();  // the report must not wait on a caller holding XOFF
  auto& s = support::session_state();
  // Before the caller's line is open (a start-up failure) there is no one to
  // tell and no carrier to lose: the report is the sysop's alone.
  if (!terminal::com_is_open()) s.local_caller = true;
  support::Str255 text = terminal::expand_macros(text_in, ph);
  // A system without a node number (or one whose configuration was never
  // read) would show the token itself.
  support::Str255 header_src =
      hostfiles::system_config().node_number.empty() ? "@SYSDATE@ @SYSTIME@ @USER@ in " : "@SYSDATE@ @SYSTIME@ ($NODE$) @USER@ in ";
  header_src += s.program_name.view();
  header_src += " ";
  header_src += s.toolkit_version.view();
  support::Str255 header = terminal::expand_macros(header_src.view());

  append_error_log(header.view(), text.view());

  terminal::new_line();
  terminal::local_write(header.view());
  terminal::local_write("\r\n");
  show_and_log(text.view(), true, ph);
  if (!g_detail.empty()) terminal::local_write("   " + g_detail + "\r\n");
  terminal::local_write("\r\n");
  terminal::headless_report(header.view());
  terminal::headless_report(text.view());
  if (!g_detail.empty()) terminal::headless_report("   " + g_detail);
  if (!s.local_caller) terminal::display_line("Fatal Error!  Returning to system...");

  terminal::com_close_now();  // bounded: a caller holding XOFF must not delay the report
  terminal::close_debug_file();
  pause_for_sysop();
  // The sysop must still be able to read the report once the door is gone.
  terminal::console_shutdown(terminal::kKeepScreen);
  platform::exit_now(99);
}

void fatal_error(std::string_view text, const support::Placeholders& ph, std::string detail) {
  g_detail = std::move(detail);
  terminal::local_write("\a\a\r\n");
  support::Str255 t = "Error: ";
  t += text.substr(0, 128);
  fatal_report(t.view(), ph);
}

void fatal_error(std::string_view text, std::string detail) { fatal_error(text, {}, std::move(detail)); }

void reset_fatal_road_for_tests() { g_in_report = false; }

void fatal_error(std::string_view text) { fatal_error(text, {}, {}); }

void fatal_error_code(int code) {
  fatal_error("[$5W$] Can't open: $3$",
              {.text3 = support::current_filename(), .word5 = static_cast<std::uint16_t>(code)},
              support::describe_file_failure());
}

int open_or_fail(std::string_view name, int mode, int code) {
  int h = support::file_open(name, mode);
  if (h < 0) fatal_error_code(code);
  return h;
}

void read_or_fail(int handle, void* buf, int count) {
  std::int32_t position = support::file_position();
  int n = support::file_read(handle, buf, count);
  if (n < count) {
    fatal_error("READ FAILURE, FN=$4$ B=$5W$ N=$6W$ P=$7L$",
                {.text4 = support::handle_name(handle),
                 .word5 = static_cast<std::uint16_t>(count),
                 .word6 = static_cast<std::uint16_t>(n < 0 ? 0 : n),
                 .long7 = position},
                n < 0 ? support::describe_file_failure() : support::describe_handle(handle) + ": the file ends early");
  }
}

namespace {

// The DOS result register of the write that just failed: its error code, or
// the bytes it wrote (never an earlier error of the session).
std::uint16_t write_result() {
  int err = support::last_dos_error();
  return static_cast<std::uint16_t>(err ? err : support::file_position());
}

[[noreturn]] void write_failure(int handle, int count, std::uint16_t result) {
  fatal_error("WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$",
              {.text4 = support::handle_name(handle), .word5 = result, .word6 = static_cast<std::uint16_t>(count)},
              support::describe_file_failure());
}

}  // namespace

void write_whole_or_fail(int handle, std::int32_t offset, const void* buf, int count) {
  std::string old(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
  support::file_seek(handle, offset, support::kSeekStart);
  int had = support::file_read(handle, old.data(), count);
  if (had < 0) had = 0;
  support::file_seek(handle, offset, support::kSeekStart);
  support::file_write(handle, buf, count);
  if (!support::write_failed()) return;
  // What was there goes back before the report, and a record that was being
  // added is cut off again: never half a record.
  std::uint16_t result = write_result();
  support::file_seek(handle, offset, support::kSeekStart);
  if (had > 0) support::file_write(handle, old.data(), had);
  if (had < count) support::file_truncate(handle, std::int64_t{offset} + had);
  write_failure(handle, count, result);
}

void write_or_fail(int handle, const void* buf, int count) {
  support::file_write(handle, buf, count);
  if (support::write_failed()) write_failure(handle, count, write_result());
}

namespace {

// Seeks to the end and answers the whole records the file holds.
std::uint16_t record_count(int handle, unsigned size) {
  support::file_seek(handle, 0, support::kSeekEnd);
  std::int32_t bytes = support::file_position();
  if (bytes < 0 || size == 0) return 0;
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(bytes) / size);
}

void beyond_eof(const char* what, std::string_view name, unsigned index, std::uint16_t records,
                std::string detail) {
  std::string t = "ATTEMPTED ";
  t += what;
  t += " BEYOND EOF, FN=$4$ N=$5W$ EOF=$6W$";
  fatal_error(t, {.text4 = name, .word5 = static_cast<std::uint16_t>(index), .word6 = records}, std::move(detail));
}

}  // namespace

void read_record_or_fail(std::string_view name, unsigned index, void* buf, unsigned size) {
  int h = open_or_fail(name, support::kModeRead, 9999);
  std::uint16_t records = record_count(h, size);
  if (records < index)
    beyond_eof("READ", name, index, records, support::describe_handle(h) + ": " + std::to_string(records) + " records");
  support::file_seek(h, static_cast<std::int32_t>(index * size), support::kSeekStart);
  read_or_fail(h, buf, static_cast<int>(size));
  support::file_close(h);
}

void write_record_at(int handle, unsigned index, const void* buf, unsigned size) {
  std::uint16_t records = record_count(handle, size);
  // index == records appends one record.
  if (records < index)
    beyond_eof("WRITE", support::handle_name(handle), index, records,
               support::describe_handle(handle) + ": " + std::to_string(records) + " records");
  write_whole_or_fail(handle, static_cast<std::int32_t>(index * size), buf, static_cast<int>(size));
}

void write_record_or_fail(std::string_view name, unsigned index, const void* buf, unsigned size) {
  int h = open_or_fail(name, support::kModeReadWrite, 9998);
  write_record_at(h, index, buf, size);
  support::file_close(h);
}

std::string runtime_error_text(int code, unsigned long address) {
  std::string t = "Runtime error: " + std::to_string(code) + " PC=";
  t += support::hex_word(static_cast<std::uint16_t>(address >> 16)).view();
  t += ":";
  t += support::hex_word(static_cast<std::uint16_t>(address & 0xFFFF)).view();
  if (t.size() > 128) t.resize(128);
  return t;
}

void trap_runtime_error() {
  platform::install_fault_handlers(on_fault);
  support::set_runtime_error_handler(on_runtime_error);
}

}  // namespace session
