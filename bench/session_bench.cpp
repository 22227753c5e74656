// Player lifetimes as `ringside simulate` plays them (a first launch and the returning runs on
// one store folder, the mixed profiles, the network's fault profile) against their battles fought
// alone: the same fighters, stages, seeds and difficulty, player 1 pressing what the autopilot
// pressed, through the framework with nothing around it (battle_replay.h). Processor time of
// this thread; the durable store's synced commits are counted apart (`commits_per_session`)
// and must not grow. Target: a session costs at most 3x its battles.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/common/scratch_dir.h"
#include "app/run/game_run.h"
#include "battle_replay.h"
#include "platform/engine/preference_store.h"
#include "shipped_settings.h"

namespace {

using namespace ringside;

// Adds the commits of its run's store to `total` when the run's runtime is torn down (the store
// outlives the objects).
class CommitCounter : public engine::Component {
 public:
  std::uint64_t* total = nullptr;

 protected:
  void OnDestroy() override { *total += runtime().prefs().commits(); }
};

void BM_SessionVsItsBattles(benchmark::State& state) {
  const scenes::GameSettings& settings = bench::ShippedSettings();
  // As simulate plays its sessions: the scene checked once for the batch.
  const bool checked = app::SceneStarts(settings);
  constexpr int kSessions = 8;
  double sessions_s = 0, battles_s = 0;
  std::int64_t battles = 0, commits = 0, sessions = 0;
  std::uint64_t next = 0;
  for (auto _ : state) {
    // Where simulate keeps its lifetimes' stores: in memory, so that a synced commit costs its
    // work and not a wait for the disk (the commits are counted apart below).
    app::ScratchDir dir("ringside-bench", app::ScratchDir::InMemory());
    std::vector<fighting::BattleRecord> records;
    std::uint64_t session_commits = 0;
    double cpu_s = 0;
    for (int i = 0; i < kSessions; ++i) {
      app::SessionSetup setup;
      setup.index = next++;
      setup.seed = 1;
      setup.profile = "mix";
      setup.chaos = true;
      setup.folder = dir.path() / ("s" + std::to_string(setup.index));
      setup.sceneChecked = checked;
      // The same session twice: once watched (its battles recorded, its commits counted), once
      // timed as simulate plays it.
      setup.prepare = [&](app::GameRun& run) {
        engine::Runtime& rt = run.runtime();
        fighting::Framework::Of(rt).RecordBattles(&records);
        engine::GameObject* counter = rt.CreateObject("BenchCommitCounter");
        rt.DontDestroyOnLoad(counter);
        counter->AddComponent<CommitCounter>()->total = &session_commits;
      };
      benchmark::DoNotOptimize(app::PlayLifetime(settings, setup));
      setup.prepare = nullptr;
      const double c0 = bench::ThreadCpuSeconds();
      benchmark::DoNotOptimize(app::PlayLifetime(settings, setup));
      cpu_s += bench::ThreadCpuSeconds() - c0;
    }
    sessions_s += cpu_s;
    const bench::ReplayCost alone = bench::ReplayBattles(*settings.fighting, records);
    battles_s += alone.cpu_s;
    battles += alone.battles;
    commits += static_cast<std::int64_t>(session_commits);
    sessions += kSessions;
  }
  state.counters["sessions"] = static_cast<double>(sessions);
  state.counters["battles_per_session"] = static_cast<double>(battles) / static_cast<double>(sessions);
  state.counters["commits_per_session"] = static_cast<double>(commits) / static_cast<double>(sessions);
  state.counters["session_cpu_ms"] = 1e3 * sessions_s / static_cast<double>(sessions);
  const double ratio = battles_s > 0 ? sessions_s / battles_s : 0;
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 3.0;
  state.counters["within"] = ratio > 0 && ratio <= 3.0 ? 1 : 0;
}
BENCHMARK(BM_SessionVsItsBattles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
