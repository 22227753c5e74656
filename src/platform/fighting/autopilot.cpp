/*
 * Turns one skill number into the settings of a fuzzy player.
 */
#include "platform/fighting/autopilot.h"

#include <algorithm>

namespace ringside::fighting {

// Each setting is linear in skill: 0.5 gives reaction 0.3, aggression 0.55, block chance 0.45 and
// accuracy 0.675.
PlayStyle Autopilot::StyleOf(float skill, double frameSeconds) {
  skill = std::clamp(skill, 0.0f, 1.0f);
  DifficultySettings d;
  d.reactionTime = 0.5f - 0.4f * skill;
  d.aggression = 0.35f + 0.4f * skill;
  d.blockChance = 0.1f + 0.7f * skill;
  d.accuracy = 0.4f + 0.55f * skill;
  return PlayStyle::From(d, frameSeconds);
}

Autopilot::Autopilot(float skill, double frameSeconds)
    : FuzzyAI(StyleOf(skill, frameSeconds)), skill_(std::clamp(skill, 0.0f, 1.0f)) {}

}  // namespace ringside::fighting
