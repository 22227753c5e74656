#pragma once
// The versus splash before a battle; StartBattle hands over to the battle.
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::fighting {

class LoadingBattleScreen : public Screen {
 public:
  // The canvas back to overlay rendering, then the battle with a fade time of 0.
  virtual void StartBattle() {
    Framework& fw = framework();
    fw.SetCanvasRenderMode(engine::RenderMode::ScreenSpaceOverlay);
    fw.StartBattle(0);
  }
};

}  // namespace ringside::fighting
