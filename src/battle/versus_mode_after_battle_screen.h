#pragma once
// `VersusModeAfterBattleScreen`: the ways on after a battle.
//   Next_Level                  large banner and plates away; a new opponent index (1 to 8);
//                               both fighters drawn again (indexes 0 to 10: a draw outside the
//                               selectable list keeps that fighter); the next level (20 stays
//                               20); from level 3 a stage drawn too; the loading-battle screen.
//                               Difficulty and hit power keep their last values.
//   RepeatBattle                the same battle again; plates and large banner away
//   GoToMainMenu                large banner and plates away, the game ended, then the
//                               back-to-loading transition (a routine of this screen)
//   GoToStageSelectionScreen    the game ended, then the stage screen
//   GoToCharacterSelectionScreen  the character screen (the game is not ended)
// The selectable characters and the character pick are the framework's (the mode's list; a
// pick plays the character's selection sound). `TrySelectCharacter` ignores its index and draws
// one from 0 to 10; a stage pick logs "this". Indexes out of range are ignored.
#include "platform/engine/game_object.h"
#include "platform/fighting/versus_mode_after_battle_screen.h"

namespace ringside::battle {

class VersusModeAfterBattleScreen : public fighting::VersusModeAfterBattleScreen {
 public:
  engine::Weak<engine::GameObject> largeBannerPanelForLevelComplete;
  engine::Weak<engine::GameObject> largeBannerPanelForLevelFail;

  static constexpr int kCharacterDraws = 11;  // indexes 0 to 10
  static constexpr int kEnemies = 8;
  static constexpr int kLastLevel = 20;

  void GoToCharacterSelectionScreen() override;
  void GoToMainMenu() override;
  void GoToStageSelectionScreen() override;
  virtual void Next_Level();
  void RepeatBattle() override;
  void TrySelectCharacter(int characterIndex, int player) override;
  void OnStageSelectionAllowed(int stageIndex) override;

 protected:
  void SetPlates(bool active);
};

}  // namespace ringside::battle
