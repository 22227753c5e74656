#pragma once
// What one played session adds up to, and what many add up to: per ad placement (a format and
// an ad unit of the SDK) the requests, fills, show attempts, impressions, display failures,
// closes and ads cut off by the end of a run; the game's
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
//
// FromJson reads what ToJson wrote and refuses anything else with a StatsError naming the field
// ("sessionRows[3].coins: -5 is negative"): a count that is not a whole number from 0 to
// 2^63 - 1, and totals that cannot add up from their rows (sessions, the level funnel, coins,
// frames and broken invariants are each the sum over the session rows; wins are at most the
// battles; a placement's impressions at most its shows, its ads cut off at most its impressions;
// rows come in rising session order). Merge refuses a sum that would overflow.
#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ringside::app {

class StatsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Strict reading of JSON written by ToJson and of the files that carry it: a value with the path
// it was reached by, which every error names ("sessionRows[3].coins: -5 is negative"). It refers
// to the value, which must outlive it.
//
//   JsonField root{j, ""};
//   std::int64_t wins = root["totals"]["wins"].Count();   // "totals.wins: missing"
class JsonField {
 public:
  JsonField(const nlohmann::json& value, std::string path) : value_(value), path_(std::move(path)) {}

  // A member of an object (an error when this is no object or it is missing).
  JsonField operator[](std::string_view name) const;
  bool Has(std::string_view name) const { return value_.is_object() && value_.contains(name); }
  // The items of an array, each with its path.
  std::vector<JsonField> Items() const;
  // The members of an object, by name.
  std::vector<std::pair<std::string, JsonField>> Members() const;

  std::int64_t Count() const { return Int(0, INT64_MAX); }
  std::int64_t Int(std::int64_t min, std::int64_t max) const;  // a whole number in [min, max]
  std::uint64_t Unsigned() const;
  double Number() const;
  bool Bool() const;
  const std::string& String() const;

  const nlohmann::json& value() const { return value_; }
  const std::string& path() const { return path_; }
  [[noreturn]] void Fail(const std::string& what) const;
  std::string Shown() const;  // the value as an error quotes it: short, on one line

 private:
  const nlohmann::json& value_;
  std::string path_;
};

struct PlacementStats {
  std::int64_t requests = 0, fills = 0, noFills = 0;
  // shows: the game's show calls (a banner's or MRec's from hidden to shown); impressions: the
  // SDK's display events (a banner or MRec on screen with its ad for a second, once per show).
  std::int64_t shows = 0, impressions = 0, displayFailures = 0;
  // hidden: closed by the viewer; cutOff: on screen when the run ended, never closed.
  std::int64_t hidden = 0, cutOff = 0, rewards = 0;
  void Add(const PlacementStats& o);
  bool operator==(const PlacementStats&) const = default;
};

inline constexpr int kMaxLevel = 20;

struct SessionStats {
  std::uint64_t index = 0;
  std::uint64_t seed = 0;
  std::string profile;
  std::int64_t runs = 0;
  std::int64_t impatientRuns = 0;
  std::map<std::string, PlacementStats> placements;  // "Interstitial inter-1", "Banner banner-1", ...
  std::int64_t closedInterstitial = 0, rewardTrue = 0, rewardFalse = 0;
  std::int64_t rewardedOffers = 0, rewardedViews = 0, coinsPaid = 0;
  std::int64_t battles = 0, wins = 0, rounds = 0;
  std::int32_t levelReached = 0;              // "levels" at the end
  std::int64_t adFrames = 0, playFrames = 0;  // from the game scene up: boot and splash are neither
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
  // Counts a broken invariant by its kind.
  void CountViolation(const std::string& violation);
  // Adds another set of totals (a shard); rows stay sorted by session index. Throws StatsError,
  // changing nothing, when a sum would overflow.
  void Merge(const Totals& other);
  nlohmann::json ToJson() const;
  static Totals FromJson(const nlohmann::json& j);  // throws StatsError
  static Totals FromJson(const JsonField& j);       // errors name fields under j's path
  bool operator==(const Totals&) const = default;
};

// One figure of a session as a ratio of two counts. Over many sessions the figure is
// scale x (sum of num) / (sum of den): a mean per session when den is 1, a rate such as a fill
// rate when den counts the requests. Paired sessions of two set-ups compare figure by figure.
struct KpiTerm {
  std::string name;  // "Interstitial inter-1 fill rate", "battles per session"
  std::string unit;  // "%", "", "per minute of play"
  std::int64_t num = 0, den = 0;
  double scale = 1;
};
// The figures of one session, in a fixed order for a given set of placements; `frameSeconds` is
// the length of a frame, for figures per minute.
std::vector<KpiTerm> SessionKpis(const SessionStats& s, double frameSeconds);

// The kind of an invariant's violation, by the prefix its text starts with.
inline constexpr const char* kWrongPayout = "wrong payout: ";
inline constexpr const char* kStuckFlow = "stuck flow: ";
inline constexpr const char* kException = "exception: ";

// "progress not saved: N writes did not reach the disk", the summary line of a run (or runs)
// whose store was left with unsaved writes.
std::string UnsavedProgressLine(std::int64_t unsavedWrites);

}  // namespace ringside::app
