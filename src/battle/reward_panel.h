#pragma once
// `rewardPanel`: a closable reward pop-up. Close destroys the topmost object of the hierarchy
// that holds the panel (at the end of the frame's update loop, as every Destroy).
#include "platform/engine/runtime.h"

namespace ringside::battle {

class rewardPanel : public engine::Component {
 public:
  void Close();
};

}  // namespace ringside::battle
