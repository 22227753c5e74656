#pragma once
// The authored scenes, by build index: 0 splash, 1 loading, 2 game.
//
//   GameScenes::Register(rt, settings);
//   rt.LoadScene(GameScenes::kSplash);
//
// The game scene holds the long-lived ad objects, each kept alive across later loads by its own
// rule (the reloaded scene's duplicates stand down or destroy themselves). The loading scene
// before it therefore finds no "_ads_manager" on the boot pass and waits its 2 s fallback:
//   "_ads_manager"         the ad wait panel ("AdWaitCanvas/AdWaitPanel") and the outcome callbacks
//   "AdsManager_Applovin"  the adapter, with its plates "BannerBGParent/BannerBG/AdTxt" and
//                          "BannerBGParent/MRecBG/AdTxt"
//   "AdsManagerGeneral"    the facade, with its overlay "LoadingAdBG"
//   "AdTestPanel"          the two test panels of the ad stack
// and, rebuilt with each load, the device components under "DeviceServices": "ServiceManager",
// "Device_Size" and "UserReporting" (`UserReportingConfigureOnly`), then the menus
// (menu_screens.h): the tutorial overlay "TutorialManager" (kept alive) and the fighting
// framework's object "Framework" with the screens' templates.
//
// Register also stages the device of the settings' `device` part on the runtime: the Android
// phone when it is one (else the run is a desktop one), the XR displays and the feedback-report
// service's default settings.
#include "platform/engine/runtime.h"

namespace ringside::scenes {

class GameSettings;

class GameScenes {
 public:
  static constexpr int kSplash = 0;
  static constexpr int kLoading = 1;
  static constexpr int kGame = 2;

  // `settings` must outlive the runtime's scene loads.
  static void Register(engine::Runtime& rt, const GameSettings& settings);

 private:
  static void BuildSplash(engine::Runtime& rt);
  static void BuildLoading(engine::Runtime& rt, const GameSettings& settings);
  static void BuildGame(engine::Runtime& rt, const GameSettings& settings);
};

}  // namespace ringside::scenes
