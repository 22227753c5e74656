/*
 * Runs a match as a state machine that Step advances by one frame. Begin starts the first round;
 * from then on Step counts down wait_ in the pauses and, in the Fight phase, reads inputs, moves
 * the fighters, resolves hits and looks for a round winner. EndRound then either decides the match
 * or leaves it waiting for another round. Handlers called through the framework may stop the
 * battle, which is why stopped_ is tested again after many notifications. Phase and winner are set
 * before the matching notification, so handlers see the new state.
 */
#include "platform/fighting/battle.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/fighting/cpu_player.h"
#include "platform/fighting/framework.h"

namespace ringside::fighting {

namespace {
constexpr float kBodyWidth = 0.6f;  // fighters never stand closer than this

// Replaces the first {round} only: "Round {round}" with 2 gives "Round 2". A pattern without the
// key comes back unchanged.
std::string RoundText(const std::string& pattern, int round) {
  std::string out = pattern;
  const std::string key = "{round}";
  if (auto at = out.find(key); at != std::string::npos) out.replace(at, key.size(), std::to_string(round));
  return out;
}
}  // namespace

// The configuration and stage are kept as pointers, so both must outlive the battle.
Battle::Battle(Framework& fw, const GlobalConfig& config, const CharacterInfo& p1, const CharacterInfo& p2,
               const StageOptions& stage, bool training, std::uint64_t seed,
               std::array<std::shared_ptr<InputSource>, 2> inputs)
    : fw_(fw),
      config_(&config),
      stage_(&stage),
      training_(training),
      frame_seconds_(fw.runtime().fixedDeltaTime()),
      f1_(1, p1),
      f2_(2, p2),
      inputs_(std::move(inputs)),
      random_(seed) {
  // These pointers own nothing; inputs_ keeps the objects alive. An empty source or one of another
  // type gives null, and Read then takes the general path.
  for (std::size_t i = 0; i < inputs_.size(); ++i) cpu_[i] = dynamic_cast<CpuPlayer*>(inputs_[i].get());
}

// Inline: asked for both players every fight frame.
inline InputFrame Battle::Read(std::size_t player, const Fighter& f) {
  if (CpuPlayer* cpu = cpu_[player]) return cpu->Read(*this, f);
  return inputs_[player] ? inputs_[player]->Read(*this, f) : InputFrame{};
}

std::int64_t Battle::Frames(float seconds) const {
  if (!(seconds > 0)) return 0;
  return std::max<std::int64_t>(1, std::llround(seconds / frame_seconds_));
}

float Battle::SecondsOf(std::int64_t frames, double frameSeconds) {
  // A negative count means no time limit and stays recognisable as -1.
  if (frames < 0) return -1;
  return static_cast<float>(static_cast<double>(frames) * frameSeconds);
}

float Battle::secondsLeft() const { return SecondsOf(timer_, frame_seconds_); }

void Battle::Begin() {
  fw_.NotifyGameBegin(&f1_, &f2_);
  if (stopped_) return;
  StartRound();
}

// Resets what belongs to one round; rounds won, hits landed and damage dealt carry on through the
// match.
void Battle::StartRound() {
  ++round_;
  const RoundOptions& r = config_->rounds;
  for (Fighter* f : {&f1_, &f2_}) {
    f->maxLifePoints = r.lifePoints;
    f->currentLifePoints = r.lifePoints;
    // The fighters start evenly about the centre: a startDistance of 3 puts them at -1.5 and 1.5.
    f->position = (f->playerNum == 1 ? -0.5f : 0.5f) * r.startDistance;
    f->facing = f->playerNum == 1 ? 1 : -1;
    f->state = FighterState::Idle;
    f->currentMove = nullptr;
    f->moveFrame = f->stunFrames = f->airFrames = 0;
    f->airVelocity = 0;
  }
  // -1 switches the limit off: Step counts down only a timer above 0, so the time-over branch is
  // never reached.
  timer_ = training_ || r.roundTime <= 0 ? -1 : Frames(r.roundTime);
  phase_ = Phase::Intro;
  wait_ = Frames(r.introTime);
  round_winner_ = nullptr;
  fw_.NotifyRoundBegins(round_);
  if (stopped_) return;
  Announce(RoundText(config_->announcer.round, round_), config_->announcer.roundSound);
}

void Battle::RequestNewRound() {
  // Only sets a flag, so a handler may call this while EndRound is still notifying; Step starts
  // the round later.
  if (phase_ == Phase::BetweenRounds && !decided()) new_round_requested_ = true;
}

void Battle::Announce(const std::string& text, const AudioClip& sound, Fighter* f) {
  fw_.PlaySound(sound);
  fw_.Announce(text, f);
}

void Battle::Step() {
  if (stopped_) return;
  // Counts every step of the match, pauses included, not just fight frames.
  ++frame_;
  switch (phase_) {
    case Phase::Intro:
      // A wait of 0 and a wait of 1 both end on the first step, since the count drops before the
      // test.
      if (--wait_ <= 0) {
        phase_ = Phase::Fight;
        Announce(config_->announcer.fight, config_->announcer.fightSound);
      }
      return;
    case Phase::RoundOver:
      if (--wait_ <= 0) EndRound();
      return;
    case Phase::BetweenRounds:
      // With a battle display auto_next_ is false, so wait_ stands still and only RequestNewRound
      // moves the battle on.
      if (auto_next_ && --wait_ <= 0) new_round_requested_ = true;
      if (new_round_requested_) {
        new_round_requested_ = false;
        auto_next_ = false;
        StartRound();
      }
      return;
    case Phase::Ending:
      if (--wait_ <= 0) {
        phase_ = Phase::Over;
        fw_.NotifyGameEnds(winner_, &opponent(*winner_));
      }
      return;
    case Phase::Over: return;
    case Phase::Fight: break;
  }

  // 1-2: inputs and actions
  const InputFrame in1 = Read(0, f1_);
  // Both inputs are read before either fighter acts, so player 2's source can't see player 1's
  // move of this frame.
  const InputFrame in2 = Read(1, f2_);
  Act(f1_, in1);
  Act(f2_, in2);

  // 3: facing and positions
  const float half = stage_->halfWidth;
  f1_.position = std::clamp(f1_.position, -half, half);
  f2_.position = std::clamp(f2_.position, -half, half);
  const float gap = f2_.position - f1_.position;
  if (std::fabs(gap) < kBodyWidth) {
    // The midpoint stays half a body from each edge so that both fighters fit on the stage. On a
    // stage of half-width 5, positions 4.8 and 5 give a midpoint of 4.7 and end at 4.4 and 5.
    const float mid = std::clamp((f1_.position + f2_.position) / 2, -half + kBodyWidth / 2, half - kBodyWidth / 2);
    const float side = gap >= 0 ? 1.0f : -1.0f;  // keep the order they had
    f1_.position = mid - side * kBodyWidth / 2;
    f2_.position = mid + side * kBodyWidth / 2;
  }
  // A fighter that is not free keeps its facing, so an attack or jump under way does not turn
  // round when the opponent changes sides.
  if (f1_.isFree()) f1_.facing = f2_.position >= f1_.position ? 1 : -1;
  if (f2_.isFree()) f2_.facing = f1_.position >= f2_.position ? 1 : -1;

  // 4: hits, checked on the same positions, then applied
  bool blocked1 = false, blocked2 = false;
  // Only an attacker can hit: most frames nobody is attacking.
  const MoveInfo* hit1 = f1_.state == FighterState::Attacking ? Resolve(f1_, f2_, blocked1) : nullptr;
  // Resolved before the first hit is applied; otherwise player 1's hit would clear player 2's move
  // and trades could not happen.
  const MoveInfo* hit2 = f2_.state == FighterState::Attacking ? Resolve(f2_, f1_, blocked2) : nullptr;
  if (hit1) ApplyHit(f1_, *hit1, f2_, blocked1);
  if (stopped_) return;
  if (hit2) ApplyHit(f2_, *hit2, f1_, blocked2);
  if (stopped_) return;

  // 5: knockouts and the timer
  const bool ko1 = f1_.currentLifePoints <= 0, ko2 = f2_.currentLifePoints <= 0;
  // Tested before the timer, so a knockout on the last frame counts as a knockout and not as time
  // over.
  if (ko1 || ko2) {
    if (ko1) f1_.state = FighterState::KnockedOut;
    if (ko2) f2_.state = FighterState::KnockedOut;
    round_winner_ = ko2 && !ko1 ? &f1_ : &f2_;
    phase_ = Phase::RoundOver;
    wait_ = Frames(config_->rounds.endRoundDelay);
    Announce(config_->announcer.ko, config_->announcer.koSound);
    return;
  }
  // The round ends on the step that takes the timer from 1 to 0.
  if (timer_ > 0 && --timer_ == 0) {
    round_winner_ = f1_.currentLifePoints > f2_.currentLifePoints ? &f1_ : &f2_;
    phase_ = Phase::RoundOver;
    wait_ = Frames(config_->rounds.endRoundDelay);
    Announce(config_->announcer.timeOver, config_->announcer.timeOverSound);
  }
}

// Inline: twice every fight frame.
[[gnu::always_inline]] inline void Battle::Act(Fighter& f, InputFrame in) {
  const CharacterInfo& c = *f.character;
  switch (f.state) {
    case FighterState::KnockedOut: return;
    case FighterState::HitStun:
    case FighterState::BlockStun:
      if (--f.stunFrames <= 0) {
        f.state = FighterState::Idle;
        if (training_ && f.currentLifePoints < f.maxLifePoints) {
          f.currentLifePoints = f.maxLifePoints;  // the training room refills after each combo
          fw_.NotifyLifePoints(f.currentLifePoints, &f);
        }
      }
      return;
    case FighterState::Attacking:
      // The starting step is frame 0. A move of 20 total frames is therefore in frames 0 to 19 and
      // goes idle on the 20th step after it began.
      if (++f.moveFrame >= f.currentMove->totalFrames()) {
        f.state = FighterState::Idle;
        f.currentMove = nullptr;
      }
      return;
    case FighterState::Jumping:
      f.position += f.airVelocity;
      if (--f.airFrames <= 0) {
        f.state = FighterState::Idle;
        f.airVelocity = 0;
      }
      return;
    default: break;
  }
  // When several attack buttons are down, the strongest claim wins: Special, then Heavy, then
  // Light. Any attack also takes precedence over jumping, blocking and walking.
  const MoveInfo* move = in.has(InputButton::Special) ? &c.special
                         : in.has(InputButton::Heavy) ? &c.heavy
                         : in.has(InputButton::Light) ? &c.light
                                                      : nullptr;
  if (move) {
    f.state = FighterState::Attacking;
    f.currentMove = move;
    f.moveFrame = 0;
    // Cleared for each new move; ApplyHit sets it so that one move lands at most once, however
    // many active frames it has.
    f.moveHit = false;
    return;
  }
  const float dt = static_cast<float>(frame_seconds_);
  // Direction is relative to facing, so Forward means towards the side faced; it wins over Back
  // when both are held.
  const int dir = in.has(InputButton::Forward) ? 1 : in.has(InputButton::Back) ? -1 : 0;
  if (in.has(InputButton::Up) && c.jumpFrames > 0) {
    f.state = FighterState::Jumping;
    f.airFrames = c.jumpFrames;
    // Distance per frame, not per second: a jumpDistance of 2 over 40 frames moves 0.05 a frame.
    // Without a direction the jump goes straight up.
    f.airVelocity = static_cast<float>(dir * f.facing) * c.jumpDistance / static_cast<float>(c.jumpFrames);
  } else if (in.has(InputButton::Block)) {
    f.state = FighterState::Blocking;
  } else if (in.has(InputButton::Down)) {
    f.state = FighterState::Crouching;
  } else if (dir != 0) {
    f.state = FighterState::Walking;
    f.position += static_cast<float>(dir * f.facing) * (dir > 0 ? c.walkSpeed : c.backWalkSpeed) * dt;
  } else {
    f.state = FighterState::Idle;
  }
}

// Changes nothing, so both attacks can be judged on the same state. `blocked` is written only when
// a move is returned.
const MoveInfo* Battle::Resolve(const Fighter& attacker, const Fighter& defender, bool& blocked) const {
  if (!attacker.inActiveFrames() || attacker.moveHit || defender.state == FighterState::KnockedOut) return nullptr;
  const MoveInfo& m = *attacker.currentMove;
  // Distance in front of the attacker; negative means the defender is behind and can't be hit.
  // Facing -1 at position 2, a defender at 0.5 is at reach 1.5.
  const float reach = (defender.position - attacker.position) * static_cast<float>(attacker.facing);
  if (reach < 0 || reach > m.range) return nullptr;
  if (m.height == AttackHeight::High && defender.state == FighterState::Crouching) return nullptr;
  if (m.height == AttackHeight::Low && defender.state == FighterState::Jumping) return nullptr;
  blocked = defender.state == FighterState::Blocking;
  return &m;
}

// `m` is passed in: a trade may already have interrupted the attacker's move.
void Battle::ApplyHit(Fighter& attacker, const MoveInfo& m, Fighter& defender, bool blocked) {
  attacker.moveHit = true;
  float damage = blocked ? m.chipDamage : m.damage;
  const bool mayKnockOut = !blocked && m.canKnockOut && !training_;
  // Leaves at least 1 life: at 5 life, 10 damage is cut to 4, and at 1 life or less it is cut to
  // 0.
  if (!mayKnockOut) damage = std::min(damage, std::max(0.0f, defender.currentLifePoints - 1));
  if (fw_.damageHook) damage = fw_.damageHook(defender, damage);
  if (!(damage > 0)) damage = 0;  // a hook's NaN or negative heals nobody
  if (blocked) {
    defender.state = FighterState::BlockStun;
    defender.stunFrames = m.blockStunFrames;
  } else {
    defender.state = FighterState::HitStun;
    defender.stunFrames = m.hitStunFrames;
    // A clean hit interrupts the defender's attack or jump; a blocked one has neither to cancel.
    defender.currentMove = nullptr;
    defender.airFrames = 0;
    defender.airVelocity = 0;
  }
  // May push the defender over the stage edge or too close; the position step of the next fight
  // frame corrects that.
  defender.position += static_cast<float>(attacker.facing) * m.pushBack;
  const float before = defender.currentLifePoints;
  defender.currentLifePoints = std::max(0.0f, before - damage);
  attacker.hitsLanded += blocked ? 0 : 1;
  // Counts life really lost, so damage beyond the defender's remaining life is not credited.
  attacker.damageDealt += before - defender.currentLifePoints;
  fw_.PlaySound(m.hitSound);
  fw_.NotifyHit(HitInfo{&attacker, &defender, &m, blocked, before - defender.currentLifePoints,
                        defender.currentLifePoints, frame_});
  if (stopped_) return;
  if (defender.currentLifePoints != before) fw_.NotifyLifePoints(defender.currentLifePoints, &defender);
}

void Battle::EndRound() {
  Fighter& w = *round_winner_;
  Fighter& l = opponent(w);
  ++w.roundsWon;
  for (Fighter* f : {&f1_, &f2_})
    if (f->state != FighterState::KnockedOut) f->state = FighterState::Idle;
  // A majority of the rounds decides the match: of 3, the second win does.
  const bool decided_now = w.roundsWon > config_->rounds.totalRounds / 2;
  if (decided_now) winner_ = &w;
  // Set before the notification below, so a round-end handler can already ask for the next round
  // and have it accepted.
  phase_ = decided_now ? Phase::Ending : Phase::BetweenRounds;
  wait_ = decided_now ? Frames(config_->rounds.endGameDelay) : Frames(config_->rounds.nextRoundDelay);
  // Without a battle display nobody else starts the next round.
  auto_next_ = !decided_now && fw_.battleGUI() == nullptr;
  fw_.NotifyRoundEnds(&w, &l);
  if (stopped_) return;
  // Perfect means the winner finished the round at full life.
  if (w.currentLifePoints >= w.maxLifePoints) Announce(config_->announcer.perfect, config_->announcer.perfectSound, &w);
  if (stopped_) return;
  if (decided_now && fw_.battleGUI() == nullptr) fw_.PlayVictoryMusic();
}

}  // namespace ringside::fighting
