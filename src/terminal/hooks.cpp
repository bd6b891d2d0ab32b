// The one instance of the terminal layer's hook slots.
#include "terminal/hooks.h"

namespace terminal {

namespace {
TerminalHooks g_hooks;
}  // namespace

TerminalHooks& terminal_hooks() { return g_hooks; }
void reset_terminal_hooks() { g_hooks = TerminalHooks{}; }

InputHooks& input_hooks() { return g_hooks.input; }
MoreHooks& more_hooks() { return g_hooks.more; }
TokenSources& token_sources() { return g_hooks.tokens; }

}  // namespace terminal
