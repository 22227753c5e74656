#pragma once
// Player 1's input from the touch controller: screen left and right become forward and back
// by the way the fighter faces. No controller, or a disabled one: no input.
#include "platform/fighting/input_source.h"

namespace ringside::fighting {

class Framework;

class TouchInput : public InputSource {
 public:
  explicit TouchInput(Framework& fw) : fw_(fw) {}
  InputFrame Read(Battle& battle, const Fighter& self) override;

 private:
  Framework& fw_;
};

}  // namespace ringside::fighting
