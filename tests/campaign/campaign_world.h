#pragma once
// The game scene as the player meets it at character selection: the settings file of the
// repository, the simulated ad network behind the real ad objects, the framework with the test
// roster and the campaign's screen templates, on a device with plenty of memory.
//
//   CampaignWorld w([](engine::PreferenceStore& p) { p.SetInt("levels", 6); });
//   w.ShowCharacterSelection();
//   w.Press("LevelSelctionPanel/Page1/Level7");   // a tap: it must reach the button
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/mediation/ads_manager.h"
#include "ads/mediation/ads_manager_general.h"
#include "campaign/level_selection.h"
#include "platform/engine/button.h"
#include "platform/engine/preference_store.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"
#include "platform/maxsdk/simulated_sdk.h"
#include "scenes/game_scenes.h"
#include "scenes/game_settings.h"
#include "support/fighting_roster.h"
#include "support/tap.h"
#include "support/test_runtime.h"

namespace ringside::testing {

struct CampaignWorld {
  using Prefs = std::function<void(engine::PreferenceStore&)>;

  TempDir dir;
  engine::Runtime rt;
  scenes::GameSettings settings = scenes::GameSettings::Load(RINGSIDE_SOURCE_DIR "/config/ringside.toml");
  maxsdk::SimulatedSdk* sdk = nullptr;

  using Network = std::function<void(maxsdk::SimulatedSdk&)>;

  // `prefs` sets stored keys and `network` the simulated network before the scene loads. The
  // scene's tutorial runs only on a `firstLaunch`; otherwise the player has seen it before.
  explicit CampaignWorld(const Prefs& prefs = {}, const Network& network = {}, bool firstLaunch = false) {
    if (!firstLaunch) rt.prefs().SetInt("TutorialStarted", 1);
    std::ofstream(dir.path() / "meminfo") << "MemTotal: 8000000 kB\nMemAvailable: 4000000 kB\n";
    rt.app().set_meminfo_path(dir.path() / "meminfo");
    rt.app().set_system_memory_mb(8192);
    if (prefs) prefs(rt.prefs());
    sdk = &maxsdk::SimulatedSdk::Install(rt, settings.network);
    if (network) network(*sdk);
    fw().LoadConfig(FightingRoster());
    scenes::GameScenes::Register(rt, settings);
    rt.LoadScene(scenes::GameScenes::kGame);
    rt.AdvanceSeconds(2.5);  // the SDK starts (1 s), the first interstitial loads (0.8 s)
  }

  fighting::Framework& fw() { return fighting::Framework::Of(rt); }
  campaign::LevelSelection::Statics& campaign() { return campaign::LevelSelection::statics(rt); }
  fighting::Screen* screen() { return fw().currentScreen(); }
  mediation::AdsManagerGeneral* facade() { return mediation::AdsManagerGeneral::Instance(); }

  // Player against the CPU, as the game-mode selection screen starts the campaign. A returning
  // player meets the menu's interstitial first: the player gets here once it is over.
  void ShowCharacterSelection() {
    for (double end = rt.unscaledTime() + 15; rt.unscaledTime() < end && AdOverGame();) rt.Step();
    fw().StartPlayerVersusCpu(0);
    rt.Step();
  }
  bool AdOverGame() {
    const mediation::_ads_manager* ads = mediation::_ads_manager::Instance();
    const engine::GameObject* wait = ads ? ads->adWaitCanvas.Get() : nullptr;
    return (wait && wait->activeSelf()) || sdk->fullscreenShowing();
  }

  // The fighter grid, which shows once the fight button has taken a level: level 1 and FIGHT,
  // then the fight cover's 3 s. The level and enemy a test set before stay as it set them.
  void OpenGrid() {
    const int level = campaign().currentLevel, enemy = campaign().currentEnemy;
    Press("LevelSelctionPanel/Page1/Level1");
    Press("LevelSelctionPanel/FightButton");
    rt.AdvanceSeconds(3.1);
    if (level > 0) {
      campaign().currentLevel = level;
      campaign().currentEnemy = enemy;
    }
  }
  // Both fighters drawn on character selection (the player's two picks), on to stage selection.
  void PickFighters() {
    if (!Active("Characters")) {
      OpenGrid();
    } else if (Active("FightCover")) {
      rt.AdvanceSeconds(3.1);
    }
    Press("Characters/Character0");
    Press("Characters/Character5");
    rt.AdvanceFrames(2);
  }
  // From character selection through the stage step (no interstitial on the way) into the battle.
  void ReachBattle() {
    PickFighters();
    Press("Stages/Stage1");
    rt.AdvanceSeconds(settings.campaign.delayBeforeLoadingNextScreen + 0.1);
  }

  // The object at `path` ("A/B/C") under the current screen's object.
  engine::GameObject* At(const std::string& path) {
    engine::GameObject* o = screen() ? screen()->gameObject() : nullptr;
    std::stringstream in(path);
    for (std::string part; o && std::getline(in, part, '/');) o = o->FindChild(part);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  engine::Button* ButtonAt(const std::string& path) {
    engine::GameObject* o = At(path);
    return o ? o->GetComponent<engine::Button>() : nullptr;
  }
  // Taps the button at `path` as a player would; a button a tap cannot reach fails the test.
  bool Press(const std::string& path) { return Tap(rt, ButtonAt(path)); }
  bool Active(const std::string& path) {
    engine::GameObject* o = At(path);
    return o && o->activeSelf();
  }

  // Whether the banner or the MRec of the adapter's ad units is on screen.
  bool AnyBannerVisible() {
    const applovin::AdsManager_Applovin* a = applovin::AdsManager_Applovin::Instance();
    if (!a) return false;
    const auto* banner = sdk->banner(a->BannerID);
    const auto* mrec = sdk->mrec(a->MRecID);
    return (banner && banner->visible) || (mrec && mrec->visible);
  }
  int LoggedStartingWith(const std::string& prefix) {
    int n = 0;
    for (const auto& e : rt.log().Entries()) n += e.text.rfind(prefix, 0) == 0;
    return n;
  }
  bool Logged(const std::string& text) {
    for (const auto& e : rt.log().Entries())
      if (e.text == text) return true;
    return false;
  }
};

}  // namespace ringside::testing
