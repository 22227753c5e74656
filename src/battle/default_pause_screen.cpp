#include "battle/default_pause_screen.h"

#include "ads/mediation/ads_manager.h"
#include "battle/battle_ads.h"

namespace ringside::battle {

void DefaultPauseScreen::OnEnable() {
  if (auto* ads = mediation::_ads_manager::Instance())
    ads->ClosedInterstitial.Subscribe(this, &DefaultPauseScreen::ShowToggledObjects);
  if (HasInternet()) {
    HideToggledObjects();
  } else {
    ShowToggledObjects();
  }
  Invoke([this] { ShowToggledObjects(); }, 2.0f);
}

void DefaultPauseScreen::OnDisable() {
  if (auto* ads = mediation::_ads_manager::Instance())
    ads->ClosedInterstitial.Unsubscribe(this, &DefaultPauseScreen::ShowToggledObjects);
}

void DefaultPauseScreen::Pausebannertohome() { RequestLargeBanner(); }
void DefaultPauseScreen::ShowToggledObjects() { battle::SetActive(objectsToToggle, true); }
void DefaultPauseScreen::HideToggledObjects() { battle::SetActive(objectsToToggle, false); }

}  // namespace ringside::battle
