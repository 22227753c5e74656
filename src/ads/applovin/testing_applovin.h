#pragma once
// `Testing_Applovin`: the button panel of the ad test scene. Each operation is bound to one
// button and reaches the adapter through AdsManager_Applovin::Instance().
//
//   auto* panel = obj->AddComponent<Testing_Applovin>();
//   button->onClick.AddListener([panel] { panel->ShowRewardedVideo(); });
//
// The show buttons ask first whether the ad is ready (the app-open one does not). A button
// pressed while no adapter exists writes an error line to the engine log and does nothing.
#include "platform/engine/component.h"

namespace ringside::applovin {

class AdsManager_Applovin;

class Testing_Applovin : public engine::Component {
 public:
  void ShowBanner();  // the small banner, centred on its last position
  void HideBanner();
  void ShowMRec();  // at the bottom left
  void HideMRec();
  void LoadInterstitial();
  void ShowInterstitial();  // time scale 1 afterwards
  void LoadRewardedVideo();
  void ShowRewardedVideo();
  void LoadRewardedInterstitial();
  void ShowRewardedInterstitial();
  void LoadAppOpen();
  void ShowAppOpen();
  void ShowMediationDebugger();

 private:
  AdsManager_Applovin* Adapter();
};

}  // namespace ringside::applovin
