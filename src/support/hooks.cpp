// The one instance of the support layer's hook slots.
#include "support/hooks.h"

namespace support {

namespace {
SupportHooks g_hooks;
}  // namespace

SupportHooks& support_hooks() { return g_hooks; }

}  // namespace support
