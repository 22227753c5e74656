#pragma once
// Timed calls of the engine, on three time streams: scaled game time, real time, and platform
// time (real time too, but for the platform's own work, which goes on while the game is paused).
//
//   Scheduler s;
//   auto id = s.Schedule(TimeKind::Scaled, now + 2'000'000'000, [] { ... }, owner->handle());
//   s.Cancel(id);
//   s.RunDue(scaled_now, real_now, real_now);   // once per frame, at the engine's timer point
//
// Ordering rules:
//  - an item is due when its due time is at or before the current time of its stream;
//  - due items fire in (due time, sequence number) order within a stream; between streams the
//    item scheduled first (lower sequence number) fires first;
//  - an item scheduled while RunDue is running fires no earlier than the next RunDue, even when
//    its due time has already passed;
//  - an item whose owner has been destroyed, or that was cancelled, never fires;
//  - an exception escaping an item goes to the error handler, and the next item fires; without
//    a handler it propagates out of RunDue.
// Pending items cost O(log n) to schedule and fire; nothing scans the whole set per frame.
#include <array>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/object.h"

namespace ringside::engine {

enum class TimeKind { Scaled, Real, Platform };
inline constexpr int kTimeKinds = 3;

class Scheduler {
 public:
  using Id = std::uint64_t;  // 0 is never a valid id

  Id Schedule(TimeKind kind, std::int64_t due_ns, std::function<void()> fn, std::shared_ptr<Object*> owner = nullptr);
  // Cancelling an id that fired, was cancelled or never existed does nothing.
  void Cancel(Id id);
  bool IsPending(Id id) const;
  // The current time of each stream; a stream held at INT64_MIN fires nothing.
  // Called every frame: a frame with nothing due costs three compares.
  void RunDue(std::int64_t scaled_ns, std::int64_t real_ns, std::int64_t platform_ns) {
    if (earliest_[0] <= scaled_ns || earliest_[1] <= real_ns || earliest_[2] <= platform_ns)
      RunDueItems({scaled_ns, real_ns, platform_ns});
  }
  std::size_t pending() const { return live_; }
  void set_error_handler(std::function<void(std::exception_ptr)> handler) { on_error_ = std::move(handler); }

 private:
  struct Key {
    std::int64_t due;
    std::uint64_t seq;
    std::uint32_t slot;
  };
  struct Slot {
    std::function<void()> fn;
    std::shared_ptr<Object*> owner;
    std::uint32_t generation = 0;
    bool armed = false;
  };
  static bool Later(const Key& a, const Key& b) { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }
  void RunDueItems(const std::array<std::int64_t, kTimeKinds>& now_ns);
  void Push(TimeKind kind, Key key);
  // Refreshes earliest_[k] from the top of heaps_[k].
  void NoteEarliest(int k) { earliest_[k] = heaps_[k].empty() ? kNever : heaps_[k].front().due; }
  static constexpr std::int64_t kNever = INT64_MAX;
  std::uint32_t AllocSlot();
  void FreeSlot(std::uint32_t slot);

  std::vector<Key> heaps_[kTimeKinds];
  // Due time of the top of each heap (kNever when empty); no current time reaches kNever.
  std::int64_t earliest_[kTimeKinds] = {kNever, kNever, kNever};
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::vector<std::pair<TimeKind, Key>> incoming_;
  std::function<void(std::exception_ptr)> on_error_;
  std::uint64_t next_seq_ = 1;
  std::size_t live_ = 0;
  bool running_ = false;
};

}  // namespace ringside::engine
