#pragma once
// What one played session adds up to, and what many add up to: per ad placement (a format and
// an ad unit of the SDK) the requests, fills, show attempts, impressions, display failures,
// closes, ads cut off by the end of a run, completed rewarded videos and a fixed-size histogram
// of load latency; the game's ad outcome callbacks; rewarded offers, videos watched, coins paid
// and the doublings paid with their coins; battles, wins and the level reached; frames spent
// under an ad and in play, and up to the first impression; runs that ended in the quit dialog;
// every broken invariant; and the writes of the saved progress that never reached the disk (a
// full disk: the game played on in memory). Totals keep the same counts per player profile and
// exact per-session distributions (value -> sessions) of play time, battles, coins and time to
// the first ad, but no row per session: those go to the JSON file as they come (SessionRow).
// Played with a unit that has an eCPM (SessionStats::paid), a placement also adds up the revenue
// the network reported, in nano-USD, and the totals the sessions so played and their
// player-days; played with `[patience]` on, the sessions so played and the runs the player left
// out of patience. Those members are in the JSON only when some session was so played, so a run
// without them writes what it wrote before they were counted.
//
//   Totals all;
//   all.Add(session);                    // in session order
//   nlohmann::json j = all.ToJson();     // Totals::FromJson(j) reads it back exactly
//
// Everything is an integer (times are frames, latency bins of 10 ms), so adding shards in any
// grouping gives exactly the totals of one run over all of them. The JSON has "unsavedWrites"
// only when there were some.
//
// FromJson reads what ToJson wrote and refuses anything else with a StatsError naming the field
// ("totals.placements.Banner b.requests: -2 is negative"): a count that is not a whole number
// from 0 to 2^63 - 1, and counts that cannot be (wins are at most the battles; a placement's
// impressions at most its shows, its ads cut off at most its impressions, its completed videos
// at most its impressions not cut off, its timed loads at most its fills and no-fills; a
// distribution over other than the sessions; profiles that do not add up to the totals). The
// reader of a file checks the totals against its session rows (CheckSums). Merge refuses a sum
// that would overflow.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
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
// it was reached by, which every error names ("sliceRows[3].coins: -5 is negative"). It refers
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

// Load latency of a placement: real time from a load request to its loaded or load-failed event,
// in bins of 10 ms up to 30 s and one bin past that. Its size is fixed, whatever the number of
// loads, and histograms add exactly. A percentile is nearest-rank and reads as the upper edge of
// its bin (a load of 123 ms is in the bin that reads 130); in the last bin it reads 30000: 30 s
// or more.
struct LatencyHistogram {
  static constexpr int kBinMs = 10;
  static constexpr int kBins = 3000;  // then one for 30 s and more
  // bin (0 to kBins) -> loads in it; a bin without a load has no entry. Kept sparse: a run's
  // placements make one each, and a run sees a few dozen loads.
  std::map<std::int32_t, std::int64_t> counts;
  void Record(double seconds);
  void Add(const LatencyHistogram& o);
  std::int64_t total() const;
  // The nearest-rank p-th percentile (0 < p <= 100) in ms; none without a load.
  std::optional<std::int64_t> PercentileMs(double p) const;
  bool operator==(const LatencyHistogram&) const = default;
};

struct PlacementStats {
  std::int64_t requests = 0, fills = 0, noFills = 0;
  // shows: the game's show calls (a banner's or MRec's from hidden to shown); impressions: the
  // SDK's display events (a banner or MRec on screen with its ad for a second, once per show).
  std::int64_t shows = 0, impressions = 0, displayFailures = 0;
  // hidden: closed by the viewer; cutOff: on screen when the run ended, never closed.
  std::int64_t hidden = 0, cutOff = 0, rewards = 0;
  // Impressions that earned their reward (the video watched to its end), not counting one cut
  // off by the end of its run: at most impressions - cutOff.
  std::int64_t completed = 0;
  // What the network reported for the impressions, in nano-USD (each report rounded once to the
  // nearest); 0 for a unit without an eCPM.
  std::int64_t revenue = 0;
  LatencyHistogram loadLatency;
  void Add(const PlacementStats& o);
  bool operator==(const PlacementStats&) const = default;
};

