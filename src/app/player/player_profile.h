#pragma once
// The kinds of player the autopilot plays, as data: how often each one takes a rewarded offer,
// walks out of a menu, pauses a fight, and how well it fights.
//
//   const PlayerProfile* p = FindProfile("watcher");   // null for an unknown name
//   const PlayerProfile& q = DrawProfile(rng);         // the "mix": one of the profiles, evenly
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>

namespace ringside::app {

struct PlayerProfile {
  std::string_view name;
  std::string_view about;
  double watchesRewarded;  // chance of taking a rewarded offer when one is shown
  double leavesMenus;      // chance, per decision on a menu, of pressing its way back or out
  double pausesBattles;    // chance, per decision in a fight, of pressing pause
  float skill;             // of the fighting autopilot, 0 to 1
};

std::span<const PlayerProfile> Profiles();
const PlayerProfile* FindProfile(std::string_view name);
// The profile names joined by ", ".
std::string ProfileNames();
const PlayerProfile& DrawProfile(std::mt19937_64& rng);

}  // namespace ringside::app
