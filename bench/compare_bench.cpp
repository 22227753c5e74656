// `ringside simulate compare` of N sessions against two `simulate` runs of the same N sessions,
// measured in the same run on one job: what the pairing, its sums and each side's rows cost on
// top of playing the sessions. Target: at most 1.10.
#include <benchmark/benchmark.h>

#include "app/run/compare.h"
#include "app/run/simulate.h"
#include "ratio.h"
#include "shipped_settings.h"

namespace {

using namespace ringside;

void BM_CompareVsTwoSimulates(benchmark::State& state) {
  const scenes::GameSettings& settings = bench::ShippedSettings();
  app::SimulateOptions o;
  o.sessions = 12;
  o.seed = 5;
  o.chaos = true;
  o.jobs = 1;
  app::CompareOptions c;
  c.run = o;
  bench::MeasureRatio(
      state,
      [&] {
        benchmark::DoNotOptimize(app::Compare({&settings, &settings}, c).totals[1].sessions);
      },
      [&] {
        benchmark::DoNotOptimize(app::Simulate(settings, o).sessions);
        benchmark::DoNotOptimize(app::Simulate(settings, o).sessions);
      },
      1.10, 1);
}
BENCHMARK(BM_CompareVsTwoSimulates)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
