/*
 * Switches authored battle objects on and off around ads, skipping handles whose object is gone.
 */
#include "battle/battle_ads.h"

namespace ringside::battle {

void SetActive(const engine::Weak<engine::GameObject>& object, bool active) {
  if (engine::GameObject* o = object.Get()) o->SetActive(active);
}

void SetActive(const ObjectList& objects, bool active) {
  for (const auto& o : objects) SetActive(o, active);
}

engine::Scheduler::Id HideWhileAnAdMayCover(engine::Component& owner, const ObjectList& objects, float seconds) {
  SetActive(objects, !HasInternet());
  // Captures the list by reference, so the call acts on what it holds when the time is up.
  return owner.Invoke([&objects] { SetActive(objects, true); }, seconds);
}

}  // namespace ringside::battle
