// The placeholder values' one instance.
#include "terminal/placeholders.h"

namespace terminal {

namespace {
Placeholders g_ph;
}

Placeholders& placeholders() { return g_ph; }
void clear_placeholders() { g_ph = Placeholders{}; }

}  // namespace terminal
