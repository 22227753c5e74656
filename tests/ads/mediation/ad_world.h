#pragma once
// A game scene with the whole ad stack: the facade (with its "LoadingAdBG" overlay child), the
// ad wait panel manager with its two callbacks, the AppLovin adapter with every format switched
// on, and a SimulatedSdk behind it, on a device with plenty of memory.
//
//   AdWorld w;                          // SDK initialised, nothing loaded yet
//   w.facade->smallBannerList = {NetworkType::Applovin};
//   w.WarmBanners();                    // banner and MRec loaded, hidden
//   w.facade->ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, NetworkType::Automatic);
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/mediation/ads_manager.h"
#include "ads/mediation/ads_manager_general.h"
#include "platform/maxsdk/simulated_sdk.h"
#include "support/test_runtime.h"

namespace ringside::testing {

struct AdWorld {
  using Adapter = applovin::AdsManager_Applovin;
  static constexpr const char* kBanner = "banner-1";
  static constexpr const char* kMRec = "mrec-1";
  static constexpr const char* kInterstitial = "inter-1";
  static constexpr const char* kRewarded = "reward-1";
  static constexpr const char* kRewardedInterstitial = "rinter-1";
  static constexpr const char* kAppOpen = "appopen-1";

  TempDir dir;
  engine::Runtime rt;
  maxsdk::SimulatedSdk* sdk = nullptr;
  mediation::AdsManagerGeneral* facade = nullptr;
  engine::GameObject* overlay = nullptr;
  Adapter* adapter = nullptr;
  mediation::_ads_manager* callbacks = nullptr;
  int closedInterstitial = 0;
  std::vector<bool> rewards;

  using Configure = std::function<void(mediation::AdsManagerGeneral&)>;

  // `configure` sets the facade's fields before it starts; `withOverlay` false builds the facade
  // without its "LoadingAdBG" child.
  explicit AdWorld(Configure configure = {}, bool withOverlay = true) {
    SetAvailableKb(4'000'000);
    rt.app().set_meminfo_path(dir.path() / "meminfo");
    rt.app().set_system_memory_mb(4096);
    maxsdk::SimulatedSdkConfig cfg;
    cfg.initDelaySeconds = 0.5;
    cfg.defaults.loadLatencySeconds = 0.3;
    cfg.defaults.adDurationSeconds = 1.0;  // closes well before the overlay's own 2 s hide
    sdk = &maxsdk::SimulatedSdk::Install(rt, cfg);
    rt.RegisterScene(0, [this, withOverlay, configure](engine::Runtime& r) {
      Build(r, withOverlay);
      if (configure) configure(*facade);
    });
    rt.LoadScene(0);
    rt.AdvanceSeconds(1.0);  // adapter start-up (0.2 s) + SDK initialisation (0.5 s)
  }

  void Build(engine::Runtime& r, bool withOverlay) {
    auto* waitObj = r.CreateObject("_ads_manager");
    callbacks = waitObj->AddComponent<mediation::_ads_manager>();
    callbacks->ClosedInterstitial.Subscribe(this, &AdWorld::OnClosed);
    callbacks->UserEarnedReward.Subscribe(this, &AdWorld::OnReward);

    adapter = r.CreateObject("AdsManager_Applovin")->AddComponent<Adapter>();
    adapter->MaxSdkKey = "sdk-key";
    adapter->BannerID = kBanner;
    adapter->MRecID = kMRec;
    adapter->InterstitialID = kInterstitial;
    adapter->RewardedID = kRewarded;
    adapter->RewardedInterstitialID = kRewardedInterstitial;
    adapter->AppOpenID = kAppOpen;
    adapter->isBanner = adapter->isMRec = adapter->isInterstitial = adapter->isRewarded = true;
    adapter->isRewardedInterstitial = adapter->isAppOpen = true;
    adapter->isAutoInitilize = true;

    auto* facadeObj = r.CreateObject("AdsManagerGeneral");
    if (withOverlay) {
      overlay = r.CreateObject("LoadingAdBG", facadeObj);
      overlay->SetActive(false);
    }
    facade = facadeObj->AddComponent<mediation::AdsManagerGeneral>();
  }

  void OnClosed() { ++closedInterstitial; }
  void OnReward(bool earned) { rewards.push_back(earned); }

  void SetAvailableKb(long long kb) {
    WriteMeminfo("MemTotal: 8000000 kB\nMemAvailable: " + std::to_string(kb) + " kB\n");
  }
  void WriteMeminfo(const std::string& text) { std::ofstream(dir.path() / "meminfo") << text; }

  // Creates the banner and the MRec and lets them load, leaving both hidden.
  void WarmBanners() {
    adapter->IsBannerLoaded(Adapter::BannerType::SmallBannerType);
    adapter->IsBannerLoaded(Adapter::BannerType::LargeBannerType);
    rt.AdvanceSeconds(0.5);
  }
  bool BannerVisible() const { return sdk->banner(kBanner) && sdk->banner(kBanner)->visible; }
  bool MRecVisible() const { return sdk->mrec(kMRec) && sdk->mrec(kMRec)->visible; }
  // Steps frames until `done` holds (true) or `seconds` of real time have passed (false).
  bool StepUntil(const std::function<bool()>& done, double seconds) {
    const double end = rt.unscaledTime() + seconds;
    while (!done()) {
      if (rt.unscaledTime() >= end) return false;
      rt.Step();
    }
    return true;
  }
  bool OverlayOn() const { return overlay && overlay->activeSelf(); }
  // Shows the loaded interstitial through the facade (after-ad time scale 1) and steps until the
  // ad has opened and closed again; false when either does not happen in time.
  bool ShowInterstitialUntilClosed() {
    facade->ShowInterstitial(mediation::InterstitialType::interstitial, 1, mediation::NetworkType::Automatic);
    return StepUntil([&] { return sdk->fullscreenShowing(); }, 0.5) &&
           StepUntil([&] { return !sdk->fullscreenShowing(); }, 1.5);
  }

  // Facade log lines (with the prefix stripped), in order.
  std::vector<std::string> FacadeLog() {
    const std::string prefix = "<color=yellow> AdsManagerGeneral Log :</color>";
    std::vector<std::string> out;
    for (const auto& e : rt.log().Entries())
      if (e.text.rfind(prefix, 0) == 0) out.push_back(e.text.substr(prefix.size()));
    return out;
  }
  mediation::AdsManagerGeneral::Statics& statics() { return rt.Statics<mediation::AdsManagerGeneral::Statics>(); }
};

}  // namespace ringside::testing
