#pragma once
// The simulated player's patience with interstitials (the SDK's Interstitial format; rewarded
// interstitials and app-open ads do not count): at each interstitial that closes, the
// player leaves the game with a chance of `quitChancePerInterstitial` times the interstitials it
// has seen within the last `windowSeconds` of the run (the one closing and those displayed in
// the window before it), at most 1. The settings are `[patience]` (scenes/patience_settings.h).
//
//   Patience p(settings.patience, runSeed);
//   p.Displayed(t);                 // an interstitial on screen at t (real time of the run)
//   if (p.Closed(t2)) ...           // closed at t2: true when the player leaves now
//
// The draws come from a generator of the patience's own, so the run's other draws do not move;
// GameRun makes none at all while patience is off. The window is the run's: a returning run
// starts with none seen.
#include <cstdint>
#include <deque>
#include <random>
#include <string>

#include "scenes/patience_settings.h"

namespace ringside::app {

// The chance of leaving at a close with `seen` interstitials counted.
double QuitChance(const scenes::PatienceSettings& s, int seen);

class Patience {
 public:
  Patience(const scenes::PatienceSettings& settings, std::uint64_t runSeed);

  void Displayed(double t);
  // The open interstitial closed at t: one draw. False, without a draw, when none was displayed.
  bool Closed(double t);
  // What a close at t would count: the open interstitial and the earlier ones displayed since
  // t - windowSeconds.
  int Seen(double t) const;
  std::int64_t draws() const { return draws_; }
  const scenes::PatienceSettings& settings() const { return settings_; }

 private:
  scenes::PatienceSettings settings_;
  std::mt19937_64 rng_;
  std::deque<double> earlier_;  // display times of closed interstitials, oldest first
  bool open_ = false;
  double openSince_ = 0;
  std::int64_t draws_ = 0;
};

// The assumption on one line, for every result played with it ("patience: ..."); empty while
// patience is off.
std::string PatienceText(const scenes::PatienceSettings& s);

}  // namespace ringside::app
