// First form of the status area.
#include "sysop/status_line.h"

namespace sysop {

void setup_status_area() {}
void clear_status_area() {}

}  // namespace sysop
