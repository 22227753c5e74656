#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include <fstream>

#include "battle/default_versus_mode_after_battle_screen.h"
#include "support/tap.h"
#include "campaign/level_selection.h"
#include "platform/engine/button.h"
#include "platform/engine/preference_store.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"
#include "platform/maxsdk/simulated_sdk.h"
#include "scenes/battle_screens.h"
#include "scenes/fighting_scene.h"
#include "scenes/game_scenes.h"
#include "scenes/game_settings.h"
#include "support/fighting_roster.h"
#include "support/test_runtime.h"

namespace {

using namespace ringside;

// First wins of levels 1 to 20, one after-battle screen each, on the store in `dir`; a byte on
// `ready` once the scene is up, another when all are paid.
[[noreturn]] void WinEveryLevel(const std::filesystem::path& dir, int ready) {
  engine::RuntimeOptions o;
  o.data_dir = dir;
  engine::Runtime rt(o);
  scenes::GameSettings settings;
  fighting::ScreenTemplates screens;
  scenes::BattleScreens::Author(screens, settings);
  scenes::FightingScene::Build(rt, std::move(screens), false);
  auto& fw = fighting::Framework::Of(rt);
  fw.LoadConfig(ringside::testing::FightingRoster());
  auto& campaign = campaign::LevelSelection::statics(rt);
  if (::write(ready, "r", 1) != 1) ::_exit(2);
  for (int level = rt.prefs().GetInt("levels") + 1; level <= 20; ++level) {
    campaign.currentLevel = level;
    fw.isLevelComplete = true;
    fw.StartAfterBattleScreen(0);
    rt.Step();
  }
  if (::write(ready, "d", 1) != 1) ::_exit(2);
  ::_exit(0);
}

// First wins of levels 1 to 5 on the whole game scene and its simulated ad network, each doubled
// by a video whose notifications, lagged, come after the player has pressed HOME the moment the
// video closed; a byte on `ready` once the scene is up, another when all are paid.
[[noreturn]] void WinAndDoubleEveryLevel(const std::filesystem::path& dir, int ready) {
  engine::RuntimeOptions o;
  o.data_dir = dir;
  engine::Runtime rt(o);
  rt.prefs().SetInt("TutorialStarted", 1);
  rt.prefs().SetInt("RateUs", 1);
  std::ofstream(dir / "meminfo") << "MemTotal: 8000000 kB\nMemAvailable: 4000000 kB\n";
  rt.app().set_meminfo_path(dir / "meminfo");
  rt.app().set_system_memory_mb(8192);
  const auto settings = scenes::GameSettings::Load(RINGSIDE_SOURCE_DIR "/config/ringside.toml");
  auto& sdk = maxsdk::SimulatedSdk::Install(rt, settings.network);
  auto& fw = fighting::Framework::Of(rt);
  fw.LoadConfig(ringside::testing::FightingRoster());
  scenes::GameScenes::Register(rt, settings);
  rt.LoadScene(scenes::GameScenes::kGame);
  rt.AdvanceSeconds(2.5);
  maxsdk::ChaosConfig lagOnly;
  lagOnly.enabled = true;
  lagOnly.lagProbability = 1;
  lagOnly.maxLagSeconds = 8;  // some outlast the wait panel's 6 s, so they come during the reload
  lagOnly.swapRewardOrder = lagOnly.dropReward = lagOnly.displayFails = lagOnly.noFillStreak = 0;
  lagOnly.networkDrop = lagOnly.backgroundInShowDelay = 0;
  sdk.config().chaos = lagOnly;
  auto press = [&](const char* path) {
    engine::GameObject* o = fw.currentScreen()->gameObject()->FindChild("LevelCompletePanel")->FindChild(path);
    // A tap, as the player's, once one reaches the button (the wait panel covers it until its
    // time is up); a button that stays covered ends the child with its own status.
    engine::Button* b = o->GetComponent<engine::Button>();
    for (int i = 0; i < 3000 && ringside::testing::TapBlockOf(rt, b) != engine::TapBlock::None; ++i) rt.Step();
    if (ringside::testing::TapBlockOf(rt, b) != engine::TapBlock::None || !b->Press()) ::_exit(3);
  };
  if (::write(ready, "r", 1) != 1) ::_exit(2);
  for (int level = 1; level <= 5; ++level) {
    campaign::LevelSelection::statics(rt).currentLevel = level;
    fw.isLevelComplete = true;
    fw.StartAfterBattleScreen(0);
    rt.AdvanceSeconds(8);  // past the interstitial that follows the battle
    press("2xButton");
    while (!sdk.fullscreenShowing()) rt.Step();
    while (sdk.fullscreenShowing()) rt.Step();
    press("HomeButton");
    // The notifications come while the game scene reloads; the next battle's result waits for
    // the reloaded main menu.
    rt.AdvanceSeconds(20);
    while (rt.activeSceneIndex() != scenes::GameScenes::kGame || !fw.currentScreen()) rt.Step();
  }
  if (::write(ready, "d", 1) != 1) ::_exit(2);
  ::_exit(0);
}

// Runs `child` in a process of its own on the store in `dir`; `whileRunning` gets its id and the
// pipe once the child's scene is up; returns when the child has ended.
void RunChild(void (*child)(const std::filesystem::path&, int), const std::filesystem::path& dir,
              const std::function<void(pid_t, int)>& whileRunning) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    child(dir, fds[1]);
  }
  ::close(fds[1]);
  char c = 0;
  ASSERT_EQ(::read(fds[0], &c, 1), 1);  // the scene is up
  whileRunning(pid, fds[0]);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Kills `child` at 25 random moments of its payouts (a first run to the end measures how long
// they take on this machine) and hands each store left behind to `check`, as ("levels", "cash").
// Returns how many kills landed between the first payout and the last.
int KillAtRandom(void (*child)(const std::filesystem::path&, int), int lastLevel,
                 const std::function<void(std::int32_t, std::int32_t)>& check) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::chrono::microseconds payouts{0};
  {
    ringside::testing::TempDir dir;
    RunChild(child, dir.path(), [&](pid_t, int fd) {
      const auto start = std::chrono::steady_clock::now();
      char c = 0;
      ASSERT_EQ(::read(fd, &c, 1), 1);
      payouts = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    });
  }
  std::uniform_int_distribution<std::int64_t> delay_us(0, payouts.count());
  int killed_midway = 0;
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ringside::testing::TempDir dir;
    RunChild(child, dir.path(), [&](pid_t pid, int) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
      ::kill(pid, SIGKILL);
    });

    engine::Log log;
    auto prefs = engine::PreferenceStore::Open(dir.path() / engine::kPreferenceFileName, log);
    const std::int32_t levels = prefs->GetInt("levels"), cash = prefs->GetInt("cash");
    check(levels, cash);
    killed_midway += levels > 0 && levels < lastLevel;
  }
  return killed_midway;
}

// Killed at a random moment of its after-battle screens, the game leaves "levels" and "cash"
// together: every level won so far paid for, none paid without its level.
TEST(PayoutCrash, AKillLeavesLevelsAndCashTogether) {
  const int midway = KillAtRandom(&WinEveryLevel, 20, [](std::int32_t levels, std::int32_t cash) {
    EXPECT_EQ(cash, 50 * levels * (levels + 1)) << "levels " << levels;
  });
  EXPECT_GT(midway, 0) << "no kill landed among the payouts";
}

// A doubling paid after the player has left its screen is one write too: after a kill every
// earlier level is paid twice over, the last one won once or twice, none three times.
TEST(PayoutCrash, AKillLeavesEveryLateDoublingPaidOnceOrNotYet) {
  const int midway = KillAtRandom(&WinAndDoubleEveryLevel, 5, [](std::int32_t levels, std::int32_t cash) {
    const std::int32_t allDoubled = 100 * levels * (levels + 1);
    if (cash != allDoubled) {
      EXPECT_EQ(cash, allDoubled - 100 * levels) << "levels " << levels;
    }
  });
  EXPECT_GT(midway, 0) << "no kill landed among the payouts";
}

}  // namespace
