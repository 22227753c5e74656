/*
 * Translates the touch controller's held buttons into one input frame, looking the controller up
 * again on a read and keeping no button state in between.
 */
#include "platform/fighting/touch_input.h"

#include "platform/fighting/fighter.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/touch_controller.h"

namespace ringside::fighting {

InputFrame TouchInput::Read(Battle& /*battle*/, const Fighter& self) {
  const TouchController* pad = fw_.touchController();
  const std::uint8_t held = pad ? pad->held() : 0;
  auto on = [&](TouchButton b) { return (held & static_cast<std::uint8_t>(b)) != 0; };
  InputFrame in;
  const bool right = on(TouchButton::Right), left = on(TouchButton::Left);
  // Left and right held together cancel out. With left held and `facing` at -1, both `right` and
  // `facing > 0` are false, so they match and the result is Forward.
  if (right != left) in |= (right == (self.facing > 0)) ? InputButton::Forward : InputButton::Back;
  if (on(TouchButton::Up)) in |= InputButton::Up;
  if (on(TouchButton::Down)) in |= InputButton::Down;
  if (on(TouchButton::Block)) in |= InputButton::Block;
  if (on(TouchButton::Light)) in |= InputButton::Light;
  if (on(TouchButton::Heavy)) in |= InputButton::Heavy;
  if (on(TouchButton::Special)) in |= InputButton::Special;
  return in;
}

}  // namespace ringside::fighting
