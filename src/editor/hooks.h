// The editor layer's hook slots, in one place.
#pragma once

#include <cstdint>
#include <functional>

namespace editor {

struct EditorHooks {
  // Where the visual editor hands a local extended key it read itself
  // (set_editor_sysop_key); empty: the sysop layer's sysop_key.
  std::function<void(std::uint8_t scan)> sysop_key;
};

EditorHooks& editor_hooks();

}  // namespace editor
