#pragma once
// `VersusModeScreen`: where the player starts play. The main button (the fight button, and the
// store entry with `isStore` true) hides the banners, shows an interstitial to a player who has
// never started a battle ("NotFirstSession" 0 or absent) when one is ready, and then hands over
// to the game-mode selection screen; the other buttons go through the framework.
//
// Hand-over: once per press, whatever happens. `_isFightClicked` is set by the press and cleared
// by the hand-over, so a `ClosedInterstitial` raised twice hands over once. Without an ad to
// show, the hand-over comes two frames after the press; with one, `fakeLoading` goes up, the
// interstitial is asked for 1.5 s (scaled) later, and the hand-over follows `ClosedInterstitial`
// by two frames. If the ad layer raises no `ClosedInterstitial` for it (it dropped the show),
// the screen hands over InterstitialGiveUpSeconds (real time) after asking, so a player is never
// left on `fakeLoading`.
//
// While the tutorial runs, the press clears the highlights and leaves the tutorial's blocker
// with an empty highlight until the next screen change.
#include "platform/engine/routine.h"
#include "platform/fighting/versus_mode_screen.h"

namespace ringside::flow {

class VersusModeScreen : public fighting::VersusModeScreen {
 public:
  engine::Weak<engine::GameObject> smallBannerPanel, largeBannerPanel;  // optional
  engine::Weak<engine::GameObject> fakeLoading;                         // optional

  void SelectPlayerVersusCpu(bool isStore);
  void SelectPlayerVersusCpu() override { SelectPlayerVersusCpu(false); }
  bool isFightClicked() const { return _isFightClicked; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void ShowStaticInterstitial();
  void AfterAdAction();
  void ShowBanner();
  void CheckTutorialObjects();
  void HideBannersAndPanels();
  engine::Routine AfterAdRoutine(bool wait);
  engine::Routine GiveUpOnInterstitial();

  bool _isFightClicked = false;
  int showBannerSubscriptions_ = 0;
};

}  // namespace ringside::flow
