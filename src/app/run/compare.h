#pragma once
// `ringside simulate compare A.toml B.toml`: one seeded player population played under two
// settings files, figure by figure, so that a studio sees what a change of placement does to
// impressions, ad time, coins and how far players get. Session k is played under A and under B
// with the same SessionSetup (seed, profile, chaos, index) by one task of the pool, so the
// difference between the sides is the settings', not the luck of the draw, and 2 x N sessions on
// J jobs take the time of two runs of N.
//
//   CompareOptions o;
//   o.run.sessions = 2000; o.run.chaos = true;
//   o.sides[0].settingsFile = "examples/compare_a.toml"; o.sides[1].settingsFile = "...b.toml";
//   Comparison c = Compare({&a, &b}, o);                  // the figures and each side's totals
//   int status = RunCompare({&a, &b}, o, stdout, stderr);  // table, files, exit status
//   int status = RunCompareMerge({"c1.json", "c2.json"}, {.json = "all.json"}, stdout, stderr);
//
// The interval: a figure of a side is scale x (sum of num) / (sum of den) over the sessions
// (SessionKpis), R = N/D. The difference B - A has, by the delta method over the paired
// sessions, the linearised per-session difference
//   z_i = (nA_i - RA dA_i) / mean(dA) - (nB_i - RB dB_i) / mean(dB)
// whose mean is 0; the 95 % interval is diff +- 1.96 x scale x sqrt(var(z) / n), var(z) the
// sample variance (over n - 1). Only exact integer sums are kept per figure: the sums of nA, dA,
// nB, dB and their ten second moments, in 128 bits, with n the sessions. So shards add up
// exactly, a merge is byte for byte the file of one run, and two identical sides (every sum of A
// equal to that of B, the cross moments equal to the own ones) give exactly 0 with an interval
// of width 0. A figure named on one side only (a unit only B has) counts 0/0 on the other. A side
// whose denominators sum to 0 has no value and the figure no difference; fewer than 2 sessions
// give no interval: both print "n/a".
//
// Both sides' totals are kept as simulate keeps them, with their invariants: exit status 1 when
// one broke on either side (each side's broken sessions listed with the command that replays
// them under that side's settings), else 3 when some saved progress did not reach the disk, 2
// for bad options or files, before any session is played. A shard plays the sessions simulate's
// shard would; RunCompareMerge adds compare shards up (their JSON has "compare" at the top) and
// refuses simulate's files, fingerprints that differ on either side, and shards missing or
// given twice, naming the file and the field.
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run/session_stats.h"
#include "app/run/simulate.h"

namespace ringside::scenes {
class GameSettings;
}

namespace ringside::app {

class GameRun;

// One figure's sums over paired sessions, exact.
struct PairedSums {
  std::string unit;
  double scale = 1;
  __int128 nA = 0, dA = 0, nB = 0, dB = 0;
  __int128 nAnA = 0, dAdA = 0, nAdA = 0, nBnB = 0, dBdB = 0, nBdB = 0;
  __int128 nAnB = 0, nAdB = 0, dAnB = 0, dAdB = 0;
  bool operator==(const PairedSums&) const = default;
};

// What a figure comes to; empty where it is "n/a".
struct KpiDifference {
  std::string name, unit;
  std::optional<double> a, b, diff, low, high;
};

// The figures of many paired sessions. Throws StatsError, changing nothing, when a sum would
// overflow or a figure's unit or scale is not the one it had.
class PairedKpis {
 public:
  // One session under A and the same session under B.
  void Add(const SessionStats& a, const SessionStats& b, double frameSeconds);
  // One session's figures, as SessionKpis gives them (for tests of the arithmetic).
  void Add(const std::vector<KpiTerm>& a, const std::vector<KpiTerm>& b);
  void Merge(const PairedKpis& other);

  std::int64_t sessions() const { return sessions_; }
  const std::map<std::string, PairedSums>& sums() const { return kpis_; }
  // By name; the delta method's interval, as above.
  std::vector<KpiDifference> Differences() const;

  nlohmann::json ToJson() const;
  static PairedKpis FromJson(const JsonField& j);  // throws StatsError naming the field
  bool operator==(const PairedKpis&) const = default;

 private:
  std::int64_t sessions_ = 0;
  std::map<std::string, PairedSums> kpis_;
};

KpiDifference Difference(const std::string& name, const PairedSums& s, std::int64_t n);

struct CompareSide {
  std::string settingsFile;
  std::string settingsHash;  // read from the file by RunCompare when empty
  std::function<void(GameRun&)> prepare;  // each run of this side, before it boots; for tests
  std::map<std::string, std::string> assumptions;  // of its settings (Assumptions): set by RunCompare
};

struct CompareOptions {
  // Sessions, jobs, seed, profile, chaos, shard, the fighting file, outputs and version; its
  // settings and prepare are the sides'.
  SimulateOptions run;
  std::array<CompareSide, 2> sides;
};

struct Comparison {
  PairedKpis kpis;
  std::array<Totals, 2> totals;
  // Each side's session rows, in session order; held in memory (a compare is two runs of the
  // size a person reads side by side, not a batch job's).
  std::array<std::vector<SessionRow>, 2> rows;
};

// The options of one side as simulate would have them: for its fingerprint and replay commands.
SimulateOptions SideOptions(const CompareOptions& o, int side);

using SettingsPair = std::array<const scenes::GameSettings*, 2>;

// Plays the shard's sessions under both settings; `progress(done, total)` on the calling thread.
Comparison Compare(const SettingsPair& settings, const CompareOptions& o,
                   const std::function<void(std::int64_t, std::int64_t)>& progress = {});

nlohmann::json ComparisonJson(const CompareOptions& o, const Comparison& c);
// The terminal table: figure, unit, A, B, B - A, 95 % interval.
std::string ComparisonTable(const Comparison& c);
// The page: each figure's difference with its interval around a zero line, by placement.
std::string ComparisonHtml(const CompareOptions& o, const Comparison& c);

// A compare shard's file. Throws StatsError naming the field ("b.totals.sessions: ...").
struct CompareShard {
  CompareOptions options;
  Comparison comparison;
};
CompareShard ReadCompareShard(std::string_view text);
// Whether the file at `path` reads as compare's (simulate's merge hands those over here).
bool IsCompareFile(const std::string& path);

int RunCompare(const SettingsPair& settings, const CompareOptions& o, std::FILE* out, std::FILE* err);
int RunCompareMerge(const std::vector<std::string>& files, const SimulateOptions& output, std::FILE* out,
                    std::FILE* err);

}  // namespace ringside::app
