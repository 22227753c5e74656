// A whole 20-level campaign played by the autopilot from a fresh folder (menus, tutorial, every
// battle fought through the touch controller, the ad placements on the simulated network, the
// after-battle prompts) against the same number of frames of the game scene left idle on its
// first screen, both booted the same way. What the campaign adds is the play itself: the
// fights, the screens' work, the autopilot's looks and the observer's checks. Target: at most 3x
// of the wall-clock time (`ratio`). `cpu_ratio` is the same on this thread's processor time: it
// leaves out what the campaign waits for the disk (each preference write is synced), which on a
// loaded disk is a good part of the wall-clock figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>

#include "app/common/scratch_dir.h"
#include "app/run/game_run.h"
#include "platform/engine/preference_store.h"
#include "shipped_settings.h"

namespace {

using namespace ringside;

double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_CampaignVsIdleFrames(benchmark::State& state) {
  const scenes::GameSettings& settings = bench::ShippedSettings();
  using Clock = std::chrono::steady_clock;
  double campaign_s = 0, idle_s = 0, campaign_cpu_s = 0, idle_cpu_s = 0;
  std::int64_t frames = 0, levels = 0;
  auto options = [](const app::ScratchDir& dir, double seconds, int levels) {
    std::filesystem::create_directories(dir.path() / "data");
    std::filesystem::create_directories(dir.path() / "device");
    app::GameRunOptions o;
    o.seed = 1;
    o.data_dir = dir.path() / "data";
    o.device_dir = dir.path() / "device";
    o.seconds = seconds;
    o.levels = levels;
    o.adLines = false;
    return o;
  };
  for (auto _ : state) {
    state.PauseTiming();
    app::ScratchDir played("ringside-bench"), idle("ringside-bench");
    state.ResumeTiming();
    const auto t0 = Clock::now();
    const double c0 = ThreadCpuSeconds();
    std::int64_t n = 0;
    {
      app::GameRun run(settings, options(played, 3000, 20));
      run.Boot();
      while (run.Step()) ++n;
      levels = run.runtime().prefs().GetInt("levels", 0);
    }
    const auto t1 = Clock::now();
    const double c1 = ThreadCpuSeconds();
    {
      // The same boot, then the same frames with nobody playing: no player ticks, no fights.
      app::GameRun run(settings, options(idle, 3000, 0));
      run.Boot();
      run.player().set_fighting(false);
      engine::Runtime& rt = run.runtime();
      for (std::int64_t i = 0; i < n; ++i) rt.Step();
    }
    const auto t2 = Clock::now();
    const double c2 = ThreadCpuSeconds();
    campaign_cpu_s += c1 - c0;
    idle_cpu_s += c2 - c1;
    campaign_s += std::chrono::duration<double>(t1 - t0).count();
    idle_s += std::chrono::duration<double>(t2 - t1).count();
    frames = n;
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["levels"] = static_cast<double>(levels);
  state.counters["campaign_s"] = campaign_s / static_cast<double>(state.iterations());
  state.counters["idle_s"] = idle_s / static_cast<double>(state.iterations());
  const double ratio = idle_s > 0 ? campaign_s / idle_s : 0;
  state.counters["ratio"] = ratio;
  state.counters["cpu_ratio"] = idle_cpu_s > 0 ? campaign_cpu_s / idle_cpu_s : 0;
  state.counters["limit"] = 3.0;
  state.counters["within"] = ratio > 0 && ratio <= 3.0 && levels == 20 ? 1 : 0;
}
BENCHMARK(BM_CampaignVsIdleFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
