#pragma once
// What the AI engines and the autopilot share: a style of play and the rhythm of a player who
// looks, decides and holds the decision until the next look.
//
// Every `reactionFrames` (give or take half of it) the player decides anew what to
// hold (walk, crouch, block, jump) and whether to press an attack; an attack is pressed on the
// deciding frame only. Between looks it reacts once to an attack the opponent starts: after
// 0.4 to 1.6 times `reactionFrames` it blocks with `blockChance` if that attack still threatens.
//
// Read is asked twice every fight frame and nearly always only holds on: that part is inline (a
// battle calls it directly, without the virtual call), the looks and reactions are not.
#include <cstdint>

#include "platform/fighting/battle.h"
#include "platform/fighting/fighter.h"
#include "platform/fighting/global_config.h"
#include "platform/fighting/input_source.h"

namespace ringside::fighting {

struct PlayStyle {
  int reactionFrames = 1;
  float aggression = 0;
  float blockChance = 0;
  float accuracy = 0;

  static PlayStyle From(const DifficultySettings& d, double frameSeconds);
};

class CpuPlayer : public InputSource {
 public:
  explicit CpuPlayer(PlayStyle style) : style_(style) {}
  InputFrame Read(Battle& battle, const Fighter& self) final;
  const PlayStyle& style() const { return style_; }

  // Helpers for the deciders: metres to the opponent, the move that fits a distance (the
  // shortest reach that gets there; null when none does), and a draw from the battle's generator.
  static float Distance(const Battle& battle, const Fighter& self);
  static const MoveInfo* BestMove(const CharacterInfo& c, float distance);
  static const MoveInfo* AnyMove(Battle& battle, const CharacterInfo& c);
  static bool Chance(Battle& battle, float p);
  static InputButton ButtonOf(const CharacterInfo& c, const MoveInfo* m);

 protected:
  // One look at the fight: what to hold until the next, and an attack button or 0.
  struct Decision {
    std::uint8_t hold = 0;
    std::uint8_t press = 0;
  };
  virtual Decision Decide(Battle& battle, const Fighter& self) = 0;

 private:
  // The opponent's attack `other` is starting is seen: the reaction comes after a reflex.
  void SeeAttack(Battle& battle, const Fighter& other);
  // The reflex is due: true when it blocks (held through the attack).
  bool React(Battle& battle, const Fighter& self, const Fighter& other);
  // A look at the fight: the next look is set and a decision taken.
  InputFrame Look(Battle& battle, const Fighter& self);

  PlayStyle style_;
  int next_look_ = 0;                  // frames until the next decision
  int reflex_ = -1;                    // frames until the reaction to an attack; -1: none pending
  const void* seen_attack_ = nullptr;  // the opponent's move instance already reacted to
  std::int64_t seen_frame_ = -1;
  std::uint8_t hold_ = 0;
};

inline InputFrame CpuPlayer::Read(Battle& battle, const Fighter& self) {
  const Fighter& other = battle.opponent(self);
  // An attack the opponent starts is seen once, and answered after the reaction time.
  if (other.inStartUp() &&
      (other.currentMove != seen_attack_ || battle.frame() - seen_frame_ > other.currentMove->totalFrames()))
    SeeAttack(battle, other);
  InputFrame out;
  if (reflex_ >= 0 && --reflex_ < 0 && React(battle, self, other)) {
    out.buttons = hold_;
    return out;
  }
  if (--next_look_ <= 0) return Look(battle, self);
  out.buttons = hold_;
  return out;
}

}  // namespace ringside::fighting
