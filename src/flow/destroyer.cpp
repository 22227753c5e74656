/*
 * Schedules an object's removal when it starts; setting `isDestructable` later schedules nothing.
 */
#include "flow/destroyer.h"

namespace ringside::flow {

void Destroyer::Start() {
  if (isDestructable) Invoke([this] { Destruct(); }, DestroyAfter);
}

void Destroyer::Destruct() { runtime().Destroy(gameObject()); }

}  // namespace ringside::flow
