#pragma once
// `PauseScreen`: the game's three actions of the framework's pause screen (shown by the battle
// display while the framework's game is paused).
//   GoToMainMenu  the back-to-loading transition as a routine of this screen (its first step
//                 waits 0.1 s of game time, so the load begins after the next two steps), the
//                 game ended, the touch-control object deactivated
//   ResumeGame    the framework continues its paused game
//   RestartGame   the same battle again through the loading-battle screen; camera at 60 degrees
#include "platform/fighting/pause_screen.h"

namespace ringside::battle {

class PauseScreen : public fighting::PauseScreen {
 public:
  void GoToMainMenu() override;
  void ResumeGame() override;
  void RestartGame() override;
};

}  // namespace ringside::battle
