#pragma once
// The game scene's menus: the fighting framework's object and the tutorial overlay.
//
//   "TutorialManager"  kept alive; its panel "RaycastBlockingPanel", the arrow container
//                      "ArrowsContainer", the frame "ButtonStroke" and the arrow templates under
//                      "ArrowTemplates"; the highlighted copies are added under it
//   "Framework"        the FrameworkHost with its "Canvas" and "Main Camera", and the templates
//                      of the screens the game authors: main menu, versus mode, game-mode
//                      selection, character selection (the framework's own), options, credits,
//                      network, host game, join game, connection lost. No intro screen is
//                      authored, so the framework opens on the main menu.
//
// Every screen is built under the canvas as a full-screen object named after its kind, with its
// buttons as named children (ScreenButton finds them) whose press handlers reach the screen only
// while it lives. The pages the screens open come from the settings' `[pages]`.
#include <string_view>

#include "platform/engine/button.h"
#include "platform/engine/runtime.h"

namespace ringside::fighting {
class Screen;
}

namespace ringside::scenes {

class GameSettings;

class MenuScreens {
 public:
  // `settings` must outlive the scene (the templates read it each time a screen is shown).
  static void Build(engine::Runtime& rt, const GameSettings& settings);
  // The button named `name` anywhere under `screen`, or null.
  static engine::Button* ScreenButton(const fighting::Screen& screen, std::string_view name);
};

}  // namespace ringside::scenes
