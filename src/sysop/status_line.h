// The status area as start-up and door_exit reach it (see sysop/status.h).
#pragma once

#include "sysop/status.h"

namespace sysop {

// Start-up's status-line set-up: init_status_area.
void setup_status_area();
void clear_status_area();

}  // namespace sysop
