/*
 * Settles a finished battle: Start picks Win or Loss from the framework's isLevelComplete, and Win
 * stores progress and coins before filling the labels. Ad results come back through events
 * subscribed in OnEnable, which restore the large banner and the hidden objects. A doubling is
 * handed to `_ads_manager` as a callback, so its payment does not depend on this screen still
 * existing. reward_ and total_ mirror what the labels show, while the stored cash is the figure
 * that counts. wait_panel_up_ records that this screen still has to take the wait panel down.
 */
#include "battle/default_versus_mode_after_battle_screen.h"

#include <algorithm>
#include <limits>

#include "ads/mediation/ads_manager.h"
#include "ads/mediation/ads_manager_general.h"
#include "battle/battle_ads.h"
#include "battle/managergame.h"
#include "campaign/level_selection.h"
#include "platform/fighting/touch_controller.h"
#include "services/saved_keys.h"

namespace ringside::battle {

using mediation::_ads_manager;
using mediation::BannerType;

namespace {
// Coins never wrap round: a store holding a huge figure stays at the top.
std::int32_t AddCoins(std::int32_t a, std::int32_t b) {
  // Added in 64 bits so the sum cannot overflow before it is capped: 2147483000 + 1000 gives
  // 2147484000, which comes back as 2147483647. Only the upper end is capped, so both amounts are
  // expected to be zero or more.
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

void SetText(const engine::Weak<engine::Text>& label, std::string text) {
  if (engine::Text* t = label.Get()) t->set_text(std::move(text));
}
}  // namespace

DefaultVersusModeAfterBattleScreen* DefaultVersusModeAfterBattleScreen::instance() {
  engine::Runtime* rt = engine::Runtime::Current();
  // Null without a current runtime, before the first screen has started, and once the started one
  // is gone.
  return rt ? rt->Statics<Statics>().instance.Get() : nullptr;
}

const engine::Weak<DefaultVersusModeAfterBattleScreen>& DefaultVersusModeAfterBattleScreen::instanceIn(
    engine::Runtime& rt) {
  return rt.Statics<Statics>().instance;
}

void DefaultVersusModeAfterBattleScreen::OnEnable() {
  // Passing none takes every banner down, not just one kind.
  HideBanners(BannerType::none);
  if (_ads_manager* ads = _ads_manager::Instance()) {
    ads->UserEarnedReward.Subscribe(this, &DefaultVersusModeAfterBattleScreen::_reward);
    ads->ClosedInterstitial.Subscribe(this, &DefaultVersusModeAfterBattleScreen::ShowLargeBanner);
    ads->ClosedInterstitial.Subscribe(this, &DefaultVersusModeAfterBattleScreen::ShowToggledObjects);
  }
  HideWhileAnAdMayCover(*this, objectsToToggle, kToggledObjectsSeconds);
}

void DefaultVersusModeAfterBattleScreen::OnDisable() {
  if (_ads_manager* ads = _ads_manager::Instance()) {
    ads->UserEarnedReward.Unsubscribe(this, &DefaultVersusModeAfterBattleScreen::_reward);
    ads->ClosedInterstitial.Unsubscribe(this, &DefaultVersusModeAfterBattleScreen::ShowLargeBanner);
    ads->ClosedInterstitial.Unsubscribe(this, &DefaultVersusModeAfterBattleScreen::ShowToggledObjects);
    // The timed call that would take it down goes with this screen: left up, the wait panel
    // would cover whatever the player went on to.
    if (wait_panel_up_) ads->ToggleAdWaitPanel(false);
  }
  // Cleared even without an ads manager, so a screen enabled again does not believe an old panel
  // is still up.
  wait_panel_up_ = false;
}

void DefaultVersusModeAfterBattleScreen::Start() {
  // Published here and not in OnEnable, so instance() does not return this screen before its Start
  // has run.
  runtime().Statics<Statics>().instance = this;
  if (framework().isLevelComplete) {
    Win();
  } else {
    Loss();
  }
}

void DefaultVersusModeAfterBattleScreen::Loss() {
  Invoke([this] { fdelay(); }, 0);
  SetActive(LevelCompletePanel, false);
  SetActive(LevelFailPanel, true);
  if (fighting::TouchController* pad = framework().touchController()) {
    pad->SetEnabled(false);
    if (managergame* m = managergame::instance()) SetActive(m->Pausebtn, false);
  }
}

void DefaultVersusModeAfterBattleScreen::Win() {
  SetActive(LevelFailPanel, false);
  if (managergame* m = managergame::instance()) SetActive(m->Pausebtn, false);
  const std::int32_t level = campaign::LevelSelection::statics(runtime()).currentLevel;
  services::SavedKeys keys(runtime().prefs());
  // The delay lets the win layout come first. RateUshide, called below, still finds the promotion
  // panel inactive if it starts that way, and so requests the interstitial as after other wins.
  if (level == kLastLevel) Invoke([this] { promotion(); }, kPromotionDelay);
  if (keys.rateUs() == 0 && level == 2) {
    SetActive(rateUspanel, true);
  } else {
    // Doubles as the ordinary way to the win layout when there is no prompt to answer.
    RateUshide();
  }

  total_ = reward_ = 0;
  const std::int32_t levels = keys.levels();
  runtime().log().Info("LevelSelection.currentLevel = " + std::to_string(level) +
                       " || Level = " + std::to_string(levels));
  // The stored level has to be read before set_progress raises it, because it tells a first win
  // from a replay. Winning level 5 with 4 stored pays 500 and stores 5; winning level 3 after that
  // pays 150 and max keeps the 5.
  reward_ = campaign::LevelSelection::CoinsForWin(level, levels);
  keys.set_progress(std::max(level, levels), AddCoins(keys.cash(), reward_));
  // Read back from the store, so the label shows the capped sum that was really saved.
  total_ = keys.cash();
  ShowTotals();
  // Shows what the player would have after the video: a payout of 500 is advertised as 1000.
  SetText(rewardText, "\" " + std::to_string(AddCoins(reward_, reward_)) + " \" REWARD");
  SetText(reward2Text, std::to_string(AddCoins(reward_, reward_)));

  if (fighting::TouchController* pad = framework().touchController()) {
    pad->SetEnabled(false);
    // Loaded ahead of time, so that a video can be ready by the time the doubling control is
    // pressed.
    if (auto* f = mediation::AdsManagerGeneral::Instance())
      f->LoadRewarded(mediation::RewardedType::rewarded, mediation::NetworkType::Automatic);
  }
}

void DefaultVersusModeAfterBattleScreen::ShowTotals() {
  SetText(RText, std::to_string(reward_));
  SetText(R2Text, std::to_string(reward_));
  SetText(Ttext, std::to_string(total_));
}

void DefaultVersusModeAfterBattleScreen::_reward(bool /*rewarded*/) {
  // The doubling is paid by `_ads_manager` (see rewardVideo), with or without this screen.
  _ads_manager* ads = _ads_manager::Instance();
  if (!ads) return;
  ads->ToggleAdWaitPanel(false);
  wait_panel_up_ = false;
  ShowLargeBanner();
}

void DefaultVersusModeAfterBattleScreen::ShowDoubled(std::int32_t paid) {
  // Repeats the sum for display only, as the callback has already added the coins to cash. With
  // 500 paid the label goes to 1000.
  reward_ = AddCoins(paid, paid);
  total_ = services::SavedKeys(runtime().prefs()).cash();
  ShowTotals();
  // The control has to go because rewardVideo takes its amount from reward_, which now holds the
  // doubled figure: another press would queue 1000 instead of 500.
  SetActive(_2xButton, false);
}

void DefaultVersusModeAfterBattleScreen::rewardVideo() {
  HideLargeBanner();
  _ads_manager* ads = _ads_manager::Instance();
  if (ads) ads->ToggleAdWaitPanel(true);
  wait_panel_up_ = static_cast<bool>(ads);
  Invoke([this] { TurnOffPanel(); }, kWaitPanelSeconds);
  // The doubling waits with `_ads_manager`, which outlives this screen: the video's outcome may
  // come after the player has gone on. The amount is the one on screen at the press.
  if (ads) {
    // Registered before the video is shown, so an early outcome already finds a payout waiting.
    // The coins are copied at the press and the screen is held weakly: if it is gone, Get() gives
    // null and only the store changes. The runtime is a plain pointer and must outlive the
    // callback.
    ads->AwaitReward(
        [rt = &runtime(), coins = reward_, screen = engine::Weak<DefaultVersusModeAfterBattleScreen>(this)] {
          services::SavedKeys keys(rt->prefs());
          keys.set_cash(AddCoins(keys.cash(), coins));
          if (DefaultVersusModeAfterBattleScreen* s = screen.Get()) s->ShowDoubled(coins);
        });
  }
  if (auto* f = mediation::AdsManagerGeneral::Instance())
    f->ShowRewarded(mediation::RewardedType::rewarded, mediation::NetworkType::Automatic);
}

// The timer is not cancelled by _reward, so this also runs after the panel was closed early and
// then simply asks for the banner again.
void DefaultVersusModeAfterBattleScreen::TurnOffPanel() {
  if (_ads_manager* ads = _ads_manager::Instance()) ads->ToggleAdWaitPanel(false);
  wait_panel_up_ = false;
  ShowLargeBanner();
}

void DefaultVersusModeAfterBattleScreen::fdelay() {
  runtime().log().Info("here6");
  ShowInterstitial();
}

void DefaultVersusModeAfterBattleScreen::completedelay() {
  HideLargeBanner();
  runtime().log().Info("here7");
  ShowInterstitial();
}

void DefaultVersusModeAfterBattleScreen::promotion() {
  // Clears the large banner away for the prompt; both answers, tryitNow_Link and MaybeLater, bring
  // it back.
  HideLargeBanner();
  SetActive(promotionPanel, true);
}

void DefaultVersusModeAfterBattleScreen::RateUsShow() {
  Invoke([this] { completedelay(); }, 0);
  runtime().app().OpenURL(storePage);
  SetActive(rateUspanel, false);
  SetActive(LevelCompletePanel, true);
  // With the key at 1 the test in Win fails from now on, so the prompt does not return.
  services::SavedKeys(runtime().prefs()).set_rateUs(1);
}

void DefaultVersusModeAfterBattleScreen::RateUshide() {
  engine::GameObject* promo = promotionPanel.Get();
  // No interstitial is requested while the promotion prompt is up, as it would cover the question.
  if (!promo || !promo->activeSelf()) Invoke([this] { completedelay(); }, 0);
  SetActive(rateUspanel, false);
  SetActive(LevelCompletePanel, true);
}

void DefaultVersusModeAfterBattleScreen::tryitNow_Link() {
  runtime().app().OpenURL(promotedPage);
  ShowLargeBanner();
  SetActive(promotionPanel, false);
  SetActive(LevelCompletePanel, true);
}

void DefaultVersusModeAfterBattleScreen::MaybeLater() {
  ShowLargeBanner();
  SetActive(promotionPanel, false);
  SetActive(LevelCompletePanel, true);
}

void DefaultVersusModeAfterBattleScreen::ShowLargeBanner() {
  SetPlates(true);
  if (_ads_manager::Instance()) RequestLargeBanner();
}

void DefaultVersusModeAfterBattleScreen::HideLargeBanner() {
  SetPlates(false);
  if (_ads_manager::Instance()) HideBanners(BannerType::largeBanner);
}

void DefaultVersusModeAfterBattleScreen::ShowToggledObjects() { SetActive(objectsToToggle, true); }

void DefaultVersusModeAfterBattleScreen::OnShow() {
  VersusModeAfterBattleScreen::OnShow();
  fighting::Framework& fw = framework();
  if (music) fw.DelayLocalAction([this] { framework().PlayMusic(music); }, delayBeforePlayingMusic, this);
  // Has to come before the load sound is scheduled, or it could cut that sound off as well. Music
  // and load sound share one delay, 0.1 s unless set otherwise.
  if (stopPreviousSoundEffectsOnLoad) fw.StopSounds();
  if (onLoadSound) fw.DelayLocalAction([this] { framework().PlaySound(onLoadSound); }, delayBeforePlayingMusic, this);
}

void DefaultVersusModeAfterBattleScreen::DoFixedUpdate() {
  VersusModeAfterBattleScreen::DoFixedUpdate();
  DefaultNavigationSystem(
      selectSound, moveCursorSound, [this] { GoToMainMenu(); }, cancelSound);
}

void DefaultVersusModeAfterBattleScreen::OnApplicationQuit() { runtime().app().KillProcess(); }

}  // namespace ringside::battle
