/*
 * Writes the stored cash into the label and shows the small banner while the screen is enabled,
 * then hands the tutorial its highlight targets at Start. Enabling and disabling mirror each
 * other: the banner panel and the banner go on and off together, and both are left alone when no
 * ads manager exists.
 */
#include "flow/default_game_mode_selection_screen.h"

#include "ads/mediation/ad_requests.h"
#include "ads/mediation/ads_manager_general.h"
#include "flow/open_page.h"
#include "services/saved_keys.h"
#include "tutorial/tutorial_manager.h"

namespace ringside::flow {

using mediation::AdsManagerGeneral;
using mediation::BannerType;

void DefaultGameModeSelectionScreen::OnEnable() {
  // Comes before the ads check, so the cash is shown even without an ads manager.
  if (engine::Text* t = coinText.Get()) t->set_text(std::to_string(services::SavedKeys(runtime().prefs()).cash()));
  AdsManagerGeneral* ads = AdsManagerGeneral::Instance();
  if (!ads) return;
  if (engine::GameObject* p = bannerPanel.Get()) p->SetActive(true);
  mediation::ShowSmallBanner();
}

void DefaultGameModeSelectionScreen::OnDisable() {
  AdsManagerGeneral* ads = AdsManagerGeneral::Instance();
  if (!ads) return;
  if (engine::GameObject* p = bannerPanel.Get()) p->SetActive(false);
  ads->HideBanners(BannerType::smallBanner);
}

void DefaultGameModeSelectionScreen::Start() {
  tutorial::TutorialManager::Highlight how;
  how.tutorialObjectTarget = tutorialObjectTarget.Get();
  how.arrowSource = arrowSource.Get();
  how.arrowTarget = arrowTarget.Get();
  tutorial::TutorialManager::HighlightScreen(objectsToAddInTutorial, buttonsToDisableInTutorial, how);
}

void DefaultGameModeSelectionScreen::NativeAdClicked() {
  OpenPage(runtime(), promotedGameURL, "the promoted game's store page");
}

}  // namespace ringside::flow
