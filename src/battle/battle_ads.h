#pragma once
// The few ad requests and object switches every battle-side screen makes, in one place: the
// fixed argument sets of the placements, and "show or hide if it is set" for authored objects.
// Every request goes to the registered ad facade and is skipped when there is none.
#include <vector>

#include "ads/mediation/ad_types.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace ringside::battle {

using ObjectList = std::vector<engine::Weak<engine::GameObject>>;

void SetActive(const engine::Weak<engine::GameObject>& object, bool active);
void SetActive(const ObjectList& objects, bool active);

// The objects an interstitial may cover: hidden while the facade reports a connection (an ad
// may come), shown otherwise, and shown again `seconds` of game time later whatever came. The
// later call belongs to `owner`, whose member `objects` must be.
engine::Scheduler::Id HideWhileAnAdMayCover(engine::Component& owner, const ObjectList& objects,
                                            float seconds = 2.0f);

// ShowBanner(smallBanner, TopCentre, Automatic).
void ShowSmallBanner();
// ShowBanner(largeBanner, BottomRight, Automatic).
void RequestLargeBanner();
void HideBanners(mediation::BannerType type);
// ShowInterstitial(interstitial, 1, Automatic): the ad layer restores time scale 1 after it.
void ShowInterstitial();
// The facade's connectivity check; false without a facade.
bool HasInternet();

}  // namespace ringside::battle
