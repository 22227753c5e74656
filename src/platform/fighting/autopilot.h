#pragma once
// Plays a fighter like a person of a given skill (0: a beginner, 1: an expert): it reads the
// fight with the fuzzy rules, reacting, blocking and choosing as well as its skill allows.
#include "platform/fighting/fuzzy_ai.h"

namespace ringside::fighting {

class Autopilot : public FuzzyAI {
 public:
  // `skill` is clamped to 0..1.
  Autopilot(float skill, double frameSeconds);
  float skill() const { return skill_; }

 private:
  static PlayStyle StyleOf(float skill, double frameSeconds);
  float skill_;
};

}  // namespace ringside::fighting
