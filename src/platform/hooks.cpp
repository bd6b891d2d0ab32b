// The one instance of the platform layer's hook slots.
#include "platform/hooks.h"

namespace platform {

namespace {
PlatformHooks g_hooks;
}  // namespace

PlatformHooks& platform_hooks() { return g_hooks; }

}  // namespace platform
