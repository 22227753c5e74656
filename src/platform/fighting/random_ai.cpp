/*
 * Attacks by chance when a move fits the distance, and otherwise picks a movement, a block or
 * nothing from one roll. A fitting move that fails its attack chance also ends up at that roll, so
 * the fighter may walk or block while in reach.
 */
#include "platform/fighting/random_ai.h"

#include <random>

#include "platform/fighting/battle.h"

namespace ringside::fighting {

RandomAI::Decision RandomAI::Decide(Battle& battle, const Fighter& self) {
  const CharacterInfo& c = *self.character;
  const float distance = Distance(battle, self);
  Decision d;
  if (const MoveInfo* fit = BestMove(c, distance); fit && Chance(battle, 0.3f + 0.7f * style().aggression)) {
    const MoveInfo* m = Chance(battle, style().accuracy) ? fit : AnyMove(battle, c);
    d.press = static_cast<std::uint8_t>(ButtonOf(c, m));
    return d;
  }
  const float roll = std::uniform_real_distribution<float>(0, 1)(battle.random());
  // At aggression 0.5 this is 0.6: rolls below 0.6 walk forward, below 0.7 back off, below 0.75
  // jump forward, below 0.85 block, and the rest wait.
  const float approach = 0.4f + 0.4f * style().aggression;
  if (roll < approach) {
    d.hold = static_cast<std::uint8_t>(InputButton::Forward);
  } else if (roll < approach + 0.1f) {
    d.hold = static_cast<std::uint8_t>(InputButton::Back);
  } else if (roll < approach + 0.15f) {
    d.hold = static_cast<std::uint8_t>(InputButton::Up) | static_cast<std::uint8_t>(InputButton::Forward);
  } else if (roll < approach + 0.25f) {
    d.hold = static_cast<std::uint8_t>(InputButton::Block);
  }
  return d;
}

}  // namespace ringside::fighting
