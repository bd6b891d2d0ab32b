// The printer channel behind the echo and the callers-log copy.
#include "terminal/printer.h"

#include <string>

#include "hostfiles/door_record.h"
#include "hostfiles/system_config.h"
#include "platform/fs.h"
#include "support/settings.h"
#include "terminal/output.h"

namespace terminal {

namespace {

struct PrinterState {
  int fd = -1;
  int port = 0;
};
PrinterState g_printer;

// The sysop's KELPRN file, or the port's device.
std::string printer_path(int port, bool& named) {
  const auto& env = support::setting(support::Setting::kelprn);
  named = env && !env->empty();
  return named ? *env : "/dev/lp" + std::to_string(port - 1);
}

// Opens the printer for appending.  Only a file the sysop named is made when
// it is missing: a missing device is no printer, and making a file in its
// place (as root, in /dev) would hide that.
int open_printer(int port) {
  bool named = false;
  const std::string path = printer_path(port, named);
  int err = 0;
  int fd = platform::fs_open_device(path, 1, err);
  if (fd < 0 && named && !platform::fs_exists(path)) fd = platform::fs_create(path, err);
  if (fd >= 0) platform::fs_seek(fd, 0, 2, err);   // a device ignores the position
  return fd;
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
    g_printer.fd = open_printer(port);
    if (g_printer.fd < 0) { time_out(); return; }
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
