#include "platform/engine/component.h"

#include "platform/engine/game_object.h"
#include "platform/engine/runtime.h"

namespace ringside::engine {

Runtime& Component::runtime() const { return owner_->runtime(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!owner_ || destroy_requested()) return;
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

void Component::CancelInvoke(Scheduler::Id id) { runtime().Cancel(id); }

}  // namespace ringside::engine
