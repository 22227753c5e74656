/*
 * Scores each action from overlapping distance bands, low life and the opponent's state, then
 * turns one choice into a held or pressed button. Decide has Score fill the array for the current
 * play style, takes the highest entry or a weighted draw, and finds the button through the
 * character's move set. Score itself draws no random numbers, so equal input gives equal scores.
 */
#include "platform/fighting/fuzzy_ai.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/fighting/battle.h"

namespace ringside::fighting {

namespace {
// Membership of x in a ramp: 0 at `a`, 1 at `b` (falling when b < a).
float Ramp(float x, float a, float b) {
  // Equal ends would divide by zero, so the ramp becomes a step at b.
  if (a == b) return x >= b ? 1.0f : 0.0f;
  return std::clamp((x - a) / (b - a), 0.0f, 1.0f);
}
}  // namespace

void FuzzyAI::Score(const Battle& battle, const Fighter& self, const PlayStyle& style,
                    float (&s)[static_cast<int>(Action::Count)]) {
  const CharacterInfo& c = *self.character;
  const Fighter& other = battle.opponent(self);
  const float distance = Distance(battle, self);
  const float longest = std::max({c.light.range, c.heavy.range, c.special.range});
  // With a light range of 1.0, close is 0 from 1.2 outwards, 1 from 0.6 inwards and 0.5 at 0.9.
  // mid rises over that same span, so the two add up to 1 there unless the longest-reach ramp cuts
  // mid.
  const float close = Ramp(distance, c.light.range + 0.2f, c.light.range * 0.6f);
  const float mid =
      std::min(Ramp(distance, c.light.range * 0.6f, c.light.range + 0.2f), Ramp(distance, longest + 0.3f, longest));
  const float far = Ramp(distance, longest, longest + 0.8f);
  const float lowLife = Ramp(self.currentLifePoints / std::max(1.0f, self.maxLifePoints), 0.45f, 0.15f);
  const float attacking = other.inStartUp() || other.inActiveFrames() ? 1.0f : 0.0f;
  const float recovering = other.inRecovery() ? 1.0f : 0.0f;
  const float stunned = other.state == FighterState::HitStun || other.state == FighterState::BlockStun ? 1.0f : 0.0f;
  const float neutral = 1.0f - std::max({attacking, recovering, stunned});
  auto& a = s;
  auto at = [&](Action x) -> float& { return a[static_cast<int>(x)]; };
  for (float& v : s) v = 0;
  // Aggression scales this between half and full strength, so a passive style still closes a large
  // gap.
  at(Action::Approach) = std::max(far, std::min(mid, neutral) * 0.6f) * (0.5f + 0.5f * style.aggression);
  at(Action::Retreat) = std::min(lowLife, std::max(close, attacking)) * (1.0f - style.aggression);
  at(Action::Block) = std::min(attacking, 1.0f - far) * style.blockChance;
  at(Action::Light) = std::min(close, std::max(neutral, stunned)) * style.aggression;
  at(Action::Heavy) =
      std::min(std::max(close, mid), std::max(recovering, stunned * 0.7f)) * (0.4f + 0.6f * style.aggression);
  at(Action::Special) =
      std::min(std::max(close, mid), recovering) * style.aggression + std::min(mid, neutral) * 0.3f * style.aggression;
  // A small constant score, so waiting wins when the other rules all come out below it.
  at(Action::Wait) = 0.15f;
  // Moves that do not reach score nothing.
  if (c.light.range < distance) at(Action::Light) = 0;
  if (c.heavy.range < distance) at(Action::Heavy) = 0;
  if (c.special.range < distance) at(Action::Special) = 0;
}

FuzzyAI::Decision FuzzyAI::Decide(Battle& battle, const Fighter& self) {
  float s[static_cast<int>(Action::Count)];
  Score(battle, self, style(), s);
  int best = 0;
  float total = 0;
  for (int i = 0; i < static_cast<int>(Action::Count); ++i) {
    // The strict comparison lets the earlier action keep a tie.
    if (s[i] > s[best]) best = i;
    total += s[i];
  }
  // A miss of judgement picks an action by the weight of its rules, the best one included.
  int pick = best;
  if (!Chance(battle, style().accuracy) && total > 0) {
    float roll = std::uniform_real_distribution<float>(0, total)(battle.random());
    // With scores 0.2 and 0.5 and a roll of 0.6, the first takes off 0.2 and the remaining 0.4
    // falls inside the second. Stopping at the last action leaves any rounding remainder on Wait.
    for (pick = 0; pick < static_cast<int>(Action::Count) - 1 && roll >= s[pick]; ++pick) roll -= s[pick];
  }
  const auto choice = static_cast<Action>(pick);
  const CharacterInfo& c = *self.character;
  Decision d;
  switch (choice) {
    case Action::Approach: d.hold = static_cast<std::uint8_t>(InputButton::Forward); break;
    case Action::Retreat: d.hold = static_cast<std::uint8_t>(InputButton::Back); break;
    case Action::Block: d.hold = static_cast<std::uint8_t>(InputButton::Block); break;
    case Action::Light: d.press = static_cast<std::uint8_t>(ButtonOf(c, &c.light)); break;
    case Action::Heavy: d.press = static_cast<std::uint8_t>(ButtonOf(c, &c.heavy)); break;
    case Action::Special: d.press = static_cast<std::uint8_t>(ButtonOf(c, &c.special)); break;
    default: break;
  }
  return d;
}

}  // namespace ringside::fighting
