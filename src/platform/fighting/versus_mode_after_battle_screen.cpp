#include "platform/fighting/versus_mode_after_battle_screen.h"

namespace ringside::fighting {

std::vector<const CharacterInfo*> VersusModeAfterBattleScreen::GetSelectableCharacters() const {
  const Framework& fw = framework();
  switch (fw.gameMode()) {
    case GameMode::StoryMode: return fw.GetStoryModeSelectableCharacters();
    case GameMode::TrainingRoom: return fw.GetTrainingRoomSelectableCharacters();
    default: return fw.GetVersusModeSelectableCharacters();
  }
}

void VersusModeAfterBattleScreen::OnCharacterSelectionAllowed(int characterIndex, int player) {
  const auto selectable = GetSelectableCharacters();
  if (characterIndex < 0 || characterIndex >= static_cast<int>(selectable.size())) return;
  Framework& fw = framework();
  const CharacterInfo* c = selectable[static_cast<std::size_t>(characterIndex)];
  fw.PlaySound(c->selectionSound);
  fw.SetPlayer(player, c);
}

void VersusModeAfterBattleScreen::OnStageSelectionAllowed(int stageIndex) {
  Framework& fw = framework();
  if (!fw.config || stageIndex < 0 || stageIndex >= static_cast<int>(fw.config->stages.size())) return;
  fw.SetStage(&fw.config->stages[static_cast<std::size_t>(stageIndex)]);
}

}  // namespace ringside::fighting
