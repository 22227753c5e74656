#include "scenes/game_scenes.h"

#include <memory>

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/applovin/testing_applovin.h"
#include "ads/mediation/ads_manager.h"
#include "ads/mediation/ads_manager_general.h"
#include "ads/mediation/testing_ads_manager_general.h"
#include "campaign/level_selection.h"
#include "flow/loading_screen.h"
#include "flow/splashto_level.h"
#include "platform/android/android_phone.h"
#include "platform/engine/canvas.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/text.h"
#include "platform/fighting/framework.h"
#include "scenes/battle_screens.h"
#include "scenes/campaign_screens.h"
#include "scenes/fighting_scene.h"
#include "scenes/game_settings.h"
#include "scenes/menu_screens.h"
#include "scenes/scene_check.h"
#include "scenes/ui_authoring.h"
#include "services/device_size.h"
#include "services/service_manager.h"
#include "services/user_reporting_configure_only.h"

namespace ringside::scenes {

using namespace engine;

namespace {
// A plate drawn behind a banner, with its "Advertisement" label; the adapter places both by
// anchors and offsets alone, pinning the plate's pivot to the edge where the ad sits. The pivot
// lies `adHeight` down from the plate's top so that at a top position the plate hangs from the
// screen's top edge over the ad and at a bottom one (pinned `adHeight` or more up) it reaches
// the bottom edge; what is left above the ad there holds the label. The label hangs from its
// anchor: under the plate at a top position, in that strip at a bottom one, beside the ad's left
// edge outward. Neither catches taps: those are the ad's or the game's.
GameObject* Plate(Runtime& rt, GameObject* parent, const char* name, Vector2 size, float adHeight, Vector2 label) {
  GameObject* plate = rt.CreateObject(name, parent);
  auto* r = plate->AddComponent<RectTransform>();
  r->sizeDelta = size;
  r->pivot = {0.5f, adHeight / size.y};
  auto* image = plate->AddComponent<Image>();
  image->set_color({0.08f, 0.08f, 0.1f, 1});
  image->raycastTarget = false;
  GameObject* text = rt.CreateObject("AdTxt", plate);
  auto* t = text->AddComponent<RectTransform>();
  t->sizeDelta = label;
  t->pivot = {0, 1};
  auto* words = text->AddComponent<Text>();
  words->set_text("Advertisement");
  words->raycastTarget = false;
  plate->SetActive(false);
  return plate;
}
}  // namespace

void GameScenes::Register(Runtime& rt, const GameSettings& settings, BuiltHook beforeCheck, bool checked) {
  if (settings.device.android) android::AndroidPhone::Install(rt, settings.device.phone);
  android::XrDisplaySubsystems::Of(rt) = settings.device.xrDisplays;
  android::UserReporting::SetDefaultSettings(rt, settings.device.feedback);
  rt.RegisterScene(kSplash, [](Runtime& r) { BuildSplash(r); });
  rt.RegisterScene(kLoading, [&settings](Runtime& r) { BuildLoading(r, settings); });
  // Checked at the run's first load: the same settings build the same scene on every reload.
  // (The runtime calls a copy of the builder, so the flag is shared.)
  rt.RegisterScene(
      kGame, [&settings, beforeCheck = std::move(beforeCheck), checked = std::make_shared<bool>(checked)](Runtime& r) {
        BuildGame(r, settings);
        if (*checked) return;
        if (beforeCheck) beforeCheck(r);
        SceneCheck::GameScene(r);
        *checked = true;
      });
}

void GameScenes::Check(const GameSettings& settings) {
  Runtime* current = Runtime::Current();
  try {
    Runtime rt;
    Register(rt, settings);
    rt.LoadScene(kGame);
  } catch (...) {
    if (current) current->MakeCurrent();
    throw;
  }
  if (current) current->MakeCurrent();
}

void GameScenes::BuildSplash(Runtime& rt) { rt.CreateObject("Splash")->AddComponent<flow::splashtoLevel>(); }

void GameScenes::BuildLoading(Runtime& rt, const GameSettings& settings) {
  AddConfigured<flow::LoadingScreen>(rt.CreateObject("LoadingScreen"), [&](flow::LoadingScreen& l) {
    l.loadingTime = settings.scene.loadingScreenLoadingTime;
  });
}

void GameScenes::BuildGame(Runtime& rt, const GameSettings& settings) {
  GameObject* adapterObj = rt.CreateObject("AdsManager_Applovin");
  GameObject* plates = rt.CreateObject("BannerBGParent", adapterObj);
  plates->AddComponent<Canvas>()->sortingOrder = 50;
  FullScreen(plates);
  // The banner is 320 x 50 and its plate's pivot pinned 150 in from a side edge: 340 wide holds
  // it at the left, centre and right (20 over the edge at the sides); pinned 60 up at the
  // bottom, it needs 60 under the pivot. The MRec, 300 x 250 pinned 250 up, fits exactly.
  Plate(rt, plates, "BannerBG", {340, 100}, 60, {160, 30});
  Plate(rt, plates, "MRecBG", {300, 312.5f}, 250, {300, 40});
  AddConfigured<applovin::AdsManager_Applovin>(adapterObj, [&](auto& a) { settings.ApplyTo(a); });

  GameObject* facadeObj = rt.CreateObject("AdsManagerGeneral");
  GameObject* overlay = rt.CreateObject("LoadingAdBG", facadeObj);
  overlay->AddComponent<Canvas>()->sortingOrder = 200;
  FullScreen(overlay);
  overlay->AddComponent<Image>()->set_color({0, 0, 0, 0.6f});
  overlay->SetActive(false);
  AddConfigured<mediation::AdsManagerGeneral>(facadeObj, [&](auto& f) { settings.ApplyTo(f); });

  // After the facade: both react to the application's pause, the facade saving and restoring the
  // global audio pause and this manager muting with the framework's sound switch. The facade has
  // to save first, or it saves the mute and brings it back after every full-screen ad.
  GameObject* manager = rt.CreateObject("_ads_manager");
  GameObject* canvas = rt.CreateObject("AdWaitCanvas", manager);
  canvas->AddComponent<Canvas>()->sortingOrder = 100;
  FullScreen(canvas);
  GameObject* panel = rt.CreateObject("AdWaitPanel", canvas);
  FullScreen(panel)->anchoredPosition = {0, -10000};
  auto* shade = panel->AddComponent<Image>();
  shade->set_color({0, 0, 0, 0});
  panel->SetActive(false);
  AddConfigured<mediation::_ads_manager>(manager, [&](mediation::_ads_manager& ads) {
    ads.loadingTime = settings.scene.adsManagerLoadingTime;
    ads.adWaitCanvas = panel;
    ads.maskableGraphics.push_back({shade, Color{0, 0, 0, 0.75f}});
  });

  GameObject* tests = rt.CreateObject("AdTestPanel");
  tests->AddComponent<mediation::TestingAdsManagerGeneral>();
  tests->AddComponent<applovin::Testing_Applovin>();

  GameObject* device = rt.CreateObject("DeviceServices");
  AddConfigured<services::ServiceManager>(rt.CreateObject("ServiceManager", device),
                                          [&](auto& s) { settings.ApplyTo(s); });
  rt.CreateObject("Device_Size", device)->AddComponent<services::Device_Size>();
  rt.CreateObject("UserReporting", device)->AddComponent<services::UserReportingConfigureOnly>();

  // The framework's configuration is loaded once per run: a reloaded game scene keeps the
  // fighters and stage the player chose.
  fighting::Framework& fw = fighting::Framework::Of(rt);
  if (!fw.config && settings.fighting) fw.LoadConfig(*settings.fighting);
  MenuScreens::BuildTutorialOverlay(rt);
  fighting::ScreenTemplates screens;
  MenuScreens::Author(screens, settings);
  CampaignScreens::Author(screens, settings);
  BattleScreens::Author(screens, settings);
  FightingScene::Build(rt, std::move(screens));
  BattleScreens::BuildInterface(rt);
  campaign::LevelSelection::InstallHitPowerRule(rt);
}

}  // namespace ringside::scenes
