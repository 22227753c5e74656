#pragma once
// AI engine 1: fuzzy rules on the distance (close, mid, far), its own life (low, high) and the
// opponent's state (attacking, recovering, stunned, neutral). Each rule's strength is the
// smaller of its conditions' memberships; the strongest action wins with `accuracy`, otherwise
// an action is drawn by the weight of its score.
#include "platform/fighting/cpu_player.h"

namespace ringside::fighting {

class FuzzyAI : public CpuPlayer {
 public:
  using CpuPlayer::CpuPlayer;

  enum class Action : int { Approach, Retreat, Block, Light, Heavy, Special, Wait, Count };
  // The rules' scores for each action (exposed for tests).
  static void Score(const Battle& battle, const Fighter& self, const PlayStyle& style,
                    float (&scores)[static_cast<int>(Action::Count)]);

 protected:
  Decision Decide(Battle& battle, const Fighter& self) override;
};

}  // namespace ringside::fighting
