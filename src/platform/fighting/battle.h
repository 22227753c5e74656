#pragma once
// The fight itself: two fighters on a line, simulated one frame per fixed update.
//
// A battle: the game begins, then rounds. A round: intro ("Round n", fighters wait), fight
// (inputs, moves, hits, the round timer), over (a KO or the time ran out; the fighters stop),
// then its end: the winner's mark, the perfect announcement, and either the match is decided
// (the game ends endGameDelay later) or the battle waits for StartNewRound.
//
// One frame of the fight, in this order:
//   1. inputs: player 1's source, then player 2's;
//   2. each fighter acts on its input (player 1 first): attack, jump, block, crouch, walk;
//      attacks, jumps and stun run their frames;
//   3. facing and positions: fighters turn to each other when free, stay on the stage and
//      keep a body's width apart;
//   4. hits: both attacks are checked against the frame's positions, then applied, player 1's
//      first (so attacks can trade);
//   5. a fighter at 0 life is knocked out; the round timer counts down.
// Damage of a hit: the move's damage (a block: its chip damage); a hit that may not knock out
// (chip damage, a move with canKnockOut false, anything in the training room) is cut to the
// defender's remaining life - 1; then Framework::damageHook; never below 0.
// Ties go to player 2: equal life at time over, or both knocked out in the same frame.
// All randomness comes from the battle's generator, seeded when the battle starts.
#include <array>
#include <cstdint>
#include <memory>
#include <random>

#include "platform/fighting/fighter.h"
#include "platform/fighting/global_config.h"
#include "platform/fighting/input_source.h"

namespace ringside::fighting {

class CpuPlayer;
class Framework;

class Battle {
 public:
  enum class Phase : std::int32_t { Intro, Fight, RoundOver, BetweenRounds, Ending, Over };

  Battle(Framework& fw, const GlobalConfig& config, const CharacterInfo& p1, const CharacterInfo& p2,
         const StageOptions& stage, bool training, std::uint64_t seed,
         std::array<std::shared_ptr<InputSource>, 2> inputs);

  // The game begins and round 1 starts.
  void Begin();
  void Step();
  // Accepted between rounds of an undecided match; the round begins at the next Step.
  void RequestNewRound();
  // No more events; the framework frees it at a safe point.
  void Stop() { stopped_ = true; }

  Fighter& fighter(int player) { return player == 1 ? f1_ : f2_; }
  const Fighter& fighter(int player) const { return player == 1 ? f1_ : f2_; }
  Fighter& opponent(const Fighter& f) { return f.playerNum == 1 ? f2_ : f1_; }
  const Fighter& opponent(const Fighter& f) const { return f.playerNum == 1 ? f2_ : f1_; }
  const StageOptions& stage() const { return *stage_; }
  const GlobalConfig& config() const { return *config_; }
  Phase phase() const { return phase_; }
  int round() const { return round_; }
  bool decided() const { return winner_ != nullptr; }
  Fighter* winner() const { return winner_; }
  // Frames of the round's fight left on the timer (negative: no time limit).
  std::int64_t timerFrames() const { return timer_; }
  float secondsLeft() const;
  // What secondsLeft shows for a timer of `frames` at `frameSeconds` a frame.
  static float SecondsOf(std::int64_t frames, double frameSeconds);
  std::int64_t frame() const { return frame_; }
  double frameSeconds() const { return frame_seconds_; }
  std::mt19937_64& random() { return random_; }
  std::int64_t Frames(float seconds) const;

 private:
  void StartRound();
  InputFrame Read(std::size_t player, const Fighter& f);
  void Act(Fighter& f, InputFrame in);
  const MoveInfo* Resolve(const Fighter& attacker, const Fighter& defender, bool& blocked) const;
  void ApplyHit(Fighter& attacker, const MoveInfo& m, Fighter& defender, bool blocked);
  void EndRound();
  void Announce(const std::string& text, const AudioClip& sound, Fighter* f = nullptr);

  Framework& fw_;
  const GlobalConfig* config_;
  const StageOptions* stage_;
  const bool training_;
  const double frame_seconds_;
  Fighter f1_, f2_;
  std::array<std::shared_ptr<InputSource>, 2> inputs_;
  // inputs_ that are the framework's AI, read without the virtual call (null: the others).
  std::array<CpuPlayer*, 2> cpu_{};
  std::mt19937_64 random_;
  Phase phase_ = Phase::Intro;
  int round_ = 0;
  std::int64_t frame_ = 0;
  std::int64_t timer_ = -1;
  std::int64_t wait_ = 0;  // frames left in Intro, RoundOver, BetweenRounds (auto) or Ending
  bool auto_next_ = false;
  bool new_round_requested_ = false;
  bool stopped_ = false;
  Fighter* round_winner_ = nullptr;
  Fighter* winner_ = nullptr;
};

}  // namespace ringside::fighting
