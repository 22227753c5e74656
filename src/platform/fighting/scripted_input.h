#pragma once
// Timed presses: each holds some buttons from `at` seconds after the battle began for `hold`
// seconds (at least one frame), counted in fight frames.
//
//   using B = InputButton;
//   auto script = std::make_shared<ScriptedInput>(std::vector<ScriptedInput::Press>{
//       {0.0f, 0.5f, ScriptedInput::Buttons({B::Forward})},   // walk in for half a second
//       {0.6f, 0.0f, ScriptedInput::Buttons({B::Light})}});   // then one light attack
#include <initializer_list>
#include <vector>

#include "platform/fighting/input_source.h"

namespace ringside::fighting {

class ScriptedInput : public InputSource {
 public:
  struct Press {
    float at;
    float hold;
    std::uint8_t buttons;
  };
  explicit ScriptedInput(std::vector<Press> presses) : presses_(std::move(presses)) {}
  static std::uint8_t Buttons(std::initializer_list<InputButton> list);

  InputFrame Read(Battle& battle, const Fighter& self) override;

 private:
  std::vector<Press> presses_;
};

}  // namespace ringside::fighting
