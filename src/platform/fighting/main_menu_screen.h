/*
 * Turns each menu choice into a single call on the framework and keeps no state of its own. The
 * handlers are virtual, so a derived menu can replace what a choice does without changing its
 * callers.
 */
#pragma once
// The framework's main menu: one button per way on.
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::fighting {

class MainMenuScreen : public Screen {
 public:
  virtual void GoToStoryModeScreen() { framework().StartStoryMode(); }
  virtual void GoToVersusModeScreen() { framework().StartVersusModeScreen(); }
  virtual void GoToTrainingModeScreen() { framework().StartTrainingMode(); }
  virtual void GoToNetworkPlayScreen() { framework().StartNetworkGameScreen(); }
  virtual void GoToOptionsScreen() { framework().StartOptionsScreen(); }
  virtual void GoToCreditsScreen() { framework().StartCreditsScreen(); }
  virtual void Quit() { framework().Quit(); }
};

}  // namespace ringside::fighting
