// A whole 20-level campaign played by the autopilot from a fresh folder (boot, menus, tutorial,
// every battle fought through the touch controller, the ad placements on the simulated network,
// the after-battle prompts, the observer's checks) against its battles fought alone: the same
// fighters, stages, seeds and difficulty, player 1 pressing what the autopilot pressed, through
// the framework with nothing around it (battle_replay.h). Processor time of this thread, so the
// disk's synced commits are left out of the ratio; they are counted apart (`commits`), as the
// store stays durable. Target: at most 3x.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/common/scratch_dir.h"
#include "app/run/game_run.h"
#include "battle_replay.h"
#include "platform/engine/preference_store.h"
#include "shipped_settings.h"

namespace {

using namespace ringside;

void BM_CampaignVsItsBattles(benchmark::State& state) {
  const scenes::GameSettings& settings = bench::ShippedSettings();
  double campaign_s = 0, battles_s = 0;
  std::int64_t levels = 0, battles = 0, frames = 0, commits = 0;
  for (auto _ : state) {
    app::ScratchDir dir("ringside-bench");
    std::filesystem::create_directories(dir.path() / "data");
    std::filesystem::create_directories(dir.path() / "device");
    app::GameRunOptions o;
    o.seed = 1;
    o.data_dir = dir.path() / "data";
    o.device_dir = dir.path() / "device";
    o.seconds = 3000;
    o.levels = 20;
    o.adLines = false;
    // The same campaign twice, from fresh folders: once watched (its battles recorded), once
    // timed as `ringside run` plays it.
    std::vector<fighting::BattleRecord> records;
    {
      app::GameRun run(settings, o);
      fighting::Framework::Of(run.runtime()).RecordBattles(&records);
      run.Boot();
      while (run.Step()) {
      }
    }
    std::filesystem::remove_all(dir.path() / "data");
    std::filesystem::remove_all(dir.path() / "device");
    std::filesystem::create_directories(dir.path() / "data");
    std::filesystem::create_directories(dir.path() / "device");
    const double c0 = bench::ThreadCpuSeconds();
    {
      app::GameRun run(settings, o);
      run.Boot();
      while (run.Step()) {
      }
      levels = run.runtime().prefs().GetInt("levels", 0);
      commits = static_cast<std::int64_t>(run.runtime().prefs().commits());
    }
    campaign_s += bench::ThreadCpuSeconds() - c0;
    const bench::ReplayCost alone = bench::ReplayBattles(*settings.fighting, records);
    battles_s += alone.cpu_s;
    battles = alone.battles;
    frames = alone.frames;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["levels"] = static_cast<double>(levels);
  state.counters["battles"] = static_cast<double>(battles);
  state.counters["fight_frames"] = static_cast<double>(frames);
  state.counters["commits"] = static_cast<double>(commits);
  state.counters["campaign_cpu_s"] = campaign_s / n;
  state.counters["battles_cpu_s"] = battles_s / n;
  const double ratio = battles_s > 0 ? campaign_s / battles_s : 0;
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 3.0;
  state.counters["within"] = ratio > 0 && ratio <= 3.0 && levels == 20 ? 1 : 0;
}
BENCHMARK(BM_CampaignVsItsBattles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
