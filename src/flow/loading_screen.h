#pragma once
// The loading scene: waits its start delay, then loads the scene after it in the background.
//
// Start delay: 2 s when there is no `_ads_manager`; the manager's `loadingTime` while the run is
// not yet launched (the first second after the manager started); this screen's own
// `loadingTime` once it is. The game's scenes bring the manager with the game scene, so the boot
// pass takes the 2 s.
#include <cstdint>
#include <memory>

#include "flow/loading_screen_transition.h"
#include "platform/engine/runtime.h"

namespace ringside::flow {

class LoadingScreen : public engine::Component {
 public:
  std::int32_t loadingTime = 0;

  void LoadScene();
  // The start delay in seconds, as chosen when the screen starts.
  float StartDelay() const;
  const std::shared_ptr<LoadingScreenTransition::State>& transition() const { return transition_; }

 protected:
  void Start() override;

 private:
  std::shared_ptr<LoadingScreenTransition::State> transition_;
};

}  // namespace ringside::flow
