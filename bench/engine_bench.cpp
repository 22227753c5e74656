// Costs of the engine's frame loop and of its timed calls, as ratios against baselines measured
// in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ratio.h"
#include "platform/engine/runtime.h"
#include "platform/engine/scheduler.h"

namespace {

using namespace ringside::engine;

struct Counter : Component {
  long* ticks;
  explicit Counter(long* t) : ticks(t) {}
  void Update() override { ++*ticks; }
};

}  // namespace

// The baseline's classes have external linkage and a second implementation, so the compiler
// cannot turn the virtual call into a direct one (the engine's call cannot be either).
struct PlainBase {
  virtual ~PlainBase() = default;
  virtual void Update() = 0;
};
struct PlainCounter : PlainBase {
  long* ticks;
  explicit PlainCounter(long* t) : ticks(t) {}
  void Update() override { ++*ticks; }
};
struct PlainOther : PlainBase {
  void Update() override {}
};
PlainBase* MakePlainOther() { return new PlainOther; }

namespace {

// One frame of a scene with 10,000 active updating components against a plain loop of virtual
// calls over as many objects. Target: at most 3x.
void BM_FrameOf10kComponents(benchmark::State& state) {
  constexpr int kCount = 10000;
  long ticks = 0;
  Runtime rt;
  rt.log().SetCapture(false);
  for (int i = 0; i < kCount; ++i) rt.CreateObject("o")->AddComponent<Counter>(&ticks);
  rt.Step();  // everything started
  std::vector<std::unique_ptr<PlainBase>> plain;
  for (int i = 0; i < kCount; ++i) plain.push_back(std::make_unique<PlainCounter>(&ticks));
  ringside::bench::MeasureRatio(
      state, [&] { rt.Step(); },
      [&] {
        for (auto& p : plain) p->Update();
        benchmark::ClobberMemory();
      },
      3.0, 10);
  benchmark::DoNotOptimize(ticks);
}
BENCHMARK(BM_FrameOf10kComponents);

// A scheduler holding `pending` calls in steady state: each operation schedules one call and
// moves time on by one tick, which fires exactly one.
struct SteadyScheduler {
  Scheduler s;
  std::int64_t now = 0;
  std::int64_t pending;
  long fired = 0;
  explicit SteadyScheduler(std::int64_t n) : pending(n) {
    for (std::int64_t i = 1; i <= n; ++i) s.Schedule(TimeKind::Scaled, i, [this] { ++fired; });
  }
  void Op() {
    s.Schedule(TimeKind::Scaled, now + pending + 1, [this] { ++fired; });
    ++now;
    s.RunDue({now, 0, 0});
  }
};

// Cost per scheduled-and-fired call with 100,000 pending against 1,000 pending. Target: 2x.
void BM_TimedCallsAt100kVs1kPending(benchmark::State& state) {
  SteadyScheduler big(100000), small(1000);
  ringside::bench::MeasureRatio(state, [&] { big.Op(); }, [&] { small.Op(); }, 2.0, 1000);
  benchmark::DoNotOptimize(big.fired + small.fired);
}
BENCHMARK(BM_TimedCallsAt100kVs1kPending);

}  // namespace
