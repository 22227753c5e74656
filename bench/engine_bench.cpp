// Costs of the engine's frame loop and of its timed calls, as ratios against baselines measured
// in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "platform/engine/runtime.h"
#include "platform/engine/scheduler.h"
#include "ratio.h"

namespace {
// Every allocation of the benchmark program is counted, so a benchmark can report how many
// its subject makes per call: per thread, so that the benchmarks that play on several threads
// do not all bump one shared counter (which made them measure that counter).
thread_local std::int64_t g_allocations = 0;
}  // namespace

// Out of line: inlined, the compiler pairs malloc with the sized delete's free and warns.
__attribute__((noinline)) void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
    s.RunDue(now, 0, 0);
  }
};

// Cost per scheduled-and-fired call with 100,000 pending against 1,000 pending. Target: 2x.
void BM_TimedCallsAt100kVs1kPending(benchmark::State& state) {
  SteadyScheduler big(100000), small(1000);
  ringside::bench::MeasureRatio(
      state, [&] { big.Op(); }, [&] { small.Op(); }, 2.0, 1000);
  benchmark::DoNotOptimize(big.fired + small.fired);
}
BENCHMARK(BM_TimedCallsAt100kVs1kPending);

struct Idle : Component {};

// A component's timed call due at once, fired by the next frame, against the scheduler doing
// the same with the same callable. Target: at most 3x, and no allocation per call (the
// callable fits std::function's inline storage, so only a wrapper could allocate).
void BM_ComponentInvokeVsScheduler(benchmark::State& state) {
  long fired = 0;
  Runtime rt;
  rt.log().SetCapture(false);
  Component* owner = rt.CreateObject("o")->AddComponent<Idle>();
  rt.Step();
  Scheduler bare;
  std::int64_t now = 0;
  auto subject = [&] {
    owner->Invoke([&fired] { ++fired; }, 0);
    rt.Step();
  };
  for (int i = 0; i < 1000; ++i) subject();  // slots and heaps at their steady size
  const std::int64_t before = g_allocations;
  constexpr int kCounted = 10000;
  for (int i = 0; i < kCounted; ++i) subject();
  const double per_call = static_cast<double>(g_allocations - before) / kCounted;
  ringside::bench::MeasureRatio(
      state, subject,
      [&] {
        bare.Schedule(TimeKind::Scaled, now, [&fired] { ++fired; });
        bare.RunDue(++now, 0, 0);
      },
      3.0, 1000);
  state.counters["allocations_per_call"] = per_call;
  benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_ComponentInvokeVsScheduler);

}  // namespace
