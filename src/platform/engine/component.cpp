/*
 * Forwards a component's requests to the runtime of its owning object, passing the component where
 * work must be tied to it. Apart from SetEnabled, these calls need an owner.
 */
#include "platform/engine/component.h"

#include "platform/engine/game_object.h"
#include "platform/engine/runtime.h"

namespace ringside::engine {

Runtime& Component::runtime() const { return owner_->runtime(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Before attachment, or once destruction has begun, only the flag changes and no notification
  // runs.
  if (!owner_ || destroying_) return;
  if (enabled) {
    // On an inactive object nothing runs yet; activating the object later makes this same call.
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
  // A set bit means resting, so the test is inverted; a component without a slot counts as
  // updating.
  return !b || !(b->resting & (1u << Runtime::kUpdate));
}

void Component::CancelInvoke(Scheduler::Id id) { runtime().Cancel(id); }

}  // namespace ringside::engine
