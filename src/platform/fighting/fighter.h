#pragma once
// One fighter of a battle: who, where, which way, how much life, what it is doing. Owned by the
// Battle; events hand out pointers that stay valid until the battle ends.
#include <cstdint>

#include "platform/fighting/global_config.h"

namespace ringside::fighting {

enum class FighterState : std::int32_t {
  Idle,
  Walking,
  Crouching,
  Blocking,
  Jumping,
  Attacking,
  HitStun,
  BlockStun,
  KnockedOut,
};

class Fighter {
 public:
  Fighter(int player, const CharacterInfo& character) : playerNum(player), character(&character) {}

  const int playerNum;  // 1 or 2
  const CharacterInfo* const character;
  float currentLifePoints = 0;
  float maxLifePoints = 0;
  int roundsWon = 0;
  float position = 0;  // metres on the stage's line
  int facing = 1;      // +1: looks towards larger positions
  FighterState state = FighterState::Idle;
  const MoveInfo* currentMove = nullptr;  // while Attacking
  int moveFrame = 0;                      // frames since the move started
  bool moveHit = false;                   // the move has connected (a move hits once)
  int stunFrames = 0;                     // left in HitStun / BlockStun
  int airFrames = 0;                      // left in a jump
  float airVelocity = 0;                  // metres per frame while airborne
  // Totals of the battle, for the result table.
  int hitsLanded = 0;
  float damageDealt = 0;

  bool isFree() const {
    return state == FighterState::Idle || state == FighterState::Walking || state == FighterState::Crouching ||
           state == FighterState::Blocking;
  }
  bool inStartUp() const {
    return state == FighterState::Attacking && currentMove && moveFrame < currentMove->startUpFrames;
  }
  bool inActiveFrames() const {
    return state == FighterState::Attacking && currentMove && moveFrame >= currentMove->startUpFrames &&
           moveFrame < currentMove->startUpFrames + currentMove->activeFrames;
  }
  bool inRecovery() const {
    return state == FighterState::Attacking && currentMove &&
           moveFrame >= currentMove->startUpFrames + currentMove->activeFrames;
  }
};

// What one hit or block did.
struct HitInfo {
  const Fighter* attacker;
  const Fighter* defender;
  const MoveInfo* move;
  bool blocked;
  float damage;  // taken, after every rule
  float lifeAfter;
  std::int64_t frame;  // battle frame
};

}  // namespace ringside::fighting
