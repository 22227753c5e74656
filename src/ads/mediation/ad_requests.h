#pragma once
// The game screens' fixed requests to the ad facade: each placement always asks for the same
// position and lets the facade pick the network. Every request is skipped when no facade is
// registered.
#include "ads/mediation/ad_types.h"

namespace ringside::mediation {

// ShowBanner(smallBanner, TopCentre, Automatic).
void ShowSmallBanner();
// ShowBanner(largeBanner, BottomRight, Automatic).
void RequestLargeBanner();
void HideBanners(BannerType type);
// ShowInterstitial(interstitial, 1, Automatic): the ad layer restores time scale 1 after it.
void ShowInterstitial();
// The facade's connectivity check; false without a facade.
bool HasInternet();

}  // namespace ringside::mediation
