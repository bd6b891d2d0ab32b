// The host-file layer's hook slots, in one place (the wiring fills them).
#pragma once

#include "hostfiles/readbas.h"

namespace hostfiles {

struct HostfilesHooks {
  ReadbasWarning readbas_warning = nullptr;  // set_readbas_warning
};

HostfilesHooks& hostfiles_hooks();

}  // namespace hostfiles
