#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "battle/default_versus_mode_after_battle_screen.h"
#include "campaign/level_selection.h"
#include "platform/engine/preference_store.h"
#include "platform/fighting/framework.h"
#include "scenes/battle_screens.h"
#include "scenes/fighting_scene.h"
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

// Killed at a random moment of its after-battle screens, the game leaves "levels" and "cash"
// together: every level won so far paid for, none paid without its level.
TEST(PayoutCrash, AKillLeavesLevelsAndCashTogether) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // First a run to the end, to learn how long the payouts take on this machine.
  auto run = [](const std::filesystem::path& dir, std::function<void(pid_t, int)> whileRunning) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      WinEveryLevel(dir, fds[1]);
    }
    ::close(fds[1]);
    char c = 0;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);  // the scene is up
    whileRunning(pid, fds[0]);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
  };
  std::chrono::microseconds payouts{0};
  {
    ringside::testing::TempDir dir;
    run(dir.path(), [&](pid_t, int fd) {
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
    run(dir.path(), [&](pid_t pid, int) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
      ::kill(pid, SIGKILL);
    });

    engine::Log log;
    auto prefs = engine::PreferenceStore::Open(dir.path() / engine::kPreferenceFileName, log);
    const std::int32_t levels = prefs->GetInt("levels"), cash = prefs->GetInt("cash");
    EXPECT_EQ(cash, 50 * levels * (levels + 1)) << "levels " << levels;
    killed_midway += levels > 0 && levels < 20;
  }
  EXPECT_GT(killed_midway, 0) << "no kill landed among the payouts";
}

}  // namespace
