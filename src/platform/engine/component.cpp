#include "platform/engine/component.h"

#include <cstddef>
#include <memory_resource>
#include <new>

#include "platform/engine/game_object.h"
#include "platform/engine/runtime.h"

namespace ringside::engine {

#if defined(__SANITIZE_ADDRESS__)
#define RINGSIDE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RINGSIDE_ASAN 1
#endif
#endif

// Under AddressSanitizer components come from the ordinary heap. The pool hands a freed block
// to the next component of the same size at once, so a write through a stale pointer would land
// in a live component; poisoning freed blocks would not help either, as they are reused before
// the stale write comes. The sanitizer's own allocator keeps freed memory in quarantine and
// reports such a write as a use after free.
#ifdef RINGSIDE_ASAN
void* Component::operator new(std::size_t size) { return ::operator new(size); }
void Component::operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
#else
namespace {
std::pmr::memory_resource& ComponentPool() {
  // Shared by all runtimes (and threads); it only hands out memory and holds no game state.
  static std::pmr::synchronized_pool_resource pool;
  return pool;
}
}  // namespace

void* Component::operator new(std::size_t size) { return ComponentPool().allocate(size, alignof(std::max_align_t)); }
void Component::operator delete(void* p, std::size_t size) noexcept {
  ComponentPool().deallocate(p, size, alignof(std::max_align_t));
}
#endif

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

RoutineHandle Component::StartCoroutine(Routine routine) {
  return runtime().StartRoutine(this, std::move(routine));
}

void Component::StopCoroutine(RoutineHandle handle) { runtime().StopRoutine(handle); }

void Component::StopAllCoroutines() { runtime().StopRoutines(this); }

Scheduler::Id Component::Invoke(std::function<void()> fn, float seconds) {
  return runtime().Invoke(this, TimeKind::Scaled, seconds, std::move(fn));
}

// The defaults do nothing; running one tells the runtime it need not call it again.
void Component::Update() {
  if (auto* b = runtime().SlotOf(this); b && !b->no_update) {
    b->no_update = true;
    runtime().MarkSkipped();
  }
}
void Component::LateUpdate() {
  if (auto* b = runtime().SlotOf(this); b && !b->no_late_update) {
    b->no_late_update = true;
    runtime().MarkSkipped();
  }
}
void Component::FixedUpdate() {
  if (auto* b = runtime().SlotOf(this); b && !b->no_fixed_update) {
    b->no_fixed_update = true;
    runtime().MarkSkipped();
  }
}

void Component::CancelInvoke(Scheduler::Id id) { runtime().Cancel(id); }

}  // namespace ringside::engine
