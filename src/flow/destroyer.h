#pragma once
// Destroys its object after `DestroyAfter` seconds of game time when `isDestructable` is set;
// `Destruct` may also be bound to a button or an animation event.
#include "platform/engine/runtime.h"

namespace ringside::flow {

class Destroyer : public engine::Component {
 public:
  bool isDestructable = false;
  float DestroyAfter = 0;

  void Destruct();

 protected:
  void Start() override;
};

}  // namespace ringside::flow
