/*
 * Carries the pause screen's choices to the framework; leaving for the menu also runs a transition
 * routine on this screen.
 */
#include "battle/pause_screen.h"

#include "flow/loading_screen_transition.h"
#include "platform/fighting/camera.h"

namespace ringside::battle {

void PauseScreen::GoToMainMenu() {
  flow::LoadingScreenTransition::Start(*this, flow::LoadingScreenTransition::Form::BackToLoading);
  fighting::Framework& fw = framework();
  fw.EndGame();
  if (engine::GameObject* touch = fw.touchControlObject()) touch->SetActive(false);
}

void PauseScreen::ResumeGame() { framework().ContinueGame(); }

void PauseScreen::RestartGame() {
  fighting::Framework& fw = framework();
  fw.StartLoadingBattleScreen();
  // Set on the framework's main camera directly; without a camera the restart still goes ahead.
  if (fighting::Camera* cam = fw.mainCamera()) cam->fieldOfView = 60;
}

}  // namespace ringside::battle
