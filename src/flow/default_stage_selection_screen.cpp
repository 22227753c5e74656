#include "flow/default_stage_selection_screen.h"

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/mediation/ad_requests.h"
#include "campaign/level_selection.h"
#include "services/saved_keys.h"

namespace ringside::flow {

using mediation::_ads_manager;

void DefaultStageSelectionScreen::OnEnable() {
  StageSelectionScreen::OnEnable();
  _ads_manager* manager = _ads_manager::Instance();
  if (!applovin::AdsManager_Applovin::Instance() || !manager) return;
  manager->ClosedInterstitial.Subscribe(this, &DefaultStageSelectionScreen::OnClosedInterstitial);
  subscribed_ = manager;
}

void DefaultStageSelectionScreen::OnDisable() {
  if (_ads_manager* manager = subscribed_.Get())
    manager->ClosedInterstitial.Unsubscribe(this, &DefaultStageSelectionScreen::OnClosedInterstitial);
  subscribed_.Reset();
  StageSelectionScreen::OnDisable();
}

void DefaultStageSelectionScreen::OnStageConfirmed() {
  // Already on its way: a tap again neither asks for a second interstitial nor starts the wait
  // over (a player tapping every second would otherwise never leave the screen).
  if (waiting_) return;
  const std::int32_t level = campaign::LevelSelection::statics(runtime()).currentLevel;
  if (level < 2 || services::SavedKeys(runtime().prefs()).notFirstSession() != 1) {
    GoToLoadingBattleScreen();
    return;
  }
  runtime().log().Info("here1");
  mediation::ShowInterstitial();
  waiting_ = true;
  if (wait_) StopCoroutine(wait_);
  wait_ = StartCoroutine(WaitForInterstitial());
}

engine::Routine DefaultStageSelectionScreen::WaitForInterstitial() {
  co_await engine::WaitForSecondsRealtime{interstitialWaitSeconds};
  if (!waiting_) co_return;
  runtime().log().Warning("Stage selection: no interstitial was shown; going on to the battle");
  GoToLoadingBattleScreen();
}

void DefaultStageSelectionScreen::OnClosedInterstitial() {
  if (waiting_) GoToLoadingBattleScreen();
}

void DefaultStageSelectionScreen::GoToLoadingBattleScreen() {
  if (closing) return;
  waiting_ = false;
  services::SavedKeys(runtime().prefs()).set_notFirstSession(1);
  StageSelectionScreen::GoToLoadingBattleScreen();
}

void DefaultStageSelectionScreen::GoToCharacterSelectionScreen() {
  waiting_ = false;
  // Hidden before the character selection screen shows its small banner, which would otherwise
  // go with the large one.
  mediation::HideBanners(mediation::BannerType::largeBanner);
  StageSelectionScreen::GoToCharacterSelectionScreen();
}

}  // namespace ringside::flow
