// The printer channel behind the echo and the callers-log copy.
#include "terminal/printer.h"

#include <string>

#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "platform/fs.h"
#include "terminal/output.h"

namespace terminal {

namespace {

struct PrinterState {
  int fd = -1;
  int port = 0;
};
PrinterState g_printer;

std::string printer_path(int port) {
  if (auto named = platform::fs_env("KELPRN"); named && !named->empty()) return *named;
  return "/dev/lp" + std::to_string(port - 1);
}

void time_out() {
  printer_close();
  hostfiles::host_record().set_field(hostfiles::host::printer, 2, " 0");
  output_state().printer_echo = false;
}

}  // namespace

void print_text(std::string_view text) {
  int port = hostfiles::system_config().printer_port;
  if (port <= 0 || text.empty()) return;
  if (g_printer.fd < 0 || g_printer.port != port) {
    printer_close();
    int err = 0;
    // Append to a file; a device ignores the position.
    g_printer.fd = platform::fs_open(printer_path(port), 1, err);
    if (g_printer.fd < 0) {
      g_printer.fd = platform::fs_create(printer_path(port), err);
      if (g_printer.fd < 0) { time_out(); return; }
    }
    platform::fs_seek(g_printer.fd, 0, 2, err);
    g_printer.port = port;
  }
  int err = 0;
  int n = platform::fs_write(g_printer.fd, text.data(), static_cast<int>(text.size()), err);
  if (n != static_cast<int>(text.size())) time_out();
}

void printer_close() {
  if (g_printer.fd >= 0) platform::fs_close(g_printer.fd);
  g_printer.fd = -1;
  g_printer.port = 0;
}

}  // namespace terminal
