/*
 * Replays timed button presses: a read converts the presses from seconds to fight frames and ORs
 * together those that cover the current frame.
 */
#include "platform/fighting/scripted_input.h"

#include <algorithm>
#include <cmath>

#include "platform/fighting/battle.h"

namespace ringside::fighting {

std::uint8_t ScriptedInput::Buttons(std::initializer_list<InputButton> list) {
  std::uint8_t out = 0;
  for (InputButton b : list) out |= static_cast<std::uint8_t>(b);
  return out;
}

InputFrame ScriptedInput::Read(Battle& battle, const Fighter& /*self*/) {
  InputFrame out;
  const std::int64_t now = battle.frame();
  for (const Press& p : presses_) {
    // With frames of 1/60 s, a press at 0.6 s held for 0 s covers frame 36 alone.
    const std::int64_t from = std::llround(p.at / battle.frameSeconds());
    const std::int64_t frames = std::max<std::int64_t>(1, std::llround(p.hold / battle.frameSeconds()));
    if (now >= from && now < from + frames) out.buttons |= p.buttons;
  }
  return out;
}

}  // namespace ringside::fighting
