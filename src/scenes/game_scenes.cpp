#include "scenes/game_scenes.h"

#include "ads/mediation/ads_manager.h"
#include "flow/loading_screen.h"
#include "flow/splashto_level.h"
#include "platform/engine/canvas.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"

namespace ringside::scenes {

using namespace engine;

void GameScenes::Register(Runtime& rt, const SceneData& data) {
  rt.RegisterScene(kSplash, [](Runtime& r) { BuildSplash(r); });
  rt.RegisterScene(kLoading, [data](Runtime& r) { BuildLoading(r, data); });
  rt.RegisterScene(kGame, [](Runtime& r) { BuildGame(r); });
}

void GameScenes::BuildSplash(Runtime& rt) {
  rt.CreateObject("Splash")->AddComponent<flow::splashtoLevel>();
}

void GameScenes::BuildLoading(Runtime& rt, const SceneData& data) {
  // The ad wait panel manager lives in the loading scene, so the boot pass waits its delay.
  GameObject* manager = rt.CreateObject("_ads_manager");
  GameObject* canvas = rt.CreateObject("AdWaitCanvas", manager);
  canvas->AddComponent<Canvas>()->sortingOrder = 100;
  GameObject* panel = rt.CreateObject("AdWaitPanel", canvas);
  auto* rect = panel->AddComponent<RectTransform>();
  rect->anchorMin = {0, 0};
  rect->anchorMax = {1, 1};
  rect->sizeDelta = {0, 0};
  rect->anchoredPosition = {0, -10000};
  auto* shade = panel->AddComponent<Image>();
  panel->SetActive(false);
  auto* ads = manager->AddComponent<mediation::_ads_manager>();
  ads->loadingTime = data.adsManagerLoadingTime;
  ads->adWaitCanvas = panel;
  ads->maskableGraphics.push_back({shade, Color{0, 0, 0, 0.75f}});

  auto* loading = rt.CreateObject("LoadingScreen")->AddComponent<flow::LoadingScreen>();
  loading->loadingTime = data.loadingScreenLoadingTime;
}

void GameScenes::BuildGame(Runtime& rt) { rt.CreateObject("GameScene"); }

}  // namespace ringside::scenes
