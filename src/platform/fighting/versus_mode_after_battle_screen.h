#pragma once
// The framework's after-battle screen: the ways on after a battle, and the framework's own
// character and stage picks for them. Created with the canvas-preview flag.
#include <vector>

#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::fighting {

class VersusModeAfterBattleScreen : public Screen {
 public:
  VersusModeAfterBattleScreen() { canvasPreview = true; }

  virtual void GoToCharacterSelectionScreen() { framework().StartCharacterSelectionScreen(); }
  virtual void GoToMainMenu() {
    framework().EndGame();
    framework().StartMainMenuScreen();
  }
  virtual void GoToStageSelectionScreen() {
    framework().EndGame();
    framework().StartStageSelectionScreen();
  }
  virtual void RepeatBattle() { framework().StartLoadingBattleScreen(); }

  // As the character selection screen: the mode's selectable characters.
  virtual std::vector<const CharacterInfo*> GetSelectableCharacters() const;
  // Out of range: nothing; else the selection sound, then fighter `player` (1 or 2) is set.
  virtual void OnCharacterSelectionAllowed(int characterIndex, int player);
  virtual void TrySelectCharacter(int characterIndex, int player) {
    OnCharacterSelectionAllowed(characterIndex, player);
  }
  // 0 .. stages - 1 becomes the selected stage; anything else: nothing.
  virtual void OnStageSelectionAllowed(int stageIndex);
  virtual void TrySelectStage(int stageIndex) { OnStageSelectionAllowed(stageIndex); }
};

}  // namespace ringside::fighting
