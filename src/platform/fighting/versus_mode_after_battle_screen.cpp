/*
 * Passes the after-battle character and stage picks on to the framework; the screen keeps no
 * selection of its own.
 */
#include "platform/fighting/versus_mode_after_battle_screen.h"

namespace ringside::fighting {

std::vector<const CharacterInfo*> VersusModeAfterBattleScreen::GetSelectableCharacters() const {
  return framework().GetSelectableCharacters();
}

void VersusModeAfterBattleScreen::OnCharacterSelectionAllowed(int characterIndex, int player) {
  // The list comes from the virtual getter, so an override also changes which character an index
  // means.
  framework().PickCharacter(GetSelectableCharacters(), characterIndex, player);
}

void VersusModeAfterBattleScreen::OnStageSelectionAllowed(int stageIndex) {
  Framework& fw = framework();
  if (!fw.config || stageIndex < 0 || stageIndex >= static_cast<int>(fw.config->stages.size())) return;
  fw.SetStage(&fw.config->stages[static_cast<std::size_t>(stageIndex)]);
}

}  // namespace ringside::fighting
