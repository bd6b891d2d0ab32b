// The one instance of the editor layer's hook slots.
#include "editor/hooks.h"

namespace editor {

namespace {
EditorHooks g_hooks;
}  // namespace

EditorHooks& editor_hooks() { return g_hooks; }

}  // namespace editor
