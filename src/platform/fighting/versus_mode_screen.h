/*
 * Forwards a menu choice straight to the framework, which starts the matching mode or the main
 * menu; the methods are virtual, so a game can add its own steps.
 */
#pragma once
// The framework's versus-mode screen: who plays whom.
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::fighting {

class VersusModeScreen : public Screen {
 public:
  virtual void SelectPlayerVersusCpu() { framework().StartPlayerVersusCpu(); }
  virtual void SelectPlayerVersusPlayer() { framework().StartPlayerVersusPlayer(); }
  virtual void SelectCpuVersusCpu() { framework().StartCpuVersusCpu(); }
  virtual void GoToMainMenu() { framework().StartMainMenuScreen(); }
};

}  // namespace ringside::fighting
