/*
 * Passes each button of the ad test scene straight to the adapter, bypassing the mediation facade
 * with its priority lists, loading overlay and delayed shows. Adapter() looks the adapter up again
 * on every press, so no pointer is kept between presses.
 */
#include "ads/applovin/testing_applovin.h"

#include "ads/applovin/ads_manager_applovin.h"
#include "platform/engine/runtime.h"

namespace ringside::applovin {

using Ads = AdsManager_Applovin;

Ads* Testing_Applovin::Adapter() {
  // Every operation goes through this null check, which logs the error once per press; callers
  // then need only skip their own call.
  Ads* ads = Ads::Instance();
  if (!ads) runtime().log().Error("Testing_Applovin: no AdsManager_Applovin in the scene");
  return ads;
}

void Testing_Applovin::ShowBanner() {
  // When the banner is not loaded the press ends here: nothing is shown and no load is started.
  if (Ads* a = Adapter(); a && a->IsBannerLoaded(Ads::BannerType::SmallBannerType))
    a->ShowBanner(Ads::BannerType::SmallBannerType, Ads::BannerPosition::Centered);
}
void Testing_Applovin::HideBanner() {
  if (Ads* a = Adapter()) a->HideBanners();
}
void Testing_Applovin::ShowMRec() {
  if (Ads* a = Adapter(); a && a->IsBannerLoaded(Ads::BannerType::LargeBannerType))
    a->ShowBanner(Ads::BannerType::LargeBannerType, Ads::BannerPosition::BottomLeft);
}
void Testing_Applovin::HideMRec() {
  // The adapter hides banners as a group, so this does exactly what HideBanner does.
  if (Ads* a = Adapter()) a->HideBanners();
}
void Testing_Applovin::LoadInterstitial() {
  if (Ads* a = Adapter()) a->LoadInterstitial();
}
void Testing_Applovin::ShowInterstitial() {
  if (Ads* a = Adapter(); a && a->IsInterstitialLoaded(false)) a->ShowInterstitial(1.0f);
}
void Testing_Applovin::LoadRewardedVideo() {
  if (Ads* a = Adapter()) a->LoadRewardedVideo();
}
void Testing_Applovin::ShowRewardedVideo() {
  if (Ads* a = Adapter(); a && a->IsRewardedVideoLoaded()) a->ShowRewardedVideo();
}
void Testing_Applovin::LoadRewardedInterstitial() {
  if (Ads* a = Adapter()) a->LoadRewardedInterstitial();
}
void Testing_Applovin::ShowRewardedInterstitial() {
  if (Ads* a = Adapter(); a && a->IsRewardedInterstitialLoaded()) a->ShowRewardedInterstitial();
}
void Testing_Applovin::LoadAppOpen() {
  if (Ads* a = Adapter()) a->LoadAppOpen();
}
void Testing_Applovin::ShowAppOpen() {
  if (Ads* a = Adapter()) a->ShowAppOpen();
}
void Testing_Applovin::ShowMediationDebugger() {
  if (Ads* a = Adapter()) a->ShowMediationDebugger();
}

}  // namespace ringside::applovin
