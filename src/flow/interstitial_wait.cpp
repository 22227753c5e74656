/*
 * Adds the facade's current delay to a fixed overlay wait; without a facade the result is 2 s.
 */
#include "flow/interstitial_wait.h"

#include "ads/mediation/ads_manager_general.h"

namespace ringside::flow {

float InterstitialGiveUpSeconds() {
  constexpr float kOverlayWait = 2.0f;
  const auto* facade = mediation::AdsManagerGeneral::Instance();
  return (facade ? facade->loadingAdTimeDelay : 0.0f) + kOverlayWait;
}

}  // namespace ringside::flow
