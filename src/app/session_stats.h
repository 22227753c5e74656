#pragma once
// What one played session adds up to, and what many add up to: per ad placement (a format and
// an ad unit of the SDK) the requests, fills, shows, display failures and closes; the game's
// ad outcome callbacks; rewarded offers, videos watched and coins paid; battles, wins and the
// level reached; frames spent under an ad and in play; every broken invariant; and the writes of
// the saved progress that never reached the disk (a full disk: the game played on in memory).
//
//   Totals all;
//   all.Add(session);                    // in session order
//   nlohmann::json j = all.ToJson();     // Totals::FromJson(j) reads it back exactly
//
// Everything is an integer (times are frames), so adding shards in any grouping gives exactly
// the totals of one run over all of them. The JSON has "unsavedWrites" only when there were some.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ringside::app {

struct PlacementStats {
  std::int64_t requests = 0, fills = 0, noFills = 0, shows = 0, displayFailures = 0, hidden = 0, rewards = 0;
  void Add(const PlacementStats& o);
  bool operator==(const PlacementStats&) const = default;
};

inline constexpr int kMaxLevel = 20;

struct SessionStats {
  std::uint64_t index = 0;
  std::uint64_t seed = 0;
  std::string profile;
  std::int64_t runs = 0;
  std::map<std::string, PlacementStats> placements;  // "Interstitial inter-1", "Banner banner-1", ...
  std::int64_t closedInterstitial = 0, rewardTrue = 0, rewardFalse = 0;
  std::int64_t rewardedOffers = 0, rewardedViews = 0, coinsPaid = 0;
  std::int64_t battles = 0, wins = 0, rounds = 0;
  std::int32_t levelReached = 0;  // "levels" at the end
  std::int64_t adFrames = 0, playFrames = 0;
  std::vector<std::string> violations;
  std::int64_t unsavedWrites = 0;  // left unsaved when the run ended
  // Adds one run of the lifetime: counts add up, the level is the run's.
  void AddRun(const SessionStats& run);
  bool operator==(const SessionStats&) const = default;
};

struct Totals {
  std::int64_t sessions = 0, runs = 0;
  std::map<std::string, PlacementStats> placements;
  std::int64_t closedInterstitial = 0, rewardTrue = 0, rewardFalse = 0;
  std::int64_t rewardedOffers = 0, rewardedViews = 0, coinsPaid = 0;
  std::int64_t battles = 0, wins = 0, rounds = 0;
  std::array<std::int64_t, kMaxLevel + 1> levelFunnel{};  // sessions that ended on each "levels" value
  std::int64_t adFrames = 0, playFrames = 0;
  double frameSeconds = 1.0 / 60.0;
  std::int64_t wrongPayouts = 0, stuckFlows = 0, exceptions = 0;
  std::int64_t unsavedWrites = 0;
  // One row per session, in session order: the per-session charts need them.
  struct Row {
    std::uint64_t index;
    std::string profile;
    std::int64_t coins, level, adFrames, playFrames;
    std::vector<std::string> violations;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows;

  void Add(const SessionStats& s);
  // Adds another set of totals (a shard); rows stay sorted by session index.
  void Merge(const Totals& other);
  nlohmann::json ToJson() const;
  static Totals FromJson(const nlohmann::json& j);  // throws nlohmann::json::exception
  bool operator==(const Totals&) const = default;
};

// The kind of an invariant's violation, by the prefix its text starts with.
inline constexpr const char* kWrongPayout = "wrong payout: ";
inline constexpr const char* kStuckFlow = "stuck flow: ";
inline constexpr const char* kException = "exception: ";

// "progress not saved: N writes did not reach the disk", the summary line of a run (or runs)
// whose store was left with unsaved writes.
std::string UnsavedProgressLine(std::int64_t unsavedWrites);

}  // namespace ringside::app
