#include "platform/engine/component.h"

#include <cstddef>
#include <memory_resource>
#include <new>

#include "platform/engine/game_object.h"
#include "platform/engine/runtime.h"
#include "platform/engine/sanitizer.h"

namespace ringside::engine {

namespace {
[[maybe_unused]] std::pmr::memory_resource& ComponentPool() {  // not called under AddressSanitizer
  // Shared by all runtimes (and threads); it only hands out memory and holds no game state.
  static std::pmr::synchronized_pool_resource pool;
  return pool;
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
    return ComponentPool().allocate(size, alignof(std::max_align_t));
  }
}

void Component::operator delete(void* p, std::size_t size) noexcept {
  if constexpr (kAddressSanitizer) {
    ::operator delete(p);
  } else {
    ComponentPool().deallocate(p, size, alignof(std::max_align_t));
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

void Component::CancelInvoke(Scheduler::Id id) { runtime().Cancel(id); }

}  // namespace ringside::engine
