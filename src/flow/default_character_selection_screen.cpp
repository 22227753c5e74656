/*
 * Puts the campaign's rules around the framework's character selection. Start hands the tutorial
 * highlights over, and a pointed-at character is replaced by a random draw before the framework's
 * own selection runs. When a choice for player 1 comes back as allowed, the shared campaign hit
 * power is set from the current level and enemy. Going back closes or opens one campaign panel per
 * press, or schedules the change of screen.
 */
#include "flow/default_character_selection_screen.h"

#include "ads/mediation/ad_requests.h"
#include "campaign/level_selection.h"
#include "tutorial/tutorial_manager.h"

namespace ringside::flow {

using campaign::LevelSelection;
using fighting::GameMode;
using mediation::BannerType;

void DefaultCharacterSelectionScreen::Start() {
  CharacterSelectionScreen::Start();
  using tutorial::TutorialManager;
  TutorialManager::Highlight how;
  how.tutorialObjectTarget = tutorialObjectTarget.Get();
  how.arrowTarget = arrowTarget.Get();
  how.targetLocalPosition = true;
  // Runs for a highlighted copy and adds the finishing listener only while the tutorial is under
  // way. The listener keeps no pointer to the manager and fetches it again at the press, when it
  // may be gone.
  how.postAdditionAction = [](engine::GameObject* copy) {
    const TutorialManager* manager = TutorialManager::Instance();
    if (!manager || !manager->isTutorialStarted || !copy) return;
    if (auto* button = copy->GetComponent<engine::Button>())
      button->onClick.AddListener([] {
        // Once: a second press, or the press of another highlight, must not report the end again.
        if (TutorialManager* m = TutorialManager::Instance(); m && m->isTutorialStarted) m->FinishTutorial(true);
      });
  };
  TutorialManager::HighlightScreen(objectsToAddInTutorial, buttonsToDisableInTutorial, how);
}

void DefaultCharacterSelectionScreen::OnShow() {
  CharacterSelectionScreen::OnShow();
  mediation::ShowSmallBanner();
}

void DefaultCharacterSelectionScreen::TrySelectCharacter() { TrySelectCharacter(0); }

void DefaultCharacterSelectionScreen::TrySelectCharacter(int /*characterIndex*/) {
  // The campaign ignores the player's pointing: the fighter is drawn.
  const int drawn = runtime().app().RandomRange(0, kDrawnCharacters);
  const fighting::Framework& fw = framework();
  // 0 means that no fighter is left to choose, and the call ends without a pick.
  int player = 0;
  if (!fw.GetPlayer(1)) {
    player = 1;
  } else if (!fw.GetPlayer(2) && fw.gameMode() != GameMode::StoryMode) {
    player = 2;
  }
  if (player == 0) return;
  const auto selectable = GetSelectableCharacters();
  // The draw does not adapt to the list: with 8 selectable characters, draws of 8, 9 or 10 are
  // logged and dropped, and the player has to press again.
  if (static_cast<std::size_t>(drawn) >= selectable.size()) {
    runtime().log().Error("Character selection: drawn character " + std::to_string(drawn) + " is not selectable (" +
                          std::to_string(selectable.size()) + " characters)");
    return;
  }
  CharacterSelectionScreen::TrySelectCharacter(drawn, player);
}

void DefaultCharacterSelectionScreen::OnCharacterSelectionAllowed(int characterIndex, int player) {
  CharacterSelectionScreen::OnCharacterSelectionAllowed(characterIndex, player);
  if (player != 1) return;
  LevelSelection::Statics& s = LevelSelection::statics(runtime());
  // Takes the level and enemy as they stand now, so both must be set before player 1's pick. Level
  // 5 against enemy 4 gives 10 x 4 = 40.
  s.currentHitPower = LevelSelection::HitPower(s.currentLevel, s.currentEnemy);
}

void DefaultCharacterSelectionScreen::LeaveAfter(float seconds) {
  fighting::Framework& fw = framework();
  // Read now rather than in the delayed action, so the destination is fixed when leaving is
  // requested.
  const bool network = fw.gameMode() == GameMode::NetworkGame;
  fw.DelaySynchronizedAction(
      [&fw, network] {
        if (network) {
          fw.StartNetworkGameScreen();
        } else {
          fw.StartGameModeSelectionScreen();
        }
      },
      seconds, this);
}

void DefaultCharacterSelectionScreen::GoToPreviousScreen() {
  mediation::HideBanners(BannerType::smallBanner);
  fighting::Framework& fw = framework();
  if (fw.gameMode() != GameMode::VersusMode || !fw.HasScreen(fighting::ScreenKind::VersusMode)) {
    LeaveAfter(kLeaveDelay);
    return;
  }
  LevelSelection* levels = GetComponent<LevelSelection>();
  engine::GameObject* inapp = levels ? levels->InApppanel.Get() : nullptr;
  engine::GameObject* panel = levels ? levels->LevelSelctionPanel.Get() : nullptr;
  engine::GameObject* store = levels ? levels->StorePanel.Get() : nullptr;
  if (!inapp || !panel || !store) return;
  // The order of tests decides which panel one press acts on: with the in-app panel open over the
  // level panel, only the in-app panel closes, and the next press leaves.
  if (inapp->activeSelf()) {
    inapp->SetActive(false);
  } else if (panel->activeSelf()) {
    closing = true;
    LeaveAfter(kLeaveFromLevelsDelay);
  } else if (store->activeSelf()) {
    store->SetActive(false);
  } else {
    panel->SetActive(true);
  }
}

}  // namespace ringside::flow
