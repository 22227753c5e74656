#pragma once
// How much of the interstitials a simulated player puts up with: the `[patience]` table, an
// assumption the studio sets for `ringside run` and `ringside simulate` (off unless `enabled`).
//
//   [patience]
//   enabled = true
//   windowSeconds = 180               # earlier interstitials displayed this recently count too
//   quitChancePerInterstitial = 0.04  # chance of leaving at a close, per interstitial counted
//   fewerRuns = 1                     # returning runs the lifetime loses after a run left that way
//
// The game never reads it: app/run/patience.h plays it.
//
// The `[simulate]` table holds the other assumption about players that figures rest on:
//
//   [simulate]
//   runsPerDay = 2    # app launches a player makes in a day: a session's runs / this, rounded up, are its player-days
#include <cstdint>

#include "scenes/settings_file.h"

namespace ringside::scenes {

struct PatienceSettings {
  bool enabled = false;
  double windowSeconds = 180;
  double quitChancePerInterstitial = 0.04;
  std::int32_t fewerRuns = 1;
  bool operator==(const PatienceSettings&) const = default;
};

struct SimulateSettings {
  std::int32_t runsPerDay = 2;
  bool operator==(const SimulateSettings&) const = default;
};

// Reads `[patience]` onto `p`; a value out of range is the file's usual one-line SettingsError.
void BindPatience(SettingsFile& f, PatienceSettings& p);
void BindSimulate(SettingsFile& f, SimulateSettings& s);

}  // namespace ringside::scenes
