/*
 * Carries the fight button from press to game-mode selection. A press sets `_isFightClicked` and
 * either starts `AfterAdRoutine` directly or schedules an interstitial. The close event and the
 * give-up timer both lead into that same routine. Whichever arrives first clears the flag, and the
 * later one finds it cleared and stops.
 */
#include "flow/versus_mode_screen.h"

#include "ads/mediation/ad_requests.h"
#include "ads/mediation/ads_manager.h"
#include "ads/mediation/ads_manager_general.h"
#include "campaign/level_selection.h"
#include "flow/interstitial_wait.h"
#include "platform/fighting/main_menu_screen.h"
#include "services/saved_keys.h"
#include "tutorial/tutorial_manager.h"

namespace ringside::flow {

using mediation::_ads_manager;
using mediation::AdsManagerGeneral;
using mediation::BannerType;
using mediation::InterstitialType;
using mediation::NetworkType;

void VersusModeScreen::OnEnable() {
  if (_ads_manager* m = _ads_manager::Instance())
    m->ClosedInterstitial.Subscribe(this, &VersusModeScreen::AfterAdAction);
}

void VersusModeScreen::OnDisable() {
  _ads_manager* m = _ads_manager::Instance();
  if (!m) return;
  m->ClosedInterstitial.Unsubscribe(this, &VersusModeScreen::AfterAdAction);
  // The counter matches the Subscribe calls made in `ShowStaticInterstitial`: two shows mean two
  // Unsubscribe calls here.
  for (; showBannerSubscriptions_ > 0; --showBannerSubscriptions_)
    m->ClosedInterstitial.Unsubscribe(this, &VersusModeScreen::ShowBanner);
}

void VersusModeScreen::SelectPlayerVersusCpu(bool isStore) {
  _isFightClicked = true;
  CheckTutorialObjects();
  // Written ahead of the early returns, so the choice is recorded on each path.
  campaign::LevelSelection::statics(runtime()).isStore = isStore;
  AdsManagerGeneral* ads = AdsManagerGeneral::Instance();
  if (!ads) return;
  HideBannersAndPanels();
  // A returning player skips the ad even when one is ready; a new player skips it only when none
  // is.
  if (services::SavedKeys(runtime().prefs()).notFirstSession() != 0 ||
      !ads->IsInterstitialLoaded(InterstitialType::interstitial, NetworkType::Automatic)) {
    StartCoroutine(AfterAdRoutine(true));
    return;
  }
  Invoke([this] { ShowStaticInterstitial(); }, 1.5f);
  if (auto* menu = GetComponent<fighting::MainMenuScreen>()) menu->SetEnabled(false);
  if (engine::GameObject* loading = fakeLoading.Get()) loading->SetActive(true);
}

void VersusModeScreen::ShowStaticInterstitial() {
  if (_ads_manager* m = _ads_manager::Instance()) {
    // Subscribed before the show request, so a close raised during that call still reaches
    // `ShowBanner`.
    m->ClosedInterstitial.Subscribe(this, &VersusModeScreen::ShowBanner);
    ++showBannerSubscriptions_;
  }
  runtime().log().Info("here2");
  mediation::ShowInterstitial();
  // A close event during the 1.5 s delay may already have handed over and cleared the flag; no
  // timer is needed then.
  if (_isFightClicked) StartCoroutine(GiveUpOnInterstitial());
}

engine::Routine VersusModeScreen::GiveUpOnInterstitial() {
  // Real time keeps this running even at time scale zero. A facade delay of 1 s gives a wait of 3
  // s.
  co_await engine::WaitForSecondsRealtime{InterstitialGiveUpSeconds()};
  if (!_isFightClicked) co_return;
  runtime().log().Warning("The interstitial before the first battle never came; going on without it");
  StartCoroutine(AfterAdRoutine(false));
}

void VersusModeScreen::AfterAdAction() { StartCoroutine(AfterAdRoutine(true)); }

void VersusModeScreen::ShowBanner() { mediation::ShowSmallBanner(); }

void VersusModeScreen::HideBannersAndPanels() {
  if (engine::GameObject* p = smallBannerPanel.Get()) p->SetActive(false);
  if (engine::GameObject* p = largeBannerPanel.Get()) p->SetActive(false);
  mediation::HideBanners(BannerType::none);
}

engine::Routine VersusModeScreen::AfterAdRoutine(bool wait) {
  if (wait) co_await engine::NextFrame{};
  // Tested after the wait: two closes in one frame start two routines, and the first to resume
  // clears the flag that stops the second.
  if (!_isFightClicked) co_return;
  _isFightClicked = false;
  if (!AdsManagerGeneral::Instance()) co_return;
  HideBannersAndPanels();
  co_await engine::NextFrame{};
  fighting::Framework& fw = framework();
  fw.StartGameModeSelectionScreen();
  fw.SetCanvasRenderMode(engine::RenderMode::ScreenSpaceOverlay);
}

void VersusModeScreen::CheckTutorialObjects() {
  tutorial::TutorialManager* t = tutorial::TutorialManager::Instance();
  // Without a started tutorial the press leaves the tutorial objects alone.
  if (!t || !t->isTutorialStarted) return;
  t->RemoveTutorialObjects();
  // No rectangle: nothing for the arrows to aim at or the frame to go round, only the blocker.
  engine::GameObject* blank = runtime().CreateObject("TutorialBlank", gameObject());
  t->AddTutorialObject(blank, nullptr, nullptr, nullptr, nullptr, 0, false, true, true, true, true);
}

}  // namespace ringside::flow
