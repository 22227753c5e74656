/*
 * Builds the framework's objects bottom up: canvas, fade image, camera and touch controls come
 * first, and the host is added to the root object last, when there is something for each of its
 * references to point at.
 */
#include "scenes/fighting_scene.h"

#include "platform/engine/rect_transform.h"
#include "platform/engine/runtime.h"
#include "platform/fighting/touch_controller.h"
#include "scenes/ui_authoring.h"

namespace ringside::scenes {

using namespace engine;

fighting::FrameworkHost* FightingScene::Build(Runtime& rt, fighting::ScreenTemplates templates, bool showStartScreen) {
  GameObject* root = rt.CreateObject("FightingFramework");
  GameObject* canvasObj = rt.CreateObject("Canvas", root);
  auto* canvas = canvasObj->AddComponent<Canvas>();
  FullScreen(canvasObj);
  GameObject* fade = rt.CreateObject("Fade", canvasObj);
  auto* fadeImage = fade->AddComponent<Image>();
  // Alpha 0 makes the overlay fully transparent, so it hides nothing until its colour is changed.
  fadeImage->set_color({0, 0, 0, 0});
  GameObject* camera = rt.CreateObject("Main Camera");
  auto* cam = camera->AddComponent<fighting::Camera>();
  GameObject* touch = rt.CreateObject("TouchControls");
  touch->AddComponent<fighting::TouchController>();

  return AddConfigured<fighting::FrameworkHost>(root, [&](fighting::FrameworkHost& host) {
    host.canvas = canvas;
    host.mainCamera = cam;
    host.touchControls = touch;
    host.fadeImage = fadeImage;
    // The by-value parameter is moved into the host, so `templates` must not be used after this
    // point.
    host.screens = std::move(templates);
    host.showStartScreen = showStartScreen;
  });
}

}  // namespace ringside::scenes
