#pragma once
// `DefaultVersusModeAfterBattleScreen`: the after-battle screen the player sees. After a win it
// unlocks the next level, pays coins and offers to double them for a rewarded video; after a
// loss it shows the loss layout. Every battle is followed by an interstitial; a one-time rate-us
// prompt follows the first win of level 2 and a promotion prompt every win of level 20.
//
// Enabled: every banner hidden; `_reward` on `UserEarnedReward`; ShowLargeBanner and then
// show-toggled-objects on `ClosedInterstitial`; the toggled objects hidden while the facade
// reports a connection (shown otherwise) and shown again 2 s later. Disabled: all three removed,
// and the ad wait panel of a doubling press taken down if it is still up.
//
// Started (once per battle result; `isLevelComplete` tells which):
//   loss  the interstitial at 0 s ("here6"); the loss layout; with the touch controller: the
//         controller off and the pause button hidden. Nothing is paid or stored.
//   win   the loss layout and the pause button hidden; level 20: the promotion prompt 0.5 s
//         later; level 2 with "RateUs" 0: the rate-us prompt (the win layout and the
//         interstitial come with the answer), else RateUshide (the interstitial at 0 s,
//         "here7", and the win layout); then the payout; with the touch controller: the
//         controller off and a rewarded video loaded.
// Payout: a first win of level n ("levels" below n) pays 100 x n and raises "levels" to n; a
// replay pays 50 x n. "levels" and "cash" are written in one transaction before any label shows
// the new total, so a crash or a kill leaves the store before or after the payout, never half.
// The labels: RText, R2Text the coins, Ttext the total, rewardText "\" " + 2 x coins + " \" REWARD",
// reward2Text 2 x coins.
//
// The video (`rewardVideo`): large banner away, the ad wait panel up (down again 6 s later,
// with the banner back, if nothing came), a rewarded video shown. The ad layer reports one
// watched video up to twice with `UserEarnedReward(true)` (reward granted, video closed), in
// either order, and possibly seconds late; a press pays at most once: the first true after the
// press adds the coins shown at the press once more to "cash" (one write). That doubling waits
// with `_ads_manager`, not with this screen, so it is paid even when the player has gone on
// (next level, the menus) before the notification came; while the screen is still up it shows
// the doubled coins and the new total and hides the doubling control. A new press replaces a
// doubling not yet paid. Every call of `_reward` closes the wait panel and brings the large
// banner back; false pays nothing.
//
// When the application quits while this screen exists, the process is killed at once.
#include <cstdint>
#include <string>
#include <vector>

#include "battle/versus_mode_after_battle_screen.h"
#include "platform/engine/text.h"
#include "platform/fighting/audio_log.h"

namespace ringside::battle {

class DefaultVersusModeAfterBattleScreen : public VersusModeAfterBattleScreen {
 public:
  fighting::AudioClip onLoadSound;
  fighting::AudioClip music;
  fighting::AudioClip selectSound, cancelSound, moveCursorSound;
  bool stopPreviousSoundEffectsOnLoad = false;
  float delayBeforePlayingMusic = 0.1f;
  engine::Weak<engine::GameObject> LevelCompletePanel, LevelFailPanel;
  engine::Weak<engine::Text> RText, R2Text;
  engine::Weak<engine::Text> Ttext;
  engine::Weak<engine::GameObject> rateUspanel, promotionPanel;
  engine::Weak<engine::GameObject> _2xButton;
  engine::Weak<engine::Text> rewardText, reward2Text;
  std::vector<engine::Weak<engine::GameObject>> objectsToToggle;
  std::string storePage;     // the game's own page (rate us)
  std::string promotedPage;  // the cross-promoted game's page

  static DefaultVersusModeAfterBattleScreen* instance();
  // Where `rt` keeps the screen instance() reads (the current runtime's), for a watcher that asks
  // every frame: the same handle for as long as `rt` lives, empty while no screen has started
  // and once the started one is gone.
  static const engine::Weak<DefaultVersusModeAfterBattleScreen>& instanceIn(engine::Runtime& rt);

  void RateUsShow();
  void RateUshide();
  void tryitNow_Link();
  void MaybeLater();
  void rewardVideo();
  void _reward(bool rewarded);
  void Controls() {}

  std::int32_t total() const { return total_; }
  std::int32_t reward() const { return reward_; }

  void OnShow() override;
  void DoFixedUpdate() override;

  static constexpr float kPromotionDelay = 0.5f;
  static constexpr float kWaitPanelSeconds = 6.0f;
  static constexpr float kToggledObjectsSeconds = 2.0f;

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnApplicationQuit() override;

 private:
  struct Statics {
    engine::Weak<DefaultVersusModeAfterBattleScreen> instance;
  };

  void Loss();
  void Win();
  void fdelay();
  void completedelay();
  void promotion();
  void TurnOffPanel();
  void ShowLargeBanner();
  void HideLargeBanner();
  void ShowToggledObjects();
  void ShowTotals();
  void ShowDoubled(std::int32_t paid);  // the doubling of `paid` coins is in "cash"

  std::int32_t total_ = 0;
  std::int32_t reward_ = 0;
  bool wait_panel_up_ = false;  // raised by rewardVideo, not yet taken down
};

}  // namespace ringside::battle
