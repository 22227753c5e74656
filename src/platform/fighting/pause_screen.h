#pragma once
// The framework's pause screen, shown by the battle display while the framework's game is
// paused. Its menu: resume, restart, back to the main menu behind a confirmation dialog, and
// sub-screens (one shown at a time).
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::fighting {

class PauseScreen : public Screen {
 public:
  engine::Weak<engine::GameObject> confirmationDialog;
  std::vector<engine::Weak<engine::GameObject>> subScreens;

  // Ends the game and shows the main menu.
  virtual void GoToMainMenu() {
    framework().EndGame();
    framework().StartMainMenuScreen();
  }
  virtual void ResumeGame() { framework().ContinueGame(); }
  virtual void RestartGame() { framework().StartLoadingBattleScreen(); }

  void AskGoToMainMenu() { SetActive(confirmationDialog, true); }
  void CancelGoToMainMenu() { SetActive(confirmationDialog, false); }
  // Shows sub-screen `index` and hides the others; an index outside the list hides them all.
  void ShowSubScreen(int index) {
    for (std::size_t i = 0; i < subScreens.size(); ++i) SetActive(subScreens[i], static_cast<int>(i) == index);
  }

 private:
  static void SetActive(const engine::Weak<engine::GameObject>& o, bool on) {
    if (engine::GameObject* g = o.Get()) g->SetActive(on);
  }
};

}  // namespace ringside::fighting
