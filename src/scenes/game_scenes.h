#pragma once
// The authored scenes, by build index: 0 splash, 1 loading, 2 game.
//
//   GameScenes::Register(rt, settings);
//   rt.LoadScene(GameScenes::kSplash);
//
// The game scene holds the long-lived ad objects, each kept alive across later loads by its own
// rule (the reloaded scene's duplicates stand down or destroy themselves). The loading scene
// before it therefore finds no "_ads_manager" on the boot pass and waits its 2 s fallback:
//   "AdsManager_Applovin"  the adapter, with its plates "BannerBGParent/BannerBG/AdTxt" and
//                          "BannerBGParent/MRecBG/AdTxt"
//   "AdsManagerGeneral"    the facade, with its overlay "LoadingAdBG"
//   "_ads_manager"         the ad wait panel ("AdWaitCanvas/AdWaitPanel") and the outcome callbacks
//                          (after the facade, so the facade sees the application's pause first)
//   "AdTestPanel"          the two test panels of the ad stack
// and, rebuilt with each load, the device components under "DeviceServices": "ServiceManager",
// "Device_Size" and "UserReporting" (`UserReportingConfigureOnly`), then the tutorial overlay
// "TutorialManager" (kept alive, menu_screens.h) and the fighting framework's objects
// (fighting_scene.h: "FightingFramework" with its canvas and host, "Main Camera",
// "TouchControls" with player 1's touch controller) carrying the templates of the menu screens
// (menu_screens.h), the campaign's screens (campaign_screens.h) and the battle's
// (battle_screens.h), and "BattleInterface", the in-battle manager with its pause button and
// panel; the campaign's damage rule is plugged into the framework, and the settings' fighting
// configuration is loaded on the first game scene of a run.
//
// The game scene is checked once built, before its first frame, at the first load of a run
// (scene_check.h): an authored object that the game relies on and that is missing fails the load
// with an engine::SceneError naming it.
//
// Register also stages the device of the settings' `device` part on the runtime: the Android
// phone when it is one (else the run is a desktop one), the XR displays and the feedback-report
// service's default settings.
#include <functional>

#include "platform/engine/runtime.h"

namespace ringside::scenes {

class GameSettings;

class GameScenes {
 public:
  static constexpr int kSplash = 0;
  static constexpr int kLoading = 1;
  static constexpr int kGame = 2;

  // Runs on the built game scene just before its check; tests take authored objects away in it.
  using BuiltHook = std::function<void(engine::Runtime&)>;

  // `settings` must outlive the runtime's scene loads. The game scene is checked at the runtime's
  // first load of it, unless `checked` says that these settings passed Check already.
  static void Register(engine::Runtime& rt, const GameSettings& settings, BuiltHook beforeCheck = {},
                       bool checked = false);
  // Builds the game scene once in a runtime of its own (in-memory store) and drops it: throws the
  // load's engine::SceneError, for a command that plays the game on runtimes it cannot watch.
  static void Check(const GameSettings& settings);

 private:
  static void BuildSplash(engine::Runtime& rt);
  static void BuildLoading(engine::Runtime& rt, const GameSettings& settings);
  static void BuildGame(engine::Runtime& rt, const GameSettings& settings);
};

}  // namespace ringside::scenes
