#include "battle/battle_ads.h"

#include "ads/mediation/ads_manager_general.h"

namespace ringside::battle {

using mediation::AdsManagerGeneral;
using mediation::BannerPosition;
using mediation::BannerType;
using mediation::NetworkType;

void SetActive(const engine::Weak<engine::GameObject>& object, bool active) {
  if (engine::GameObject* o = object.Get()) o->SetActive(active);
}

void SetActive(const ObjectList& objects, bool active) {
  for (const auto& o : objects) SetActive(o, active);
}

engine::Scheduler::Id HideWhileAnAdMayCover(engine::Component& owner, const ObjectList& objects, float seconds) {
  SetActive(objects, !HasInternet());
  return owner.Invoke([&objects] { SetActive(objects, true); }, seconds);
}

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
    f->ShowInterstitial(mediation::InterstitialType::interstitial, 1, NetworkType::Automatic);
}

bool HasInternet() {
  auto* f = AdsManagerGeneral::Instance();
  return f && f->IsInternetConnection();
}

}  // namespace ringside::battle
