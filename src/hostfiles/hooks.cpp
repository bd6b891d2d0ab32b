// The one instance of the host-file layer's hook slots.
#include "hostfiles/hooks.h"

namespace hostfiles {

namespace {
HostfilesHooks g_hooks;
}  // namespace

HostfilesHooks& hostfiles_hooks() { return g_hooks; }

}  // namespace hostfiles