inline constexpr int kMaxLevel = 20;

struct SessionStats {
  std::uint64_t index = 0;
  std::uint64_t seed = 0;
  std::string profile;
  std::int64_t runs = 0;
  std::int64_t impatientRuns = 0;  // runs the player left out of patience
  // Set for the lifetime by its player: some unit has an eCPM, and `[patience]` was on.
  bool paid = false, patience = false;
  std::int64_t playerDays = 0;  // the lifetime's runs spread over days: runs / runsPerDay, rounded up
  std::map<std::string, PlacementStats> placements;  // "Interstitial inter-1", "Banner banner-1", ...
  std::int64_t closedInterstitial = 0, rewardTrue = 0, rewardFalse = 0;
  std::int64_t rewardedOffers = 0, rewardedViews = 0, coinsPaid = 0;
  std::int64_t doublingsPaid = 0, adCoins = 0;  // doublings the ledger paid, and their coins
  std::int64_t battles = 0, wins = 0, rounds = 0;
  std::int32_t levelReached = 0;              // "levels" at the end
  std::int64_t adFrames = 0, playFrames = 0;  // from the game scene up: boot and splash are neither
  // Frames from the game scene up to the first impression of any placement, over the runs in a
  // row (a first impression in the second run counts the whole first run); -1: no impression.
  std::int64_t firstAdFrame = -1;
  std::int64_t quitRuns = 0;  // runs the player ended in the game's quit dialog
  bool quitAtEnd = false;     // the last run was one of them
  std::vector<std::string> violations;
  std::int64_t unsavedWrites = 0;  // left unsaved when the run ended
  // Adds one run of the lifetime: counts add up, the level is the run's.
  void AddRun(const SessionStats& run);
  bool operator==(const SessionStats&) const = default;
};

// What a session leaves in the JSON file, one row each: the per-session values the distributions
// and the paired comparisons are made of.
struct SessionRow {
  std::uint64_t index = 0;
  std::string profile;
  std::int64_t runs = 0, coins = 0, level = 0, battles = 0, adFrames = 0, playFrames = 0;
  std::int64_t firstAdFrame = -1, quitRuns = 0;
  bool quitAtEnd = false;
  std::vector<std::string> violations;
  static SessionRow Of(const SessionStats& s);
  nlohmann::json ToJson() const;
  static SessionRow FromJson(const JsonField& j);  // throws StatsError
  bool operator==(const SessionRow&) const = default;
};

// Exact per-session distribution: value -> number of sessions with it. Its size is the number of
// distinct values, not of sessions, and two add exactly.
using Distribution = std::map<std::int64_t, std::int64_t>;
// The nearest-rank p-th percentile (0 < p <= 100): the smallest value with at least p % of the
// sessions at or below it; none when empty.
std::optional<std::int64_t> Percentile(const Distribution& d, double p);

// What sessions add up to, for all of them or for one profile.
struct Counts {
  std::int64_t sessions = 0, runs = 0;
  std::map<std::string, PlacementStats> placements;
  std::int64_t closedInterstitial = 0, rewardTrue = 0, rewardFalse = 0;
  std::int64_t rewardedOffers = 0, rewardedViews = 0, coinsPaid = 0;
  std::int64_t doublingsPaid = 0, adCoins = 0;
  std::int64_t battles = 0, wins = 0, rounds = 0;
  std::array<std::int64_t, kMaxLevel + 1> levelFunnel{};  // sessions that ended on each "levels" value
  std::int64_t adFrames = 0, playFrames = 0;
  std::int64_t firstAdSessions = 0, firstAdFrames = 0;  // sessions with an impression, and their frames to it
  std::int64_t quitRuns = 0, quitSessions = 0;
  std::int64_t wrongPayouts = 0, stuckFlows = 0, exceptions = 0;
  std::int64_t unsavedWrites = 0;
  // Sessions played with an eCPM and their player-days; sessions played with `[patience]` on and
  // their runs left out of patience.
  std::int64_t paidSessions = 0, playerDays = 0, patienceSessions = 0, impatientRuns = 0;
  // Per session: frames in play, battles, coins paid, and frames to the first impression.
  Distribution playFramesDist, battlesDist, coinsDist, firstAdFramesDist;

