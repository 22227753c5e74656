#pragma once
// `TestingAdsManagerGeneral`: buttons of a tester's screen, each making one fixed request to the
// registered ad facade. No game screen uses it.
//
//   auto* panel = obj->AddComponent<TestingAdsManagerGeneral>();
//   button->onClick.AddListener([panel] { panel->ShowInterstitial(); });
//
// Stateless. With no facade registered a button does nothing; whether an ad appears is up to the
// facade. Note that `ShowLargeBanner` uses the bottom centre (game screens use bottom right) and
// `HideBanners` makes the facade forget its last banner.
#include "platform/engine/component.h"

namespace ringside::mediation {

class TestingAdsManagerGeneral : public engine::Component {
 public:
  void ShowSmallBanner();
  void ShowLargeBanner();
  void HideBanners();
  void LoadInterstitial();
  void ShowInterstitial();
  void LoadRewarded();
  void ShowRewarded();
};

}  // namespace ringside::mediation
