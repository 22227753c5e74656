#pragma once
// `DefaultPauseScreen`: the framework's pause screen as the game shows it. The framework's menu
// (sub-screens, the back-to-menu confirmation) is unchanged; the game hides `objectsToToggle`
// while an ad may cover them.
//
// Enabled: show-toggled-objects added to `ClosedInterstitial`; the toggled objects hidden when
// the facade reports a connection (shown otherwise); shown again 2 s of game time later (which
// waits while the time scale is 0) or at the next `ClosedInterstitial`, whichever comes first.
// Disabled: that handler removed (one copy per disable).
#include <vector>

#include "battle/pause_screen.h"
#include "platform/engine/game_object.h"

namespace ringside::battle {

class DefaultPauseScreen : public PauseScreen {
 public:
  std::vector<engine::Weak<engine::GameObject>> objectsToToggle;

  // The large banner at the bottom right.
  void Pausebannertohome();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void ShowToggledObjects();
};

}  // namespace ringside::battle
