#pragma once
// Plays `count` sessions (0 to count - 1: the caller maps them to session indexes) on several
// threads and hands their results over one at a time, in that order, on the calling thread: what is added up or written
// comes out the same whatever the number of threads. At most `window` results wait for a slower predecessor, so memory
// does not grow with the number of sessions.
//
//   PlayInOrder<SessionStats>(count, jobs,
//       [&](std::uint64_t k) { return PlayLifetime(settings, {.index = first + k * step, ...}); },  // any thread
//       [&](SessionStats&& s) { totals.Add(s); },                                    // caller's, in order
//       [&](std::int64_t done, std::int64_t total) { bar.Show(done, total); });     // caller's
//
// `play` must not throw (a lifetime reports its exception as a violation); an exception from
// `take` stops the pool (the threads finish the sessions they hold) and is rethrown.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ringside::app {

template <class Result>
void PlayInOrder(std::uint64_t count, int jobs, const std::function<Result(std::uint64_t)>& play,
                 const std::function<void(Result&&)>& take,
                 const std::function<void(std::int64_t, std::int64_t)>& progress = {}) {
  const std::uint64_t n = count;
  jobs = static_cast<int>(std::clamp<std::uint64_t>(n, 1, static_cast<std::uint64_t>(std::max(jobs, 1))));
  const std::uint64_t window = 4 * static_cast<std::uint64_t>(jobs);
  std::mutex m;
  std::condition_variable ready, room;
  std::map<std::uint64_t, Result> finished;
  std::uint64_t next = 0, taken = 0;
  bool stop = false;
  auto worker = [&] {
    for (;;) {
      std::uint64_t k;
      {
        std::unique_lock lock(m);
        room.wait(lock, [&] { return stop || next >= n || next < taken + window; });
        if (stop || next >= n) return;
        k = next++;
      }
      Result r = play(k);
      std::lock_guard lock(m);
      finished.emplace(k, std::move(r));
      ready.notify_one();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(jobs));
  for (int j = 0; j < jobs; ++j) threads.emplace_back(worker);
  std::exception_ptr failure;
  try {
    while (taken < n) {
      std::optional<Result> r;
      {
        std::unique_lock lock(m);
        if (progress) {
          // Woken by each finished session, and at least every tenth of a second for the bar.
          ready.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished.contains(taken); });
        } else {
          ready.wait(lock, [&] { return finished.contains(taken); });
        }
        auto it = finished.find(taken);
        if (it != finished.end()) {
          r.emplace(std::move(it->second));
          finished.erase(it);
        }
      }
      if (r) {
        take(std::move(*r));
        std::lock_guard lock(m);
        ++taken;
        room.notify_all();
      }
      if (progress) progress(static_cast<std::int64_t>(taken), static_cast<std::int64_t>(n));
    }
  } catch (...) {
    failure = std::current_exception();
    std::lock_guard lock(m);
    stop = true;
    room.notify_all();
  }
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ringside::app
