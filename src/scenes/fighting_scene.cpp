#include "scenes/fighting_scene.h"

#include "platform/engine/rect_transform.h"
#include "platform/engine/runtime.h"
#include "platform/fighting/touch_controller.h"

namespace ringside::scenes {

using namespace engine;

fighting::FrameworkHost* FightingScene::Build(Runtime& rt, fighting::ScreenTemplates templates,
                                              bool showStartScreen) {
  GameObject* root = rt.CreateObject("FightingFramework");
  GameObject* canvasObj = rt.CreateObject("Canvas", root);
  auto* canvas = canvasObj->AddComponent<Canvas>();
  auto* rect = canvasObj->AddComponent<RectTransform>();
  rect->anchorMin = {0, 0};
  rect->anchorMax = {1, 1};
  rect->sizeDelta = {0, 0};
  GameObject* fade = rt.CreateObject("Fade", canvasObj);
  auto* fadeImage = fade->AddComponent<Image>();
  fadeImage->set_color({0, 0, 0, 0});
  GameObject* camera = rt.CreateObject("Main Camera");
  auto* cam = camera->AddComponent<fighting::Camera>();
  GameObject* touch = rt.CreateObject("TouchControls");
  touch->AddComponent<fighting::TouchController>();

  // The host wakes with its fields set, as an authored object does.
  root->SetActive(false);
  auto* host = root->AddComponent<fighting::FrameworkHost>();
  host->canvas = canvas;
  host->mainCamera = cam;
  host->touchControls = touch;
  host->fadeImage = fadeImage;
  host->screens = std::move(templates);
  host->showStartScreen = showStartScreen;
  root->SetActive(true);
  return host;
}

}  // namespace ringside::scenes
