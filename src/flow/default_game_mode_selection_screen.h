#pragma once
// `DefaultGameModeSelectionScreen`: the screen between versus mode and character selection. Its
// base (the framework's GameModeSelectionScreen) supplies the navigation; this adds the cash
// read once when the screen is enabled, the small banner while it is up (hidden when it goes),
// tutorial highlights at Start and the promotional tile's store page (a setting).
#include <string>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/text.h"
#include "platform/fighting/game_mode_selection_screen.h"

namespace ringside::flow {

class DefaultGameModeSelectionScreen : public fighting::GameModeSelectionScreen {
 public:
  engine::Weak<engine::Text> coinText;           // optional
  engine::Weak<engine::GameObject> bannerPanel;  // optional
  std::vector<engine::Weak<engine::GameObject>> objectsToAddInTutorial;
  std::vector<engine::Weak<engine::Button>> buttonsToDisableInTutorial;
  engine::Weak<engine::RectTransform> tutorialObjectTarget, arrowSource, arrowTarget;
  std::string promotedGameURL;  // the promotional tile's page (a setting)

  void NativeAdClicked();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
};

}  // namespace ringside::flow
