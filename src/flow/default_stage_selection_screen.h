#pragma once
// The game's stage selection screen: the campaign's stage step between the confirmed stage and
// the loading-battle screen, and a back button that also hides the large banner.
//
// The stage step: from level 2 on, once "NotFirstSession" is 1, a confirmed stage asks for an
// interstitial ("here1" in the log) and the screen waits; it goes on when `_ads_manager` raises
// `ClosedInterstitial` (listened to while the screen is enabled and both the adapter and
// `_ads_manager` exist). Otherwise it goes on at once. Going on stores "NotFirstSession" = 1,
// marks the screen closing (later choices and callbacks are ignored) and starts the
// loading-battle screen.
//
// The ad layer raises no `ClosedInterstitial` when it cannot hand the interstitial over (no ad
// ready, the network lost, too little memory, a placeholder network first in the list), so the
// wait ends by itself `interstitialWaitSeconds` of real time after the request; a stage confirmed
// again while the screen waits changes nothing. A
// `ClosedInterstitial` that comes while no stage waits for it (an interstitial failing to load
// elsewhere) does not move the screen on.
#include "ads/mediation/ads_manager.h"
#include "platform/engine/routine.h"
#include "platform/fighting/stage_selection_screen.h"

namespace ringside::flow {

class DefaultStageSelectionScreen : public fighting::StageSelectionScreen {
 public:
  float interstitialWaitSeconds = 2.0f;

  void OnStageConfirmed() override;
  void GoToLoadingBattleScreen() override;
  void GoToCharacterSelectionScreen() override;
  bool waitingForInterstitial() const { return waiting_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnClosedInterstitial();
  engine::Routine WaitForInterstitial();

  engine::Weak<mediation::_ads_manager> subscribed_;
  engine::RoutineHandle wait_;
  bool waiting_ = false;
};

}  // namespace ringside::flow
