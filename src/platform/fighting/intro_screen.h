/*
 * Moves on to the main menu, passing 0 where other screens' menu calls leave the argument out.
 */
#pragma once
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::fighting {

class IntroScreen : public Screen {
 public:
  virtual void GoToMainMenu() { framework().StartMainMenuScreen(0); }
};

}  // namespace ringside::fighting
