// An idle frame of the game scene, booted as the program boots it (splash, loading, game, on the
// default settings and the simulated ad network), against a bare loop doing the same clock
// arithmetic and the same empty checks. Target: at most 5x. The limit was 3 for a scene with
// nothing in it; the game scene does real work every frame even when nobody plays (the framework
// host's fixed step and fade, the screens' navigation), so it gets 5.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/engine/runtime.h"
#include "platform/maxsdk/simulated_sdk.h"
#include "ratio.h"
#include "scenes/game_scenes.h"
#include "scenes/game_settings.h"

// The clock of one frame and the checks an idle frame cannot skip: the posted-task flag, the
// start list, three phase counts, the routine queues, the timer heaps, scene loading, the
// destroy list and the pending scene switch. External linkage and no inlining, as a call into
// the engine is neither.
struct BareFrame {
  std::int64_t frame_ns = 16'666'667, fixed_step_ns = 20'000'000;
  std::int64_t real_ns = 0, scaled_ns = 0, delta_ns = 0, fixed_accum_ns = 0, frames = 0;
  float time_scale = 1;
  bool paused = false, posted = false;
  int pending_scene = -1;
  std::size_t wanting[3] = {0, 0, 0};
  std::vector<int> to_start, next_frame, end_of_frame, destroy, loads, heaps[3];
  void Step();
};

__attribute__((noinline)) void BareFrame::Step() {
  ++frames;
  real_ns += frame_ns;
  if (paused) return;
  delta_ns = time_scale == 1 ? frame_ns : std::llround(static_cast<double>(frame_ns) * time_scale);
  scaled_ns += delta_ns;
  if (posted) throw std::logic_error("never");
  if (!to_start.empty()) throw std::logic_error("never");
  fixed_accum_ns += delta_ns;
  while (fixed_accum_ns >= fixed_step_ns) {
    fixed_accum_ns -= fixed_step_ns;
    if (wanting[0]) throw std::logic_error("never");
  }
  if (wanting[1]) throw std::logic_error("never");
  if (!next_frame.empty()) throw std::logic_error("never");
  for (auto& h : heaps)
    if (!h.empty()) throw std::logic_error("never");
  if (!loads.empty()) throw std::logic_error("never");
  if (wanting[2]) throw std::logic_error("never");
  if (!destroy.empty()) throw std::logic_error("never");
  if (!end_of_frame.empty()) throw std::logic_error("never");
  if (pending_scene >= 0) throw std::logic_error("never");
  benchmark::ClobberMemory();
}

namespace {

using namespace ringside;

void BM_IdleGameSceneFrameVsBareLoop(benchmark::State& state) {
  engine::Runtime rt;  // the store in memory: an idle frame writes nothing
  rt.log().SetCapture(false);
  scenes::GameSettings settings;
  maxsdk::SimulatedSdk::Install(rt, settings.network);
  scenes::GameScenes::Register(rt, settings);
  rt.LoadScene(scenes::GameScenes::kSplash);
  while (rt.activeSceneIndex() != scenes::GameScenes::kGame && rt.unscaledTime() < 60) rt.Step();
  if (rt.activeSceneIndex() != scenes::GameScenes::kGame) {
    state.SkipWithError("the game scene did not come up");
    return;
  }
  rt.AdvanceSeconds(10);  // start-up work of the ad stack done: from here on frames are idle
  BareFrame bare;
  ringside::bench::MeasureRatio(
      state, [&] { rt.Step(); }, [&] { bare.Step(); }, 5.0, 1000);
  state.counters["pending_timers"] = static_cast<double>(rt.pending_timers());
}
BENCHMARK(BM_IdleGameSceneFrameVsBareLoop);

}  // namespace
