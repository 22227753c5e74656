// Sessions played by the autopilot: the same seed gives the same totals on any number of jobs,
// shards merge into exactly the whole run, and the invariant checks catch a stuck flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ads/mediation/ads_manager_general.h"
#include "app/game_run.h"
#include "app/simulate.h"
#include "scenes/fighting_settings.h"
#include "scenes/game_settings.h"
#include "support/test_runtime.h"

namespace {

using namespace ringside;

const scenes::GameSettings& Settings() {
  static const scenes::GameSettings s = scenes::GameSettings::Load(RINGSIDE_SOURCE_DIR "/config/ringside.toml");
  return s;
}

TEST(Simulate, SameSeedSameTotalsWhateverTheJobsAndShardsMergeExactly) {
  app::SimulateOptions o;
  o.sessions = 6;
  o.seed = 11;
  o.chaos = true;
  const app::Totals one = app::Simulate(Settings(), o);
  o.jobs = 3;
  const app::Totals three = app::Simulate(Settings(), o);
  EXPECT_EQ(one, three);
  EXPECT_EQ(one.sessions, 6);
  EXPECT_GT(one.placements.at("Interstitial inter-1").shows, 0) << "the sessions did play ads";

  app::Totals merged;
  for (int shard : {2, 1}) {  // in any order
    app::SimulateOptions s = o;
    s.shardIndex = shard;
    s.shardCount = 2;
    // Through the JSON, as `merge` reads the files.
    merged.Merge(app::Totals::FromJson(app::SimulationJson(s, app::Simulate(Settings(), s))["totals"]));
  }
  EXPECT_EQ(merged.ToJson(), one.ToJson());
  o.seed = 12;
  EXPECT_NE(app::Simulate(Settings(), o).ToJson(), one.ToJson());
}

TEST(Simulate, MergeRefusesShardsThatDoNotBelongTogether) {
  ringside::testing::TempDir dir;
  auto write = [&](const char* name, int index, int count, std::uint64_t seed) {
    app::SimulateOptions s;
    s.sessions = 2;
    s.seed = seed;
    s.shardIndex = index;
    s.shardCount = count;
    const std::string path = (dir.path() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(app::SimulationJson(s, app::Totals{}).dump().c_str(), f);
    std::fclose(f);
    return path;
  };
  const std::string a = write("a.json", 1, 2, 1), b = write("b.json", 2, 2, 1), other = write("c.json", 2, 2, 9);
  std::FILE* sink = std::tmpfile();
  EXPECT_EQ(app::RunMerge({a, b}, {}, sink, sink), 0);
  EXPECT_EQ(app::RunMerge({a}, {}, sink, sink), 2) << "a shard missing";
  EXPECT_EQ(app::RunMerge({a, a}, {}, sink, sink), 2) << "a shard twice";
  EXPECT_EQ(app::RunMerge({a, other}, {}, sink, sink), 2) << "another run";
  EXPECT_EQ(app::RunMerge({a, (dir.path() / "missing.json").string()}, {}, sink, sink), 2);
  std::fclose(sink);
}

// A flow left hanging is reported once it has lasted long enough.
TEST(PlayObserver, ReportsAStuckFlow) {
  const struct {
    const char* name;
    void (*hang)(engine::Runtime&);
    const char* report;
  } cases[] = {
      {"overlay", [](engine::Runtime&) {
         mediation::AdsManagerGeneral::Instance()->gameObject()->FindChild("LoadingAdBG")->SetActive(true);
       },
       "stuck flow: the loading overlay stayed up for 30 s"},
      {"frozen", [](engine::Runtime& rt) { rt.set_timeScale(0); }, "stuck flow: time scale 0 with no ad on screen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ringside::testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "device");
    app::GameRunOptions o;
    o.dataDir = dir.path();
    o.deviceDir = dir.path() / "device";
    o.profile = app::FindProfile("skipper");
    o.seconds = 1e6;
    app::GameRun run(Settings(), o);
    run.Boot();
    c.hang(run.runtime());
    // Nobody plays: the player's presses would close what hangs.
    auto idle = [&](int frames) {
      for (int i = 0; i < frames; ++i) {
        run.runtime().Step();
        run.observer().Tick();
      }
    };
    idle(60 * 29);
    EXPECT_TRUE(run.observer().stats().violations.empty());
    idle(60 * 2);
    const auto& v = run.observer().stats().violations;
    EXPECT_TRUE(std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(c.report, 0) == 0; }))
        << ::testing::PrintToString(v);
  }
}

// A full-screen ad covers the game: the autopilot, like a player, cannot press the screens
// beneath it. Session 370 of seed 0 under chaos pressed on through the first launch's menus
// while the versus screen's interstitial was up, walked the tutorial past its highlights and
// left its blocking panel over the stage selection.
TEST(GameRun, TheAutopilotDoesNotPressUnderAFullScreenAd) {
  ringside::testing::TempDir dir;
  static const scenes::GameSettings shipped = [] {
    scenes::GameSettings g = Settings();
    g.fighting = scenes::FightingSettings::Load(RINGSIDE_SOURCE_DIR "/config/fighting.toml");
    return g;
  }();
  const app::SessionStats s =
      app::PlayLifetime(shipped, {.index = 370, .seed = 0, .profile = "mix", .chaos = true, .folder = dir.path() / "s"});
  EXPECT_TRUE(s.violations.empty()) << ::testing::PrintToString(s.violations);
}

}  // namespace
