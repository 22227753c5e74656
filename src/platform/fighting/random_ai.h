#pragma once
// AI engine 0: weighted chance. In reach it attacks with 0.3 + 0.7 x `aggression` (the fitting move with
// `accuracy`, any move otherwise); out of reach it mostly closes in, sometimes backs off, jumps
// or waits.
#include "platform/fighting/cpu_player.h"

namespace ringside::fighting {

class RandomAI : public CpuPlayer {
 public:
  using CpuPlayer::CpuPlayer;

 protected:
  Decision Decide(Battle& battle, const Fighter& self) override;
};

}  // namespace ringside::fighting
