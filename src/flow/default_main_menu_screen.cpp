/*
 * Runs the main menu around one ad event, ClosedInterstitial, whose subscribers decide which
 * banner returns after an interstitial. Start either raises the wait panel and schedules
 * ShowResessionAd, or goes straight to CloseResessionWaitPanel, which lowers the panel and shows
 * the small banner. The quit dialog and the move panel switch between the small and large banner
 * layouts. The cash label is written by Update, which puts itself to sleep until the preference
 * store reports a change.
 */
#include "flow/default_main_menu_screen.h"

#include "ads/mediation/ad_requests.h"
#include "ads/mediation/ads_manager.h"
#include "ads/mediation/ads_manager_general.h"
#include "flow/interstitial_wait.h"
#include "flow/open_page.h"
#include "platform/engine/animator.h"
#include "platform/engine/preference_store.h"
#include "services/saved_keys.h"
#include "tutorial/tutorial_manager.h"

namespace ringside::flow {

using mediation::_ads_manager;
using mediation::AdsManagerGeneral;
using mediation::BannerType;
using mediation::InterstitialType;
using mediation::NetworkType;

namespace {
void SetActive(const engine::Weak<engine::GameObject>& o, bool active) {
  if (engine::GameObject* g = o.Get()) g->SetActive(active);
}
}  // namespace

void DefaultMainMenuScreen::OnEnable() {
  runtime().prefs().changed().Subscribe(this, &DefaultMainMenuScreen::StoreChanged);
  if (_ads_manager* m = _ads_manager::Instance())
    m->ClosedInterstitial.Subscribe(this, &DefaultMainMenuScreen::CloseResessionWaitPanel);
}

void DefaultMainMenuScreen::OnDisable() {
  runtime().prefs().changed().Unsubscribe(this, &DefaultMainMenuScreen::StoreChanged);
  _ads_manager* m = _ads_manager::Instance();
  if (!m) return;
  m->ClosedInterstitial.Unsubscribe(this, &DefaultMainMenuScreen::CloseResessionWaitPanel);
  // The same handler can be subscribed several times, so it is removed as often as it was added:
  // three quit requests made with the dialog closed leave a count of 3 and take three passes here.
  for (; showBannerSubscriptions_ > 0; --showBannerSubscriptions_)
    m->ClosedInterstitial.Unsubscribe(this, &DefaultMainMenuScreen::ShowBanner);
  for (; showLargeBannerSubscriptions_ > 0; --showLargeBannerSubscriptions_)
    m->ClosedInterstitial.Unsubscribe(this, &DefaultMainMenuScreen::ShowLargeBanner);
}

void DefaultMainMenuScreen::Start() {
  tutorial::TutorialManager::Highlight how;
  how.tutorialObjectTarget = tutorialObjectTarget.Get();
  how.arrowTarget = arrowTarget.Get();
  how.anchoredPosition = true;
  how.targetLocalPosition = true;
  tutorial::TutorialManager::HighlightScreen(objectsToAddInTutorial, buttonsToDisableInTutorial, how);

  // A reference into shared state, not a copy: the write at the end of Start is what a later menu
  // of the same run reads.
  auto& showedResesion = _ads_manager::statics().showedResesion;
  const services::SavedKeys keys(runtime().prefs());
  AdsManagerGeneral* ads = AdsManagerGeneral::Instance();
  if (keys.HasNotFirstSession() && keys.HasTutorialStarted() && ads && ads->IsInternetConnection() && !showedResesion) {
    if (_ads_manager* m = _ads_manager::Instance()) m->ToggleAdWaitPanel(true);
    Invoke([this] { ShowResessionAd(); }, 6.0f);
  } else {
    CloseResessionWaitPanel();
  }
  // Set whichever branch ran, so a player who was offline at the first menu gets no
  // returning-player ad at a later one.
  showedResesion = true;
  framework().SetCanvasRenderMode(engine::RenderMode::ScreenSpaceCamera);
}

// The store counts its changes: the label is written when "cash" may have moved (or the label
// is a new one), which shows the same as writing it every frame. Once written, frames leave the
// menu alone until the store raises a change: the frame that would have seen the count move
// wakes it in time.
void DefaultMainMenuScreen::Update() {
  engine::Text* t = RewardGoldText.Get();
  // Returns before the sleep below, so with no label the frames keep running and one assigned
  // later is still filled in.
  if (!t) return;
  const std::uint64_t changes = runtime().prefs().changes();
  // The label is compared as well as the count, because a replaced label needs its text even when
  // the store has not moved. With the same label and a count still at 7, the text is not rebuilt.
  if (cashShownOn_.Get() != t || changes != cashShownAt_) {
    t->set_text(std::to_string(services::SavedKeys(runtime().prefs()).cash()));
    cashShownOn_ = t;
    cashShownAt_ = changes;
  }
  set_updating(false);
}

// Only wakes Update, so several store changes before the next frame cost a single rewrite of the
// label.
void DefaultMainMenuScreen::StoreChanged() { set_updating(true); }

void DefaultMainMenuScreen::DoFixedUpdate() {
  MainMenuScreen::DoFixedUpdate();
  // The third argument is the action for cancel; the main menu has no screen to go back to, so it
  // passes none.
  DefaultNavigationSystem(selectSound, moveCursorSound, nullptr, cancelSound);
}

void DefaultMainMenuScreen::OnShow() {
  MainMenuScreen::OnShow();
  HighlightOption(FindFirstSelectable());
  fighting::Framework& fw = framework();
  if (stopPreviousSoundEffectsOnLoad) fw.StopSounds();
  if (onLoadSound) fw.DelayLocalAction([this] { framework().PlaySound(onLoadSound); }, delayBeforePlayingMusic, this);
}

void DefaultMainMenuScreen::quit(bool isQuit) {
  engine::GameObject* panel = QuitPanel.Get();
  // The dialog's own active state tells the two quits apart: closed means ask first, open means
  // the player has confirmed.
  if (isQuit && panel && panel->activeSelf()) {
    runtime().app().Quit();
  } else if (isQuit) {
    // This also switches off both banner panels; cancelling the dialog brings the small one back
    // through ShowSmallBanner.
    ShowInterstitial();
    if (panel) panel->SetActive(true);
  } else {
    if (panel) panel->SetActive(false);
    ShowSmallBanner();
  }
}

void DefaultMainMenuScreen::ButtonsArgs(const std::string& args) {
  if (args == "menu") {
    if (auto* animator = GetComponent<engine::Animator>()) animator->SetTrigger("menu");
  } else if (args == "rateUs") {
    OpenPage(runtime(), RateURL, "the game's store page (RateURL)");
  } else if (args == "move") {
    SetActive(MovePanel, true);
    ShowLargeBanner();
  } else if (args == "mBack") {
    SetActive(MovePanel, false);
    ShowSmallBanner();
  } else if (args == "trainingMode") {
    framework().StartTrainingMode();
  }
}

void DefaultMainMenuScreen::trainingmode() {
  if (AdsManagerGeneral* ads = AdsManagerGeneral::Instance())
    ads->ShowRewarded(mediation::RewardedType::rewarded, NetworkType::Automatic);
}

void DefaultMainMenuScreen::crossPromoGame1() { OpenPage(runtime(), crossPromoGame1URL, "cross-promoted game 1"); }
void DefaultMainMenuScreen::crossPromoGame2() { OpenPage(runtime(), crossPromoGame2URL, "cross-promoted game 2"); }
void DefaultMainMenuScreen::privacy() { OpenPage(runtime(), privacyURL, "the privacy policy"); }

void DefaultMainMenuScreen::GoToOptionsScreen() {
  if (!AdsManagerGeneral::Instance()) return;
  mediation::RequestLargeBanner();
  MainMenuScreen::GoToOptionsScreen();
}

void DefaultMainMenuScreen::ShowSmallBanner() {
  SetActive(smallBannerPanel, true);
  SetActive(largeBannerPanel, false);
  ShowBanner();
}

void DefaultMainMenuScreen::ShowLargeBanner() {
  SetActive(smallBannerPanel, false);
  SetActive(largeBannerPanel, true);
  mediation::RequestLargeBanner();
}

void DefaultMainMenuScreen::ShowBanner() { mediation::ShowSmallBanner(); }

// Ends the wait from every route: directly from Start or ShowResessionAd, on ClosedInterstitial,
// or from the give-up routine. Clearing the pending flag is what makes a give-up routine that
// wakes later do nothing.
void DefaultMainMenuScreen::CloseResessionWaitPanel() {
  _ads_manager* m = _ads_manager::Instance();
  if (!m) return;
  resessionAdPending_ = false;
  m->ToggleAdWaitPanel(false);
  ShowSmallBanner();
}

void DefaultMainMenuScreen::ShowResessionAd() {
  _ads_manager::statics().showedResesion = true;
  runtime().log().Info("here4");
  if (_ads_manager* m = _ads_manager::Instance()) {
    m->ClosedInterstitial.Subscribe(this, &DefaultMainMenuScreen::ShowBanner);
    ++showBannerSubscriptions_;
  }
  AdsManagerGeneral* ads = AdsManagerGeneral::Instance();
  if (ads && ads->IsInterstitialLoaded(InterstitialType::interstitial, NetworkType::Automatic)) {
    // Set before the request because ClosedInterstitial may be raised inside the call.
    // CloseResessionWaitPanel then clears the flag, and the check after the call starts no give-up
    // routine.
    resessionAdPending_ = true;
    ads->ShowInterstitial(InterstitialType::interstitial, 1.0f, NetworkType::Automatic);
    if (resessionAdPending_) StartCoroutine(GiveUpOnResessionAd());
  } else {
    CloseResessionWaitPanel();
  }
}

engine::Routine DefaultMainMenuScreen::GiveUpOnResessionAd() {
  // Counts real time, so a paused or slowed time scale cannot keep the wait panel up.
  co_await engine::WaitForSecondsRealtime{InterstitialGiveUpSeconds()};
  if (!resessionAdPending_) co_return;
  runtime().log().Warning("The returning-player interstitial never came; the menu goes on without it");
  CloseResessionWaitPanel();
}

void DefaultMainMenuScreen::ShowInterstitial() {
  SetActive(smallBannerPanel, false);
  SetActive(largeBannerPanel, false);
  _ads_manager* m = _ads_manager::Instance();
  if (!m) return;
  // Subscribed before the request so that a close raised during the call is heard. Each pass adds
  // another entry, and the counter keeps OnDisable able to remove them all.
  m->ClosedInterstitial.Subscribe(this, &DefaultMainMenuScreen::ShowLargeBanner);
  ++showLargeBannerSubscriptions_;
  AdsManagerGeneral* ads = AdsManagerGeneral::Instance();
  if (!ads) return;
  ads->HideBanners(BannerType::none);
  runtime().log().Info("here5");
  ads->ShowInterstitial(InterstitialType::interstitial, 1.0f, NetworkType::Automatic);
}

}  // namespace ringside::flow
