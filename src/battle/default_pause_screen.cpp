/*
 * Keeps a set of pause screen objects out of sight while an ad may cover them, pairing the close
 * handler with enable and disable.
 */
#include "battle/default_pause_screen.h"

#include "ads/mediation/ads_manager.h"
#include "battle/battle_ads.h"

namespace ringside::battle {

void DefaultPauseScreen::OnEnable() {
  if (auto* ads = mediation::_ads_manager::Instance())
    ads->ClosedInterstitial.Subscribe(this, &DefaultPauseScreen::ShowToggledObjects);
  // Comes after the subscription, so a close event during the hiding still finds its handler.
  HideWhileAnAdMayCover(*this, objectsToToggle);
}

void DefaultPauseScreen::OnDisable() {
  if (auto* ads = mediation::_ads_manager::Instance())
    ads->ClosedInterstitial.Unsubscribe(this, &DefaultPauseScreen::ShowToggledObjects);
}

void DefaultPauseScreen::Pausebannertohome() { RequestLargeBanner(); }
void DefaultPauseScreen::ShowToggledObjects() { battle::SetActive(objectsToToggle, true); }

}  // namespace ringside::battle
