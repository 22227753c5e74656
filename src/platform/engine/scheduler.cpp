/*
 * Keeps timed calls in one heap per time stream and fires those that are due. A heap key holds
 * only the order and a slot index, while the callback and owner sit in the reusable slot. A slot
 * is freed only when its key leaves the heap, so a cancelled call's key never reaches a newer
 * call.
 */
#include "platform/engine/scheduler.h"

#include <algorithm>

namespace ringside::engine {

namespace {
// The slot is stored plus one so that no id is 0: slot 2 at generation 5 gives 0x500000003.
constexpr std::uint64_t MakeId(std::uint32_t slot, std::uint32_t generation) {
  return (static_cast<std::uint64_t>(generation) << 32) | (static_cast<std::uint64_t>(slot) + 1);
}
}  // namespace

std::uint32_t Scheduler::AllocSlot() {
  if (!free_.empty()) {
    std::uint32_t s = free_.back();
    free_.pop_back();
    return s;
  }
  slots_.emplace_back();
  return static_cast<std::uint32_t>(slots_.size() - 1);
}

void Scheduler::FreeSlot(std::uint32_t slot) {
  Slot& s = slots_[slot];
  // Cancel has already taken a disarmed item off the count.
  if (s.armed) --live_;
  s.fn = nullptr;
  s.owner.reset();
  s.armed = false;
  ++s.generation;
  free_.push_back(slot);
}

Scheduler::Id Scheduler::Schedule(TimeKind kind, std::int64_t due_ns, std::function<void()> fn,
                                  std::shared_ptr<Object*> owner) {
  const std::uint32_t slot = AllocSlot();
  Slot& s = slots_[slot];
  s.fn = std::move(fn);
  s.owner = std::move(owner);
  s.armed = true;
  ++live_;
  Key key{due_ns, next_seq_++, slot};
  // Held back until the pass ends, or a call that reschedules itself for a time already passed
  // would keep RunDueItems looping.
  if (running_) {
    incoming_.emplace_back(kind, key);
  } else {
    Push(kind, key);
  }
  return MakeId(slot, s.generation);
}

void Scheduler::Push(TimeKind kind, Key key) {
  auto& heap = heaps_[static_cast<int>(kind)];
  heap.push_back(key);
  std::push_heap(heap.begin(), heap.end(), Later);
  NoteEarliest(static_cast<int>(kind));
}

void Scheduler::Cancel(Id id) {
  if (!IsPending(id)) return;
  // The key stays in its heap and is dropped when it surfaces; the slot is disarmed now.
  Slot& s = slots_[static_cast<std::uint32_t>(id & 0xffffffffu) - 1];
  s.armed = false;
  s.fn = nullptr;
  s.owner.reset();
  --live_;
}

bool Scheduler::IsPending(Id id) const {
  const std::uint64_t low = id & 0xffffffffu;
  if (low == 0 || low > slots_.size()) return false;
  const Slot& s = slots_[low - 1];
  return s.armed && s.generation == static_cast<std::uint32_t>(id >> 32);
}

void Scheduler::RunDueItems(const std::array<std::int64_t, kTimeKinds>& now) {
  running_ = true;
  for (;;) {
    int pick = -1;
    for (int k = 0; k < kTimeKinds; ++k) {
      const auto& heap = heaps_[k];
      if (heap.empty() || heap.front().due > now[k]) continue;
      // Only due heap tops compete: sequence 4 due at 20 fires before sequence 7 due at 10 from
      // another stream.
      if (pick < 0 || heap.front().seq < heaps_[pick].front().seq) pick = k;
    }
    if (pick < 0) break;
    auto& heap = heaps_[pick];
    std::pop_heap(heap.begin(), heap.end(), Later);
    const Key key = heap.back();
    heap.pop_back();
    NoteEarliest(pick);
    Slot& slot = slots_[key.slot];
    const bool fire = slot.armed && (!slot.owner || *slot.owner);
    // Moved out and the slot freed before the call, because the callback may schedule and grow
    // slots_, which would invalidate the reference.
    std::function<void()> fn = std::move(slot.fn);
    FreeSlot(key.slot);
    if (!fire || !fn) continue;
    if (!on_error_) {
      fn();
      continue;
    }
    try {
      fn();
    } catch (...) {
      on_error_(std::current_exception());
    }
  }
  running_ = false;
  for (auto& [kind, key] : incoming_) Push(kind, key);
  incoming_.clear();
}

}  // namespace ringside::engine
