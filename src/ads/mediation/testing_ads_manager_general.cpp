/*
 * Turns each button press into one fixed call on the ad facade, found anew through WithFacade at
 * every press, so the component holds no pointer that could outlive the facade.
 */
#include "ads/mediation/testing_ads_manager_general.h"

#include "ads/mediation/ads_manager_general.h"

namespace ringside::mediation {
namespace {

// Runs the request before returning, so a lambda may use its reference without keeping it; with a
// null instance the lambda is not called at all.
template <class Request>
void WithFacade(Request&& request) {
  if (AdsManagerGeneral* facade = AdsManagerGeneral::Instance()) request(*facade);
}

}  // namespace

void TestingAdsManagerGeneral::ShowSmallBanner() {
  WithFacade([](AdsManagerGeneral& f) {
    f.ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, NetworkType::Automatic);
  });
}

void TestingAdsManagerGeneral::ShowLargeBanner() {
  WithFacade([](AdsManagerGeneral& f) {
    f.ShowBanner(BannerType::largeBanner, BannerPosition::BottomCentre, NetworkType::Automatic);
  });
}

void TestingAdsManagerGeneral::HideBanners() {
  WithFacade([](AdsManagerGeneral& f) { f.HideBanners(BannerType::none); });
}

void TestingAdsManagerGeneral::LoadInterstitial() {
  WithFacade([](AdsManagerGeneral& f) { f.LoadInterstitial(InterstitialType::interstitial, NetworkType::Automatic); });
}

// Does not load first: the load is a separate button, and what a show without one does is left to
// the facade.
void TestingAdsManagerGeneral::ShowInterstitial() {
  WithFacade(
      [](AdsManagerGeneral& f) { f.ShowInterstitial(InterstitialType::interstitial, 1, NetworkType::Automatic); });
}

void TestingAdsManagerGeneral::LoadRewarded() {
  WithFacade([](AdsManagerGeneral& f) { f.LoadRewarded(RewardedType::rewarded, NetworkType::Automatic); });
}

void TestingAdsManagerGeneral::ShowRewarded() {
  WithFacade([](AdsManagerGeneral& f) { f.ShowRewarded(RewardedType::rewarded, NetworkType::Automatic); });
}

}  // namespace ringside::mediation
