#pragma once
// An empty component that scenes may carry; it does nothing.
#include "platform/engine/runtime.h"

namespace ringside::flow {

class StageSelection : public engine::Component {
 public:
  void startLoading() {}
};

}  // namespace ringside::flow
