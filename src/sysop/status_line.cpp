// Start-up's name for the status-area set-up.
#include "sysop/status_line.h"

namespace sysop {

void setup_status_area() { init_status_area(); }

}  // namespace sysop
