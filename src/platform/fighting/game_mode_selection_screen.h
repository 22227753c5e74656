#pragma once
// The framework's game-mode selection screen; each operation is one request to the framework.
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::fighting {

class GameModeSelectionScreen : public Screen {
 public:
  virtual void GoToMainMenuScreen() { framework().StartMainMenuScreen(); }
  virtual void GoToCharacterSelectionScreen() { framework().StartCharacterSelectionScreen(); }
  virtual void StartPlayerVsCPU() { framework().StartPlayerVersusCpu(0); }
  virtual void GoToVersusMode() { framework().StartVersusModeScreen(); }
};

}  // namespace ringside::fighting
