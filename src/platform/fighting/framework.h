#pragma once
// The few pieces of the fighting framework's global state that the game reads and writes:
// whether its configuration is loaded, its sound-effects switch and the screen system's flags.
// One set per runtime.
//
//   auto& fw = fighting::Framework::Of(rt);
//   if (fw.config && fw.config->soundfx) ...
#include <optional>

#include "platform/engine/runtime.h"

namespace ringside::fighting {

struct GlobalConfig {
  bool soundfx = true;
  bool music = true;
};

struct Framework {
  std::optional<GlobalConfig> config;  // empty until the framework has loaded its configuration
  bool isLevelComplete = false;        // screen-system flags, raised by the battle display
  bool isRoundComplete = false;

  static Framework& Of(engine::Runtime& rt) { return rt.Statics<Framework>(); }
};

}  // namespace ringside::fighting
