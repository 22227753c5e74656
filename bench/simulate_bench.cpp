// `ringside simulate` on J jobs against the same sessions on one job, measured in the same run:
// the speed-up is baseline / subject (one job's time over J jobs' time); the target is at least
// 0.6 x J on a machine with at least J cores. The counters also give the core count, so a figure
// from a smaller machine reads as what it is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "app/run/simulate.h"
#include "shipped_settings.h"

namespace {

using namespace ringside;

void BM_SimulateJobsVsOneJob(benchmark::State& state) {
  const scenes::GameSettings& settings = bench::ShippedSettings();
  const int jobs = static_cast<int>(state.range(0));
  app::SimulateOptions o;
  // Every job gets the same share whatever J is; enough of them that one long lifetime does not
  // decide a job's time (lifetimes differ up to fivefold), as in a simulation of thousands.
  o.sessions = 32 * jobs;
  o.seed = 1;
  o.chaos = true;
  using Clock = std::chrono::steady_clock;
  double one = 0, many = 0;
  for (auto _ : state) {
    o.jobs = jobs;
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(app::Simulate(settings, o).sessions);
    const auto t1 = Clock::now();
    o.jobs = 1;
    benchmark::DoNotOptimize(app::Simulate(settings, o).sessions);
    const auto t2 = Clock::now();
    many += std::chrono::duration<double>(t1 - t0).count();
    one += std::chrono::duration<double>(t2 - t1).count();
  }
  const double speedup = many > 0 ? one / many : 0;
  state.counters["jobs"] = jobs;
  state.counters["cores"] = std::thread::hardware_concurrency();
  state.counters["speedup"] = speedup;
  state.counters["one_job_s"] = one;
  state.counters["jobs_s"] = many;
  state.counters["ratio"] = speedup / jobs;  // efficiency: speed-up per job
  state.counters["limit"] = 0.6;
  state.counters["within"] = speedup >= 0.6 * jobs ? 1 : 0;
}
BENCHMARK(BM_SimulateJobsVsOneJob)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
