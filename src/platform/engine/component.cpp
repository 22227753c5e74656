#include "platform/engine/component.h"

#include <cstddef>
#include <memory_resource>

#include "platform/engine/game_object.h"
#include "platform/engine/runtime.h"

namespace ringside::engine {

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
