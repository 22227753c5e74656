#pragma once
// The fighting framework's objects as a scene authors them: the framework's object with its
// canvas ("FightingFramework/Canvas", with the fade overlay "Fade"), the main camera
// ("Main Camera") and the touch-control object ("TouchControls" with its controller).
//
//   auto* host = FightingScene::Build(rt, templates);   // in a scene builder
#include "platform/fighting/framework_host.h"
#include "platform/fighting/screen_kind.h"

namespace ringside::engine {
class Runtime;
}

namespace ringside::scenes {

class FightingScene {
 public:
  static fighting::FrameworkHost* Build(engine::Runtime& rt, fighting::ScreenTemplates templates = {},
                                        bool showStartScreen = true);
};

}  // namespace ringside::scenes
