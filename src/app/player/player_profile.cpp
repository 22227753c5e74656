/*
 * Keeps the player profiles in one constant table and serves it whole, by exact name, as a joined
 * list of names, or one row at random.
 */
#include "app/player/player_profile.h"

namespace ringside::app {

namespace {
constexpr PlayerProfile kProfiles[] = {
    {"watcher", "takes every rewarded video it is offered", 1.0, 0.0, 0.0, 0.6f},
    {"skipper", "never takes a rewarded video", 0.0, 0.0, 0.0, 0.6f},
    {"restless", "walks out of menus and pauses fights now and then; takes half the videos", 0.5, 0.15, 0.03, 0.45f},
};
}  // namespace

std::span<const PlayerProfile> Profiles() { return kProfiles; }

const PlayerProfile* FindProfile(std::string_view name) {
  for (const PlayerProfile& p : kProfiles)
    if (p.name == name) return &p;
  return nullptr;
}

std::string ProfileNames() {
  std::string out;
  for (const PlayerProfile& p : kProfiles) out += (out.empty() ? "" : ", ") + std::string(p.name);
  return out;
}

const PlayerProfile& DrawProfile(std::mt19937_64& rng) {
  // Both ends of the distribution are included, hence the size minus one: with three rows it draws
  // 0, 1 or 2.
  return kProfiles[std::uniform_int_distribution<std::size_t>(0, std::size(kProfiles) - 1)(rng)];
}

}  // namespace ringside::app
