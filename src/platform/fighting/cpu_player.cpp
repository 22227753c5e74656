/*
 * Turns difficulty settings into a style of play and that style into button input. Read, in the
 * header, calls SeeAttack when an attack starts, React when the reflex runs out, and Look when the
 * next decision is due. React and Look both set hold_ and next_look_, which Read then repeats and
 * counts down.
 */
#include "platform/fighting/cpu_player.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/fighting/battle.h"

namespace ringside::fighting {

PlayStyle PlayStyle::From(const DifficultySettings& d, double frameSeconds) {
  PlayStyle s;
  // At least one frame: 0.3 s at 60 frames a second gives 18.
  s.reactionFrames = std::max(1, static_cast<int>(std::lround(d.reactionTime / frameSeconds)));
  s.aggression = std::clamp(d.aggression, 0.0f, 1.0f);
  s.blockChance = std::clamp(d.blockChance, 0.0f, 1.0f);
  s.accuracy = std::clamp(d.accuracy, 0.0f, 1.0f);
  return s;
}

float CpuPlayer::Distance(const Battle& battle, const Fighter& self) {
  return std::fabs(battle.opponent(self).position - self.position);
}

const MoveInfo* CpuPlayer::BestMove(const CharacterInfo& c, float distance) {
  // The shortest reach that still gets there: short moves are the quick ones, and a slow
  // long one thrown up close is a gift to the opponent.
  const MoveInfo* best = nullptr;
  // With ranges 1, 1.5 and 3, a distance of 1.2 picks the 1.5 move. On a tie the earlier one
  // stays.
  for (const MoveInfo* m : {&c.light, &c.heavy, &c.special})
    if (m->range >= distance && (!best || m->range < best->range)) best = m;
  return best;
}

const MoveInfo* CpuPlayer::AnyMove(Battle& battle, const CharacterInfo& c) {
  const MoveInfo* all[] = {&c.light, &c.heavy, &c.special};
  return all[std::uniform_int_distribution<int>(0, 2)(battle.random())];
}

bool CpuPlayer::Chance(Battle& battle, float p) {
  // Takes from the battle's generator even when p is 0, so a call added or removed shifts later
  // draws.
  return std::uniform_real_distribution<float>(0, 1)(battle.random()) < p;
}

InputButton CpuPlayer::ButtonOf(const CharacterInfo& c, const MoveInfo* m) {
  // Compares addresses, so m must point into this very c; anything else, null included, counts as
  // light.
  return m == &c.special ? InputButton::Special : m == &c.heavy ? InputButton::Heavy : InputButton::Light;
}

void CpuPlayer::SeeAttack(Battle& battle, const Fighter& other) {
  seen_attack_ = other.currentMove;
  seen_frame_ = battle.frame();
  // Nobody reacts in the same time twice: between 0.4 and 1.6 times the usual.
  reflex_ = std::max(1, static_cast<int>(std::lround(style_.reactionFrames * std::uniform_real_distribution<double>(
                                                                                 0.4, 1.6)(battle.random()))));
}

bool CpuPlayer::React(Battle& battle, const Fighter& self, const Fighter& other) {
  // The state checks also guarantee a currentMove to read the range from.
  const bool threat =
      (other.inStartUp() || other.inActiveFrames()) && Distance(battle, self) <= other.currentMove->range + 0.3f;
  if (!threat || !Chance(battle, style_.blockChance)) return false;
  hold_ = static_cast<std::uint8_t>(InputButton::Block);
  next_look_ = other.currentMove->totalFrames() - other.moveFrame;  // hold it through the attack
  return true;
}

InputFrame CpuPlayer::Look(Battle& battle, const Fighter& self) {
  // 15 reaction frames give a next look in 8 to 22 frames.
  const int jitter = style_.reactionFrames / 2;
  next_look_ =
      style_.reactionFrames + (jitter > 0 ? std::uniform_int_distribution<int>(-jitter, jitter)(battle.random()) : 0);
  const Decision d = Decide(battle, self);
  hold_ = d.hold;
  InputFrame out;
  out.buttons = static_cast<std::uint8_t>(d.hold | d.press);
  return out;
}

}  // namespace ringside::fighting
