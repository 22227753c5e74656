#pragma once
// Measures a subject against a baseline in the same run and reports the ratio.
//
//   static void BM_Read(benchmark::State& s) {
//     MeasureRatio(s, [&] { store.GetInt("cash", 0); }, [&] { map.find("cash"); }, 3.0);
//   }
//
// Each benchmark iteration times one batch of the subject and one batch of the baseline,
// alternating, so drift of the machine hits both alike. Counters: subject_ns and baseline_ns
// per call, ratio = subject / baseline, limit = the target, within = 1 when ratio <= limit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace ringside::bench {

template <class Subject, class Baseline>
void MeasureRatio(benchmark::State& state, Subject&& subject, Baseline&& baseline, double limit,
                  std::int64_t batch = 1000) {
  using Clock = std::chrono::steady_clock;
  double subject_ns = 0, baseline_ns = 0;
  std::int64_t calls = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (std::int64_t i = 0; i < batch; ++i) subject();
    auto t1 = Clock::now();
    for (std::int64_t i = 0; i < batch; ++i) baseline();
    auto t2 = Clock::now();
    subject_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    baseline_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += batch;
  }
  if (calls == 0) return;
  const double s = subject_ns / static_cast<double>(calls);
  const double b = baseline_ns / static_cast<double>(calls);
  state.counters["subject_ns"] = s;
  state.counters["baseline_ns"] = b;
  state.counters["ratio"] = b > 0 ? s / b : 0;
  state.counters["limit"] = limit;
  state.counters["within"] = (b > 0 && s / b <= limit) ? 1 : 0;
}

}  // namespace ringside::bench
