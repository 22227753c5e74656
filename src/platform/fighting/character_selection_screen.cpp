/*
 * Fills the framework's two player slots from a cursor over the selectable characters, then moves
 * on. The TrySelectCharacter overloads settle which character and which player are meant and end
 * in OnCharacterSelectionAllowed, which makes the pick through the framework. The choices
 * themselves live in the framework, so this screen keeps only the cursor and the closing flag.
 */
#include "platform/fighting/character_selection_screen.h"

namespace ringside::fighting {

std::vector<const CharacterInfo*> CharacterSelectionScreen::GetSelectableCharacters() const {
  return framework().GetSelectableCharacters();
}

void CharacterSelectionScreen::OnShow() {
  Screen::OnShow();
  Framework& fw = framework();
  fw.SetPlayer(1, nullptr);
  fw.SetPlayer(2, nullptr);
  closing = false;
  fw.PlayMusic(music);
  UpdateDisplay();
}

void CharacterSelectionScreen::TrySelectCharacter() { TrySelectCharacter(hover_); }

void CharacterSelectionScreen::TrySelectCharacter(int characterIndex) {
  const Framework& fw = framework();
  if (!fw.GetPlayer(1)) {
    TrySelectCharacter(characterIndex, 1);
  } else if (!fw.GetPlayer(2) && fw.gameMode() != GameMode::StoryMode) {
    TrySelectCharacter(characterIndex, 2);
  }
}

void CharacterSelectionScreen::TrySelectCharacter(int characterIndex, int player) {
  OnCharacterSelectionAllowed(characterIndex, player);
}

void CharacterSelectionScreen::OnCharacterSelectionAllowed(int characterIndex, int player) {
  // Once closing is set, the delayed change of screen is already queued, and a further pick would
  // alter the match or queue it twice.
  if (closing || (player != 1 && player != 2)) return;
  Framework& fw = framework();
  if (!fw.PickCharacter(GetSelectableCharacters(), characterIndex, player)) return;
  UpdateDisplay();
  const bool complete = fw.GetPlayer(1) && (fw.GetPlayer(2) || fw.gameMode() == GameMode::StoryMode);
  if (!complete) return;
  closing = true;
  // Passing this as owner drops the action if the screen is destroyed before the next fixed step.
  fw.DelaySynchronizedAction([this] { GoToNextScreen(); }, 0, this);
}

void CharacterSelectionScreen::GoToNextScreen() {
  Framework& fw = framework();
  if (fw.gameMode() == GameMode::StoryMode) {
    fw.StartLoadingBattleScreen();
  } else {
    fw.StartStageSelectionScreen();
  }
}

void CharacterSelectionScreen::GoToPreviousScreen() {
  closing = true;
  Framework& fw = framework();
  if (fw.gameMode() == GameMode::NetworkGame) {
    fw.StartNetworkGameScreen();
  } else if (fw.gameMode() == GameMode::VersusMode && fw.HasScreen(ScreenKind::VersusMode)) {
    fw.StartVersusModeScreen();
  } else {
    fw.StartMainMenuScreen();
  }
}

void CharacterSelectionScreen::MoveCursor(int delta) {
  const int n = static_cast<int>(GetSelectableCharacters().size());
  if (n == 0) return;
  // The remainder of a negative number is negative in C++, hence the second step: with 5
  // characters, going left from 0 gives -1, then 4.
  hover_ = ((hover_ + delta) % n + n) % n;
}

void CharacterSelectionScreen::UpdateDisplay() {
  const Framework& fw = framework();
  // A widget that is not there is skipped; a player without a character gets a cleared name and
  // portrait.
  auto show = [](const CharacterInfo* c, engine::Text* name, engine::Image* portrait) {
    if (name) name->set_text(c ? c->characterName : "");
    if (portrait) portrait->sprite = c ? c->profilePictureBig.name : "";
  };
  show(fw.GetPlayer(1), namePlayer1.Get(), portraitPlayer1.Get());
  show(fw.GetPlayer(2), namePlayer2.Get(), portraitPlayer2.Get());
}

}  // namespace ringside::fighting
