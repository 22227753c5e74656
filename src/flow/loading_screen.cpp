/*
 * Chooses a delay once at start, then passes the scene load to the shared transition routine and
 * keeps its state for observers.
 */
#include "flow/loading_screen.h"

#include "ads/mediation/ads_manager.h"

namespace ringside::flow {

float LoadingScreen::StartDelay() const {
  using mediation::_ads_manager;
  _ads_manager* manager = _ads_manager::Instance();
  if (!manager) return 2.0f;
  if (_ads_manager::statics().isLaunched) return static_cast<float>(loadingTime);
  return static_cast<float>(manager->loadingTime);
}

void LoadingScreen::Start() {
  Invoke([this] { LoadScene(); }, StartDelay());
}

// Until this runs, `transition()` returns null.
void LoadingScreen::LoadScene() {
  transition_ = LoadingScreenTransition::Start(*this, LoadingScreenTransition::Form::NextScene);
}

}  // namespace ringside::flow
