#pragma once
// Asks the engine to destroy its object `destroyTime` seconds (game time) after it starts.
#include "platform/engine/runtime.h"

namespace ringside::flow {

class DestroyScript : public engine::Component {
 public:
  float destroyTime = 0.5f;

 protected:
  void Start() override { runtime().Destroy(gameObject(), destroyTime); }
};

}  // namespace ringside::flow
