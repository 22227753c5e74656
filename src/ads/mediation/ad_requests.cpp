/*
 * Turns the screens' parameterless requests into facade calls with fixed arguments. The facade is
 * looked up on each call, so a request made before one exists is dropped, not queued.
 */
#include "ads/mediation/ad_requests.h"

#include "ads/mediation/ads_manager_general.h"

namespace ringside::mediation {

void ShowSmallBanner() {
  if (auto* f = AdsManagerGeneral::Instance())
    f->ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, NetworkType::Automatic);
}

void RequestLargeBanner() {
  if (auto* f = AdsManagerGeneral::Instance())
    f->ShowBanner(BannerType::largeBanner, BannerPosition::BottomRight, NetworkType::Automatic);
}

void HideBanners(BannerType type) {
  if (auto* f = AdsManagerGeneral::Instance()) f->HideBanners(type);
}

void ShowInterstitial() {
  if (auto* f = AdsManagerGeneral::Instance())
    f->ShowInterstitial(InterstitialType::interstitial, 1, NetworkType::Automatic);
}

bool HasInternet() {
  auto* f = AdsManagerGeneral::Instance();
  // The null test comes first, so a missing facade reads as offline.
  return f && f->IsInternetConnection();
}

}  // namespace ringside::mediation
