#pragma once
// The on-screen controls of player 1: a stick and four buttons on the touch-control object.
// Presses are held until released; a disabled controller (or one on an inactive object) reads
// as nothing pressed, so the game turns player 1's controls off by disabling it.
//
//   auto* pad = fw.touchController();
//   pad->Press(TouchButton::Right);     // player 1 walks right from the next fight frame
#include <cstdint>

#include "platform/engine/component.h"

namespace ringside::fighting {

enum class TouchButton : std::uint8_t {
  Left = 1 << 0,
  Right = 1 << 1,
  Up = 1 << 2,    // jump
  Down = 1 << 3,  // crouch
  Block = 1 << 4,
  Light = 1 << 5,
  Heavy = 1 << 6,
  Special = 1 << 7,
};

class TouchController : public engine::Component {
 public:
  void Press(TouchButton b) { held_ |= static_cast<std::uint8_t>(b); }
  void Release(TouchButton b) { held_ &= static_cast<std::uint8_t>(~static_cast<std::uint8_t>(b)); }
  void ReleaseAll() { held_ = 0; }
  // The held buttons, or none while the controller is off.
  std::uint8_t held() const { return isActiveAndEnabled() ? held_ : 0; }

 private:
  std::uint8_t held_ = 0;
};

}  // namespace ringside::fighting
