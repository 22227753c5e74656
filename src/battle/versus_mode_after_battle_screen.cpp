/*
 * Moves the player on from a finished battle by calling the framework's screen and game functions.
 * Next_Level also advances the campaign state shared with the level selection, and sets fighters
 * and stage before it asks for the loading-battle screen, so the picks are in place when loading
 * begins.
 */
#include "battle/versus_mode_after_battle_screen.h"

#include "battle/battle_ads.h"
#include "campaign/level_selection.h"
#include "flow/loading_screen_transition.h"

namespace ringside::battle {

using mediation::BannerType;

void VersusModeAfterBattleScreen::SetPlates(bool active) {
  SetActive(largeBannerPanelForLevelComplete, active);
  SetActive(largeBannerPanelForLevelFail, active);
}

void VersusModeAfterBattleScreen::GoToCharacterSelectionScreen() { framework().StartCharacterSelectionScreen(); }

void VersusModeAfterBattleScreen::GoToMainMenu() {
  HideBanners(BannerType::largeBanner);
  SetPlates(false);
  framework().EndGame();
  flow::LoadingScreenTransition::Start(*this, flow::LoadingScreenTransition::Form::BackToLoading);
}

void VersusModeAfterBattleScreen::GoToStageSelectionScreen() {
  fighting::Framework& fw = framework();
  fw.EndGame();
  fw.StartStageSelectionScreen();
}

void VersusModeAfterBattleScreen::Next_Level() {
  HideBanners(BannerType::largeBanner);
  SetPlates(false);
  engine::Application& app = runtime().app();
  auto& campaign = campaign::LevelSelection::statics(runtime());
  // The upper bound is exclusive, hence the + 1: opponents 1 to 8.
  campaign.currentEnemy = app.RandomRange(1, kEnemies + 1);
  OnCharacterSelectionAllowed(app.RandomRange(0, kCharacterDraws), 1);
  OnCharacterSelectionAllowed(app.RandomRange(0, kCharacterDraws), 2);
  campaign.currentLevel = campaign.currentLevel <= kLastLevel - 1 ? campaign.currentLevel + 1 : kLastLevel;
  fighting::Framework& fw = framework();
  // Tests the level just advanced: coming from level 2, the campaign is now at 3 and a stage is
  // drawn.
  if (campaign.currentLevel >= 3 && fw.config)
    OnStageSelectionAllowed(app.RandomRange(0, static_cast<std::int32_t>(fw.config->stages.size())));
  fw.StartLoadingBattleScreen();
}

void VersusModeAfterBattleScreen::RepeatBattle() {
  framework().StartLoadingBattleScreen();
  SetPlates(false);
  HideBanners(BannerType::largeBanner);
}

void VersusModeAfterBattleScreen::TrySelectCharacter(int /*characterIndex*/, int player) {
  OnCharacterSelectionAllowed(runtime().app().RandomRange(0, kCharacterDraws), player);
}

void VersusModeAfterBattleScreen::OnStageSelectionAllowed(int stageIndex) {
  fighting::Framework& fw = framework();
  // An empty stage list rejects every index, so the current stage stays. The framework is given a
  // pointer into the config's own list, not a copy.
  if (!fw.config || stageIndex < 0 || stageIndex >= static_cast<int>(fw.config->stages.size())) return;
  fw.SetStage(&fw.config->stages[static_cast<std::size_t>(stageIndex)]);
  runtime().log().Info("this");
}

}  // namespace ringside::battle
