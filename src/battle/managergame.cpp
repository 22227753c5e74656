/*
 * Runs the game's own pause panel during a battle, with resume, restartGame and mainbtn as the
 * ways out. Pause shows the panel, requests an interstitial and pauses the framework; when the ad
 * closes, its handlers freeze the time scale and bring up the large banner and the buttons. The
 * ways out undo this by dropping those handlers with their timers, setting the time scale to 1 and
 * lowering holds_pause_. DefaultBattleGUI reads that flag to keep the framework's pause screen
 * away while this panel is up.
 */
#include "battle/managergame.h"

#include <utility>

#include "ads/mediation/ads_manager.h"
#include "ads/mediation/ads_manager_general.h"
#include "battle/battle_ads.h"
#include "battle/default_battle_gui.h"
#include "flow/loading_screen_transition.h"
#include "platform/fighting/camera.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/touch_controller.h"
#include "services/analytics_helper.h"

namespace ringside::battle {

using mediation::_ads_manager;
using mediation::BannerType;

managergame* managergame::instance() {
  engine::Runtime* rt = engine::Runtime::Current();
  return rt ? rt->Statics<Statics>().instance.Get() : nullptr;
}

void managergame::Awake() {
  runtime().Statics<Statics>().instance = this;
  SetActive(pausepanel, false);
}

void managergame::OnEnable() {
  auto& fw = fighting::Framework::Of(runtime());
  // Round starts and life point changes between them decide when the pause button is on offer
  // during a fight.
  fw.OnRoundBegins.Subscribe(this, &managergame::SetupGame);
  fw.OnLifePointsChange.Subscribe(this, &managergame::OnLifePointsChange);
}

void managergame::OnDisable() {
  auto& fw = fighting::Framework::Of(runtime());
  fw.OnRoundBegins.Unsubscribe(this, &managergame::SetupGame);
  fw.OnLifePointsChange.Unsubscribe(this, &managergame::OnLifePointsChange);
}

void managergame::Pause() {
  services::AnalyticsHelper::LogLevelPaused();
  // Goes through the static handle, so it acts on the plate of the display created last.
  SetActive(DefaultBattleGUI::staticBannerPanel(), false);
  if (_ads_manager* ads = _ads_manager::Instance()) {
    HideBanners(BannerType::smallBanner);
    ads->ClosedInterstitial.Subscribe(this, &managergame::DelayedTimeScale0);
    ads->ClosedInterstitial.Subscribe(this, &managergame::ShowToggledObjects);
    ads->ClosedInterstitial.Subscribe(this, &managergame::ShowLargeBanner);
  }
  Invoke([this] { PauseAds(); }, 0);
  // With a connection an interstitial may cover the panel, so the buttons wait until it closes.
  // Offline there is nothing to wait for, and they are shown at once.
  if (HasInternet()) {
    HideToggledObjects();
    // An interstitial still loading is not shown and raises no ClosedInterstitial, which would
    // leave the panel without a button to press: they come back after 2 s, as the break's do.
    buttons_fallback_ = Invoke([this] { ShowToggledObjects(); }, kButtonsFallbackSeconds);
  } else {
    ShowLargeBanner();
    ShowToggledObjects();
  }
  SetActive(pausepanel, true);
  SetActive(Pausebtn, false);
  auto& fw = fighting::Framework::Of(runtime());
  if (fighting::TouchController* pad = fw.touchController()) {
    pad->SetEnabled(false);
    // Order 3 lifts the panel above the battle canvas, which DefaultBattleGUI puts at 1. The ways
    // out set it back to 0.
    if (engine::Canvas* c = pausecanvas.Get()) c->sortingOrder = 3;
  }
  // Without an interstitial nothing would freeze the fight behind the panel.
  holds_pause_ = true;
  // Must follow the flag: DefaultBattleGUI::OnGamePaused asks holdsPause(), and with the flag
  // still false it would open the framework's pause screen as well.
  fw.PauseGame(true);
}

void managergame::PauseAds() {
  SetActive(largeBannerPanels, false);
  RequestLargeBanner();
  ShowInterstitial();
}

void managergame::resume() {
  SetActive(DefaultBattleGUI::staticBannerPanel(), true);
  if (!_ads_manager::Instance()) return;
  // Comes before the time scale is restored, so that a freeze still pending from the ad cannot
  // stop the fight again after the player has resumed.
  RemoveInterstitialHandlers();
  ShowSmallBanner();
  SetActive(pausepanel, false);
  ReleasePause();
  runtime().set_timeScale(1);
  // On real time, as the break's continue does: a resume inside the ad layer's resume window is
  // frozen again by it, and restores on scaled time would then never come.
  runtime().Invoke(this, engine::TimeKind::Real, 0.1, [this] { Onressss(); });
  runtime().Invoke(this, engine::TimeKind::Real, 0.2, [this] { Onressss(); });
  SetActive(Pausebtn, true);
  if (fighting::TouchController* pad = fighting::Framework::Of(runtime()).touchController()) {
    pad->SetEnabled(true);
    if (engine::Canvas* c = pausecanvas.Get()) c->sortingOrder = 0;
    SetActive(largeBannerPanels, false);
  }
}

void managergame::restartGame() {
  RemoveInterstitialHandlers();
  SetActive(pausepanel, false);
  holds_pause_ = false;  // the new battle starts unpaused
  auto& fw = fighting::Framework::Of(runtime());
  fw.StartLoadingBattleScreen();
  if (fighting::Camera* cam = fw.mainCamera()) cam->fieldOfView = 60;
  if (engine::Canvas* c = pausecanvas.Get()) c->sortingOrder = 0;
  // The button stays hidden while the battle loads. SetupGame may bring it back earlier, when the
  // first round begins.
  Invoke([this] { delaybtn(); }, 5.0f);
  SetActive(Pausebtn, false);
  // A pause whose interstitial has closed left the time scale at 0, which would otherwise carry
  // over into the new battle.
  runtime().set_timeScale(1);
  SetActive(largeBannerPanels, false);
  HideBanners(BannerType::largeBanner);
}

void managergame::mainbtn() {
  SetActive(largeBannerPanels, false);
  if (!mediation::AdsManagerGeneral::Instance()) return;
  HideBanners(BannerType::largeBanner);
  runtime().set_timeScale(1);
  Invoke([this] { Onressss(); }, 0.1f);
  Invoke([this] { Onressss(); }, 0.2f);
  // Done before the loading screen starts, as a freeze firing later would stop the game in the
  // middle of the change.
  RemoveInterstitialHandlers();
  LoadLoadingScreen();
  auto& fw = fighting::Framework::Of(runtime());
  holds_pause_ = false;
  fw.EndGame();
  if (engine::GameObject* touch = fw.touchControlObject()) touch->SetActive(false);
  if (engine::Canvas* c = pausecanvas.Get()) c->sortingOrder = 0;
}

void managergame::SpecialMode(bool show) { SetActive(SpecialMoev, show); }

void managergame::DelayedTimeScale0() {
  // The event can fire more than once during a pause, so each scheduled freeze keeps its id for
  // RemoveInterstitialHandlers to cancel.
  pending_freezes_.push_back(Invoke([this] { TimeScale0(); }, 0.01f));
}

void managergame::TimeScale0() { runtime().set_timeScale(0); }
void managergame::Onressss() { runtime().set_timeScale(1); }

void managergame::ShowLargeBanner() {
  SetActive(largeBannerPanels, true);
  RequestLargeBanner();
}

void managergame::ShowToggledObjects() { SetActive(objectsToToggle, true); }
void managergame::HideToggledObjects() { SetActive(objectsToToggle, false); }
void managergame::delaybtn() { SetActive(Pausebtn, true); }

void managergame::LoadLoadingScreen() {
  flow::LoadingScreenTransition::Start(*this, flow::LoadingScreenTransition::Form::BackToLoading);
}

void managergame::SetupGame(int /*round*/) { SetActive(Pausebtn, true); }

void managergame::OnLifePointsChange(float newValue, fighting::Fighter* /*fighter*/) {
  // A fighter at zero ends the round, and pausing is not offered until SetupGame shows the button
  // at the next one.
  if (newValue <= 0) SetActive(Pausebtn, false);
}

void managergame::RemoveInterstitialHandlers() {
  // Unsubscribing alone is not enough: a close event that has already fired may have left a freeze
  // waiting. The timers are cancelled before the manager is looked up, so they go even when there
  // is none.
  for (engine::Scheduler::Id id : pending_freezes_) CancelInvoke(id);
  pending_freezes_.clear();
  // The exchange leaves 0 behind, so a second call does not cancel the same id again.
  CancelInvoke(std::exchange(buttons_fallback_, 0));
  _ads_manager* ads = _ads_manager::Instance();
  if (!ads) return;
  ads->ClosedInterstitial.Unsubscribe(this, &managergame::DelayedTimeScale0);
  ads->ClosedInterstitial.Unsubscribe(this, &managergame::ShowToggledObjects);
  ads->ClosedInterstitial.Unsubscribe(this, &managergame::ShowLargeBanner);
}

void managergame::ReleasePause() {
  // Lowered before the framework continues, so the panel no longer claims the pause by the time
  // the game runs again.
  holds_pause_ = false;
  fighting::Framework::Of(runtime()).ContinueGame();
}

}  // namespace ringside::battle