  void Add(const SessionStats& s);
  // Adds what a session row holds: the sessions, runs, coins, battles, frames, levels, quits,
  // time to the first ad, broken invariants and the distributions.
  void AddRow(const SessionRow& r);
  // Those parts alone (what rows can be checked against).
  Counts RowPart() const;
  // Counts a broken invariant by its kind.
  void CountViolation(const std::string& violation);
  bool operator==(const Counts&) const = default;
};

struct Totals : Counts {
  double frameSeconds = 1.0 / 60.0;
  std::map<std::string, Counts> profiles;  // the same counts, per player profile
  // Kept for the table, the page and the replay lines, so that memory does not grow with the
  // sessions: the first broken sessions (index, profile, first violation) and the first
  // violations (index, text), by session index.
  static constexpr std::size_t kKeptBroken = 5, kKeptViolations = 200;
  struct Broken {
    std::uint64_t index;
    std::string profile;
    std::string violation;
    bool operator==(const Broken&) const = default;
  };
  std::vector<Broken> broken;
  std::vector<std::pair<std::uint64_t, std::string>> violations;

  void Add(const SessionStats& s);
  // Adds another set of totals (a shard); the kept sessions stay the first by index. Throws
  // StatsError, changing nothing, when a sum would overflow.
  void Merge(const Totals& other);
  // Keeps a session's broken invariants (Add does; a reader of rows calls it).
  void Keep(const SessionRow& r);
  // The JSON has no session rows and no kept sessions: those come from the rows.
  nlohmann::json ToJson() const;
  static Totals FromJson(const nlohmann::json& j);  // throws StatsError
  static Totals FromJson(const JsonField& j);       // errors name fields under j's path
  bool operator==(const Totals&) const = default;
};

// Adds `o` into `into`, each sum checked: throws StatsError naming `at` and the field when one
// would overflow (`into` is then part added).
void AddCounts(Counts& into, const Counts& o, const std::string& at);

// Refuses `said` (the counts read at `at`) unless it is what `what` ("the session rows") add up
// to, naming the first field that differs ("totals.battles: 5, but the session rows add up to 4").
void CheckSums(const JsonField& at, const Counts& said, const Counts& added, const std::string& what);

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
// the length of a frame, for figures per minute. The revenue figures (per placement its revenue
// per session, eCPM and share of the revenue; revenue per session, per player-day and eCPM of
// all) come only for a paid session, and runs per player and the runs left out of patience only
// for one played with patience, so a side without them compares as before. The names are those of the report's tables (a
// placement's are its row and its column).
std::vector<KpiTerm> SessionKpis(const SessionStats& s, double frameSeconds);

// The report's figures, computed once and shown three ways (the terminal table, the JSON's
// "figures", the HTML page): tables of lines, a label and one value per column (none: no value,
// as a rate of nothing). Values are rounded as shown (FigureText).
struct FigureTable {
  std::string title;
  std::string what;                  // what a line is: "placement", "figure"
  std::vector<std::string> columns;  // with their units: "fill rate (%)"
  struct Line {
    std::string label;  // with its unit: "time under an ad (% of time in the game)"
    std::vector<std::optional<double>> values;
  };
  std::vector<Line> lines;
};
// A table of each placement's revenue, and the revenue lines of the figures per session, come
// only when some session was paid; the lines of patience only when some was played with it.
std::vector<FigureTable> FigureTables(const Totals& t);
// A figure as it is shown: whole numbers as they are, others with 2 decimals below 10, 1 below
// 100 and none from there up; "-" for none.
std::string FigureText(std::optional<double> v);
nlohmann::json FiguresJson(const std::vector<FigureTable>& tables);

// The kind of an invariant's violation, by the prefix its text starts with.
inline constexpr const char* kWrongPayout = "wrong payout: ";
inline constexpr const char* kStuckFlow = "stuck flow: ";
inline constexpr const char* kException = "exception: ";

// "progress not saved: N writes did not reach the disk", the summary line of a run (or runs)
// whose store was left with unsaved writes.
std::string UnsavedProgressLine(std::int64_t unsavedWrites);

}  // namespace ringside::app
