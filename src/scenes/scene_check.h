#pragma once
// The game scene's start check: every authored object that the game's classes rely on is there.
// The first one missing fails the load with an engine::SceneError that names it, e.g.
//
//   game scene: CharacterSelectionScreen (LevelSelection).levelBtns[3]: child 1 (the lock mark) is missing
//
// so a scene whose author forgot an object stops at its load instead of running until the code
// that needs the object skips it.
//
// Checked, one table of fields per class: the framework's object ("FightingFramework": canvas,
// camera, the touch-control object with its controller, a template for every screen but the
// intro), the screen each template builds (built under an inactive holder and destroyed with it,
// so nothing of it wakes), the battle display's pause screen, the tutorial manager (the kept one)
// and the battle interface. Fields that the game reads only when the author set them are left
// out: the menus' banner plates, the versus-mode loading panel, the game-mode selection's cash
// label, the level panel's banner plate, the special-move control, the loading-battle screen's
// names and pictures, the network screen's label, the lobby screens' status labels (never
// written), the framework's fade overlay and the framework's own labels, pictures and controls
// on its screens (the selection screens' names, portraits and stage picture, the options'
// sliders, labels and toggle, the battle display's player panels and alerts, the pause screen's
// dialog).
#include "platform/engine/runtime.h"

namespace ringside::scenes {

class SceneCheck {
 public:
  // The scene as `rt` holds it now; throws engine::SceneError at the first missing object.
  static void GameScene(engine::Runtime& rt);
};

}  // namespace ringside::scenes
