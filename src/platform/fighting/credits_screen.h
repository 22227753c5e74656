/*
 * A screen whose only action of its own leads back to the main menu.
 */
#pragma once
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::fighting {

class CreditsScreen : public Screen {
 public:
  virtual void GoToMainMenuScreen() { framework().StartMainMenuScreen(); }
};

}  // namespace ringside::fighting
