#pragma once
// What every battle-side screen does with its authored objects around ads: "show or hide if it
// is set", and the objects an interstitial may cover. The ad requests themselves are the game's
// fixed ones (ads/mediation/ad_requests.h).
#include <vector>

#include "ads/mediation/ad_requests.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace ringside::battle {

using mediation::HasInternet;
using mediation::HideBanners;
using mediation::RequestLargeBanner;
using mediation::ShowInterstitial;
using mediation::ShowSmallBanner;

using ObjectList = std::vector<engine::Weak<engine::GameObject>>;

void SetActive(const engine::Weak<engine::GameObject>& object, bool active);
void SetActive(const ObjectList& objects, bool active);

// The objects an interstitial may cover: hidden while the facade reports a connection (an ad
// may come), shown otherwise, and shown again `seconds` of game time later whatever came. The
// later call belongs to `owner`, whose member `objects` must be.
engine::Scheduler::Id HideWhileAnAdMayCover(engine::Component& owner, const ObjectList& objects, float seconds = 2.0f);

}  // namespace ringside::battle
