#pragma once
// `DefaultMainMenuScreen`: the game's main menu, on top of the framework's (story, versus,
// training, network, options, credits, quit).
//
// What the game adds:
//  - the returning-player interstitial: at the first main menu of a run, a player with
//    "NotFirstSession" and "TutorialStarted" stored (any value), while the facade reports a
//    connection, gets the ad wait panel for 6 s (scaled) and then an interstitial; any other
//    first menu, and every later one, shows the small banner at once;
//  - the quit dialog: the first quit asks for an interstitial and opens the dialog, a second
//    quit with the dialog open quits, cancel closes it and brings the small banner back;
//  - the banner layout: the small banner at the top centre, the large one at the bottom right
//    while `MovePanel` is open, after a quit interstitial and when the options open;
//  - "cash" shown on the label, written again whenever the store changed (the menu's frames
//    sleep until the store says so), tutorial highlights,
//    the pages the menu opens (settings).
//
// Ordering: the creation sequence runs at Start, after OnEnable subscribed
// `CloseResessionWaitPanel` to `ClosedInterstitial` and after the framework's screen-changed
// event. When `ClosedInterstitial` comes the screen's actions run in subscription order:
// `CloseResessionWaitPanel`, then `ShowBanner` if the returning-player ad was tried, then one
// `ShowLargeBanner` per quit attempt; the last one decides the banner that stays. OnDisable
// unsubscribes every one of them.
//
// The wait panel is never left up: when the returning-player interstitial is asked for and the
// ad layer raises no `ClosedInterstitial` within InterstitialGiveUpSeconds, the screen closes
// the panel and shows the small banner itself.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/text.h"
#include "platform/fighting/main_menu_screen.h"

namespace ringside::flow {

class DefaultMainMenuScreen : public fighting::MainMenuScreen {
 public:
  fighting::AudioClip onLoadSound, selectSound, moveCursorSound, cancelSound;
  engine::Weak<engine::Text> RewardGoldText;
  bool stopPreviousSoundEffectsOnLoad = false;
  float delayBeforePlayingMusic = 0.1f;
  engine::Weak<engine::GameObject> QuitPanel, MovePanel;
  engine::Weak<engine::GameObject> smallBannerPanel, largeBannerPanel;  // optional
  // Pages (settings): the game's store page, two cross-promoted games, the privacy policy.
  std::string RateURL, crossPromoGame1URL, crossPromoGame2URL, privacyURL;
  std::vector<engine::Weak<engine::GameObject>> objectsToAddInTutorial;
  std::vector<engine::Weak<engine::Button>> buttonsToDisableInTutorial;
  engine::Weak<engine::RectTransform> tutorialObjectTarget, arrowTarget;

  // ---- bound to buttons
  void quit(bool isQuit);
  // "menu", "rateUs", "move", "mBack", "trainingMode", compared exactly; anything else: nothing.
  void ButtonsArgs(const std::string& args);
  void trainingmode();  // a rewarded video; nothing is attached to the reward
  void crossPromoGame1();
  void crossPromoGame2();
  void privacy();
  void rewardVideo() {}
  void rewardVideoTraining() {}
  // The large banner, then the framework's options screen; nothing without the ad facade.
  void GoToOptionsScreen() override;

  void OnShow() override;
  void DoFixedUpdate() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;

 private:
  void ShowSmallBanner();
  void ShowLargeBanner();
  void ShowBanner();
  void CloseResessionWaitPanel();
  void StoreChanged();
  void ShowResessionAd();
  void ShowInterstitial();
  engine::Routine GiveUpOnResessionAd();

  engine::Weak<engine::Text> cashShownOn_;  // the label "cash" was last written on
  std::uint64_t cashShownAt_ = 0;           // the store's change count then

  int showBannerSubscriptions_ = 0;
  int showLargeBannerSubscriptions_ = 0;
  bool resessionAdPending_ = false;  // asked for, no ClosedInterstitial yet
};

}  // namespace ringside::flow
