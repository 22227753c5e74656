#include "platform/engine/component.h"

#include <cstddef>
#include <memory_resource>
#include <mutex>
#include <new>

#include "platform/engine/game_object.h"
#include "platform/engine/runtime.h"
#include "platform/engine/sanitizer.h"

namespace ringside::engine {

namespace {
// One pool per thread that makes components (not used under AddressSanitizer). A pool shared by
// all threads had every job of `simulate` take the same lock word on each allocation. A block
// remembers its pool, so one freed on another thread goes back where it came from (that is
// what the pool's own lock is for), and a pool outlives its thread until its last block is back.
// Pools only hand out memory and hold no game state.
struct ThreadPool {
  std::mutex mutex;
  std::pmr::unsynchronized_pool_resource pool;
  std::size_t live = 0;
  bool orphaned = false;  // its thread has ended
};
struct alignas(std::max_align_t) BlockHeader {
  ThreadPool* pool;
};
struct PoolOwner {
  ThreadPool* pool = new ThreadPool;
  ~PoolOwner() {
    bool last;
    {
      std::lock_guard<std::mutex> lock(pool->mutex);
      pool->orphaned = true;
      last = pool->live == 0;
    }
    if (last) delete pool;
  }
};
[[maybe_unused]] ThreadPool& ThisThreadsPool() {
  thread_local PoolOwner owner;
  return *owner.pool;
}
}  // namespace

// Under AddressSanitizer components come from the ordinary heap. The pool hands a freed block
// to the next component of the same size at once, so a write through a stale pointer would land
// in a live component; poisoning freed blocks would not help either, as they are reused before
// the stale write comes. The sanitizer's own allocator keeps freed memory in quarantine and
// reports such a write as a use after free.
void* Component::operator new(std::size_t size) {
  if constexpr (kAddressSanitizer) {
    return ::operator new(size);
  } else {
    ThreadPool& tp = ThisThreadsPool();
    std::lock_guard<std::mutex> lock(tp.mutex);
    auto* header = static_cast<BlockHeader*>(tp.pool.allocate(sizeof(BlockHeader) + size, alignof(std::max_align_t)));
    ++tp.live;
    header->pool = &tp;
    return header + 1;
  }
}

void Component::operator delete(void* p, std::size_t size) noexcept {
  if constexpr (kAddressSanitizer) {
    ::operator delete(p);
  } else {
    BlockHeader* header = static_cast<BlockHeader*>(p) - 1;
    ThreadPool* tp = header->pool;
    bool last;
    {
      std::lock_guard<std::mutex> lock(tp->mutex);
      tp->pool.deallocate(header, sizeof(BlockHeader) + size, alignof(std::max_align_t));
      last = --tp->live == 0 && tp->orphaned;
    }
    if (last) delete tp;
  }
}

Runtime& Component::runtime() const { return owner_->runtime(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!owner_ || destroying_) return;
  if (enabled) {
    if (owner_->activeInHierarchy()) runtime().RunAwakeAndEnable(this);
  } else {
    runtime().RunDisable(this);
  }
}

RoutineHandle Component::StartCoroutine(Routine routine) { return runtime().StartRoutine(this, std::move(routine)); }

void Component::StopCoroutine(RoutineHandle handle) { runtime().StopRoutine(handle); }

void Component::StopAllCoroutines() { runtime().StopRoutines(this); }

Scheduler::Id Component::Invoke(std::function<void()> fn, float seconds) {
  return runtime().Invoke(this, TimeKind::Scaled, seconds, std::move(fn));
}

// The defaults do nothing; running one tells the runtime it need not call it again.
void Component::Update() { runtime().Skip(this, Runtime::kUpdate); }
void Component::LateUpdate() { runtime().Skip(this, Runtime::kLate); }
void Component::FixedUpdate() { runtime().Skip(this, Runtime::kFixed); }

void Component::set_updating(bool updating) { runtime().SetResting(this, Runtime::kUpdate, !updating); }
bool Component::updating() const {
  const Runtime::Behaviour* b = runtime().SlotOf(this);
  return !b || !b->resting[Runtime::kUpdate];
}

void Component::CancelInvoke(Scheduler::Id id) { runtime().Cancel(id); }

}  // namespace ringside::engine
