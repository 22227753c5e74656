#pragma once
// The framework's object in the game scene: its canvas, the main camera, the touch-control
// object, the fade overlay and the templates of its screens. While it exists it drives the
// framework: fixed updates step delayed actions, screens and the battle; frames run the fades.
// Between fades its frames have nothing to do: once a fade's last alpha is written it leaves the
// update walk until the framework shows the next screen.
// When the scene starts it shows the intro screen if one is authored, else the main menu.
//
//   auto* host = AddConfigured<FrameworkHost>(obj, [&](FrameworkHost& h) {
//     h.canvas = canvas;
//     h.screens[static_cast<std::size_t>(ScreenKind::MainMenu)] = BuildMainMenu;
//   });
#include "platform/engine/canvas.h"
#include "platform/engine/component.h"
#include "platform/engine/image.h"
#include "platform/fighting/camera.h"
#include "platform/fighting/screen_kind.h"

namespace ringside::fighting {

class FrameworkHost : public engine::Component {
 public:
  engine::Weak<engine::Canvas> canvas;
  engine::Weak<Camera> mainCamera;
  engine::Weak<engine::GameObject> touchControls;
  engine::Weak<engine::Image> fadeImage;  // optional: its alpha follows the fade
  ScreenTemplates screens;
  bool showStartScreen = true;

  ScreenTemplate& screen(ScreenKind kind) { return screens[static_cast<std::size_t>(kind)]; }
  // A new screen's fade begins: frames write its alpha again.
  void FadeStarted() { set_updating(true); }

 protected:
  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnDestroy() override;

 private:
  class Framework* fw_ = nullptr;  // its runtime's, found once at Awake: it steps every fixed update
};

}  // namespace ringside::fighting
