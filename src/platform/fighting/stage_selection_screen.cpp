/*
 * Runs the choice of a stage: a valid index is stored in the framework, shown in the image and
 * text if they exist, and then handed on to the confirmation hook. Leaving sets `closing`, which
 * blocks further choices.
 */
#include "platform/fighting/stage_selection_screen.h"

#include "platform/engine/runtime.h"

namespace ringside::fighting {

StageSelectionScreen* StageSelectionScreen::instance(engine::Runtime& rt) {
  return rt.Statics<Statics>().instance.Get();
}

void StageSelectionScreen::Awake() { runtime().Statics<Statics>().instance = this; }

void StageSelectionScreen::OnStageSelectionAllowed(int stageIndex) {
  Framework& fw = framework();
  if (closing || !fw.config) return;
  if (stageIndex < 0 || stageIndex >= static_cast<int>(fw.config->stages.size())) return;
  const StageOptions& stage = fw.config->stages[static_cast<std::size_t>(stageIndex)];
  // Stored before the hook runs, because the hook may already start the loading screen.
  fw.SetStage(&stage);
  if (engine::Image* i = screenshotStage.Get()) i->sprite = stage.screenshot.name;
  if (engine::Text* t = nameStage.Get()) t->set_text(stage.stageName);
  OnStageConfirmed();
}

void StageSelectionScreen::GoToLoadingBattleScreen() {
  closing = true;
  framework().StartLoadingBattleScreen();
}

void StageSelectionScreen::GoToCharacterSelectionScreen() {
  closing = true;
  framework().StartCharacterSelectionScreen();
}

void StageSelectionScreen::MoveCursor(int delta) {
  const Framework& fw = framework();
  const int n = fw.config ? static_cast<int>(fw.config->stages.size()) : 0;
  if (n == 0) return;
  // Wraps both ways: from 0 with delta -1 and 5 stages, -1 becomes 4.
  hover_ = ((hover_ + delta) % n + n) % n;
}

}  // namespace ringside::fighting
