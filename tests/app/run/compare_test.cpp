// Paired sessions under two settings files: the interval's arithmetic against a direct
// computation, a file against itself, shards merged into the very file of one run, the example
// pair moving what its one setting must move, and both sides' invariants checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ringside_program.h"
#include "app/run/compare.h"
#include "app/run/game_run.h"
#include "scenes/game_settings.h"
#include "support/shipped_game.h"
#include "support/test_runtime.h"

namespace {

using namespace ringside;

// A settings file of the source tree, by its full path (the tests run elsewhere).
std::string Source(const std::string& file) { return RINGSIDE_SOURCE_DIR "/" + file; }

// With the shipped fighting configuration: sessions with battles to fight.
const scenes::GameSettings& Settings(const std::string& path) { return ringside::testing::ShippedGame(path); }
using ringside::testing::Slurp;

// Throws on a missing figure, so a renamed or dropped figure fails the test by its name. The
// reference points into `diffs`, so the vector passed in must outlive it.
const app::KpiDifference& Find(const std::vector<app::KpiDifference>& diffs, const std::string& name) {
  const auto it = std::find_if(diffs.begin(), diffs.end(), [&](const auto& d) { return d.name == name; });
  if (it == diffs.end()) throw std::runtime_error("no figure " + name);
  return *it;
}

// Paired sessions of one figure: (numA, denA, numB, denB).
struct Session {
  // `n` is a numerator and `d` a denominator, on side A and on side B. One element is one pair:
  // the first below is 3 of 4 on A against 1 of 4 on B.
  std::int64_t nA, dA, nB, dB;
};

// Each side's figure is the ratio of its sums, not the mean of the sessions' ratios. In the first
// case A is 17/22 and B is 8/22, so at scale 100 the difference is about -40.9. A session with no
// requests then weighs nothing, where a mean of ratios would divide by zero.
TEST(CompareArithmetic, TheIntervalIsTheDeltaMethodsOverThePairs) {
  const struct {
    const char* name;
    double scale;
    std::vector<Session> sessions;
  } cases[] = {
      {"a rate with varying requests", 100, {{3, 4, 1, 4}, {5, 5, 2, 6}, {0, 2, 0, 1}, {7, 9, 3, 8}, {2, 2, 2, 3}}},
      {"a mean per session", 1, {{120, 1, 150, 1}, {90, 1, 95, 1}, {300, 1, 280, 1}, {0, 1, 40, 1}}},
      {"large counts that barely vary",
       1,
       {{1000000007, 1, 1000000001, 1}, {1000000003, 1, 1000000002, 1}, {1000000004, 1, 1000000009, 1}}},
  };
  // The last case sits near 10^9 with a spread of a few units. Its squares are near 10^18, past
  // what a double holds exactly, so a variance taken from rounded sums of squares would lose the
  // spread.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::PairedKpis kpis;
    for (const Session& s : c.sessions)
      kpis.Add(std::vector<app::KpiTerm>{{"figure", "u", s.nA, s.dA, c.scale}},
               std::vector<app::KpiTerm>{{"figure", "u", s.nB, s.dB, c.scale}});
    // The same, computed session by session.
    using LD = long double;
    // Kept as a floating value because it divides below; an integer `n` would be one more
    // conversion to get right in `DA / n` and `zz / (n - 1) / n`.
    const LD n = static_cast<LD>(c.sessions.size());
    LD NA = 0, DA = 0, NB = 0, DB = 0;
    for (const Session& s : c.sessions) NA += s.nA, DA += s.dA, NB += s.nB, DB += s.dB;
    const LD RA = NA / DA, RB = NB / DB;
    // No mean is subtracted from `z` before squaring: the residuals `nA - RA * dA` add up to 0
    // over the sessions by the definition of `RA`, and those of B likewise.
    LD zz = 0;
    for (const Session& s : c.sessions) {
      // One session's pull on the difference: each side's residual over that side's mean
      // denominator. The sides are subtracted before squaring, which is what keeps the pairing;
      // squaring them apart would lose what the two sides have in common. This is A minus B while
      // `diff` is B minus A, but the square drops the sign.
      const LD z = (s.nA - RA * s.dA) / (DA / n) - (s.nB - RB * s.dB) / (DB / n);
      zz += z * z;
    }
    // For the second case the means are 127.5 and 141.25, so `diff` is 13.75. The `z` are -16.25,
    // 8.75, 33.75 and -26.25, their squares add up to 2168.75, and 1.96 * sqrt(2168.75 / 3 / 4) is
    // about 26.3: the interval runs from about -12.6 to 40.1.
    const double diff = static_cast<double>(c.scale * (RB - RA)),
                 half = static_cast<double>(1.96L * c.scale * std::sqrt(zz / (n - 1) / n));
    const app::KpiDifference d = kpis.Differences().at(0);
    // Relative to the difference and its half width, not to the sides' figures, with 1e-9 as the
    // floor. In the large-count case it is about 7e-9, finer than the step between doubles near
    // 10^9, so there `a` and `b` must be the very same double.
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(diff) + half);
    EXPECT_NEAR(*d.a, static_cast<double>(c.scale * RA), tolerance);
    EXPECT_NEAR(*d.b, static_cast<double>(c.scale * RB), tolerance);
    EXPECT_NEAR(*d.diff, diff, tolerance);
    EXPECT_NEAR(*d.low, diff - half, tolerance);
    EXPECT_NEAR(*d.high, diff + half, tolerance);
    // Rounding must not collapse the spread to 0, which the large counts would show first.
    EXPECT_GT(*d.high - *d.low, 0);

    // Added up in two halves, through the JSON, the sums are those of one pass.
    app::PairedKpis first, second;
    // Even indexes go to `first` and odd ones to `second`, so the merge also adds the sessions in
    // another order than `kpis` did.
    for (std::size_t i = 0; i < c.sessions.size(); ++i) {
      const Session& s = c.sessions[i];
      (i % 2 ? second : first)
          .Add(std::vector<app::KpiTerm>{{"figure", "u", s.nA, s.dA, c.scale}},
               std::vector<app::KpiTerm>{{"figure", "u", s.nB, s.dB, c.scale}});
    }
    // Only `second` passes through the JSON, as a shard's sums would. The comparison below is
    // exact, so the text must keep every digit.
    const nlohmann::json j = second.ToJson();
    first.Merge(app::PairedKpis::FromJson(app::JsonField(j, "")));
    EXPECT_EQ(first, kpis);
  }
}

TEST(CompareArithmetic, WhatCannotBeComputedIsNotApplicable) {
  app::PairedKpis one;
  // The difference needs one session only, 7 - 5 = 2. The spread divides by n - 1, which is 0
  // here, so the bounds stay empty.
  one.Add({{"coins", "", 5, 1, 1}}, {{"coins", "", 7, 1, 1}});
  const app::KpiDifference single = one.Differences().at(0);
  EXPECT_EQ(*single.diff, 2);
  EXPECT_FALSE(single.low) << "one session has no spread";

  app::PairedKpis kpis;
  // B's fill adds up to (0 + 1 + 2) / (2 + 2 + 2), which is 50 at scale 100, and "only B" to 3/3.
  // A's denominators stay 0, which must read as no value rather than as 0.
  for (int i = 0; i < 3; ++i) kpis.Add({{"fill", "%", 0, 0, 100}}, {{"fill", "%", i, 2, 100}, {"only B", "", i, 1, 1}});
  const std::vector<app::KpiDifference> d = kpis.Differences();
  EXPECT_FALSE(Find(d, "fill").a) << "no requests on A";
  EXPECT_EQ(*Find(d, "fill").b, 50);
  EXPECT_FALSE(Find(d, "fill").diff);
  EXPECT_FALSE(Find(d, "only B").a) << "a figure B alone has counts 0/0 on A";
  EXPECT_EQ(*Find(d, "only B").b, 1);

  // "fill" was first added in %, and a figure cannot change its unit between sessions.
  EXPECT_THROW(kpis.Add({{"fill", "per minute", 1, 1, 100}}, {}), app::StatsError) << "another unit";
  EXPECT_EQ(kpis.sessions(), 3) << "a refused session changes nothing";
}

TEST(CompareArithmetic, RefusesSumsItCannotHaveWritten) {
  app::PairedKpis kpis;
  kpis.Add({{"coins", "", 5, 1, 1}}, {{"coins", "", 7, 1, 1}});
  const struct {
    const char* field;
    nlohmann::json value;
    const char* message;
  } cases[] = {
      {"nA", "12a", "kpis[0].nA: \"12a\" is not a whole number in decimal"},
      {"nA", "012", "kpis[0].nA: \"012\" is not a whole number in decimal"},
      {"nA", 5, "kpis[0].nA: 5 is not a text"},
      {"nB", "170141183460469231731687303715884105728",
       "kpis[0].nB: \"170141183460469231731687303715884105... is past 128 bits"},
      {"dBdB", "-1", "kpis[0].dBdB: \"-1\" is a sum of squares below 0"},
  };
  // Each case spoils one field of sums that otherwise read, so the message can only come from that
  // field. It must name the field by its path in the JSON.
  for (const auto& c : cases) {
    nlohmann::json j = kpis.ToJson();
    j["kpis"][0][c.field] = c.value;
    try {
      app::PairedKpis::FromJson(app::JsonField(j, ""));
      ADD_FAILURE() << c.field << " read";
    } catch (const app::StatsError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  nlohmann::json j = kpis.ToJson();
  // The range is one wider below 0 than above: 2^127 is refused in the cases above, while -2^127
  // is read. A reader that parsed the digits first and negated them afterwards would overflow
  // here.
  j["kpis"][0]["nA"] = "-170141183460469231731687303715884105728";  // the least of 128 bits reads
  EXPECT_NO_THROW(app::PairedKpis::FromJson(app::JsonField(j, "")));
}

// The seed and `chaos` set here are repeated by the simulate shard and by the replay command
// expected further down; change them together.
app::CompareOptions Options(const std::string& a, const std::string& b, std::int64_t sessions) {
  app::CompareOptions o;
  o.run.sessions = sessions;
  o.run.seed = 7;
  o.run.chaos = true;
  o.run.jobs = 3;
  o.sides[0].settingsFile = a;
  o.sides[1].settingsFile = b;
  return o;
}

TEST(Compare, AFileAgainstItselfDiffersByZeroWithIntervalsOfWidthZero) {
  const std::string file = Source("config/ringside.toml");
  const app::Comparison c = app::Compare({&Settings(file), &Settings(file)}, Options(file, file, 6));
  EXPECT_EQ(c.totals[0], c.totals[1]);
  // Two runs without ads would also be equal, so this keeps the test from passing on nothing.
  EXPECT_GT(c.totals[0].placements.at("Interstitial inter-1").impressions, 0) << "the sessions did play ads";
  int measured = 0;
  for (const app::KpiDifference& d : c.kpis.Differences()) {
    SCOPED_TRACE(d.name);
    // Both sides ran the same file, so a figure without a value on A has none on B either.
    if (!d.a) continue;  // a unit the game never used
    ASSERT_TRUE(d.diff && d.low && d.high);
    // Exact zeros, without a tolerance: equal sides give equal ratios, and each session's
    // residuals cancel.
    EXPECT_EQ(*d.diff, 0);
    EXPECT_EQ(*d.low, 0);
    EXPECT_EQ(*d.high, 0);
    ++measured;
  }
  // Guards the `continue` above: if figures lost their values, the loop would check nothing and
  // still pass.
  EXPECT_GT(measured, 10);
}

TEST(Compare, ShardsMergeIntoTheFileOfOneRunAndOnlyTheirOwn) {
  ringside::testing::TempDir dir;
  const std::string a = Source("examples/compare_a.toml"), b = Source("examples/compare_b.toml");
  std::FILE* sink = std::tmpfile();
  // Shards count from 1. `bFile` is a parameter so that `other` can be played with A's file on
  // both sides, which gives a shard whose B settings do not match those of `s1`.
  const auto play = [&](int shard, int count, const std::string& json, const std::string& bFile) {
    app::CompareOptions o = Options(a, bFile, 5);
    o.run.shardIndex = shard;
    o.run.shardCount = count;
    o.run.json = (dir.path() / json).string();
    EXPECT_EQ(app::RunCompare({&Settings(a), &Settings(bFile)}, o, sink, sink), 0) << Slurp(sink);
    return o.run.json;
  };
  const std::string whole = play(1, 1, "whole.json", b), s1 = play(1, 2, "s1.json", b), s2 = play(2, 2, "s2.json", b),
                    other = play(2, 2, "other.json", a);
  app::SimulateOptions output;
  output.json = (dir.path() / "merged.json").string();
  // The shards are given in reverse, and the result must still equal the single run's file to the
  // byte.
  EXPECT_EQ(app::RunCompareMerge({s2, s1}, output, sink, sink), 0) << Slurp(sink);
  EXPECT_EQ(ringside::testing::ReadFile(output.json), ringside::testing::ReadFile(whole));

  // A simulate shard of the same sessions, beside a compare one.
  app::SimulateOptions sim;
  // Sessions, seed, chaos and shard match those of the compare shards, so the kind of file is what
  // is left to refuse.
  sim.sessions = 5;
  sim.seed = 7;
  sim.chaos = true;
  sim.settingsFile = a;
  sim.shardIndex = 2;
  sim.shardCount = 2;
  sim.json = (dir.path() / "simulate.json").string();
  ASSERT_EQ(app::RunSimulate(Settings(a), sim, sink, sink), 0);

  const struct {
    std::vector<std::string> files;
    std::string message;
  } cases[] = {
      {{s1}, "1 of 2 shards given"},
      {{s1, s1}, s1 + ": shard 1 is there twice"},
      {{s1, other}, other + ": b.fingerprint.settings: sha256:"},
      {{s1, sim.json}, sim.json + ": a file of simulate, not of compare"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::FILE* err = std::tmpfile();
    // A fresh path that no earlier step wrote, so its absence below shows that a refused merge
    // leaves no file behind.
    output.json = (dir.path() / "refused.json").string();
    EXPECT_EQ(app::RunCompareMerge(c.files, output, err, err), 2);
    const std::string said = Slurp(err);
    EXPECT_NE(said.find("ringside simulate merge: " + c.message), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(output.json));
    std::fclose(err);
  }
  // On the command line, simulate's merge hands compare files over, whichever comes first.
  ringside::test_support::ProgramLaunch launch;
  // The simulate file comes first here and second in the cases above; the message must blame the
  // same file both times.
  launch.args = {"simulate", "merge", sim.json, s1};
  const auto mixed = ringside::test_support::RunRingside(launch);
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find(sim.json + ": a file of simulate, not of compare"), std::string::npos) << mixed.err;
  // `output.json` still names the refused path, which this merge now writes.
  launch.args = {"simulate", "merge", s1, s2, "--json", output.json};
  EXPECT_EQ(ringside::test_support::RunRingside(launch).status, 0);
  EXPECT_EQ(ringside::testing::ReadFile(output.json), ringside::testing::ReadFile(whole));
  std::fclose(sink);
}

// The example pair differs in the interstitial unit's fill alone: with it off there are no
// interstitial impressions, and the time under an ad falls.
TEST(Compare, TheExamplePairMovesWhatItsOneSettingMoves) {
  ringside::testing::TempDir dir;
  const std::string json = (dir.path() / "pair.json").string(), page = (dir.path() / "pair.html").string();
  ringside::test_support::ProgramLaunch launch;
  launch.args = {"simulate",
                 "compare",
                 "examples/compare_a.toml",
                 "examples/compare_b.toml",
                 "--sessions",
                 "20",
                 "--jobs",
                 "4",
                 "--seed",
                 "3",
                 "--chaos",
                 "--json",
                 json,
                 "--report",
                 page};
  const auto run = ringside::test_support::RunRingside(launch);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Interstitial inter-1 impressions per session"), std::string::npos) << run.out;

  const app::CompareShard file = app::ReadCompareShard(ringside::testing::ReadFile(json));
  const std::vector<app::KpiDifference> d = file.comparison.kpis.Differences();
  for (const char* name : {"Interstitial inter-1 impressions per session", "time under an ad"}) {
    SCOPED_TRACE(name);
    const app::KpiDifference& k = Find(d, name);
    ASSERT_TRUE(k.diff && k.low && k.high);
    EXPECT_LT(*k.diff, 0);
    // With the seed fixed the sessions repeat, so this does not fail by chance from run to run.
    EXPECT_LT(*k.high, 0) << "the interval leaves 0 out";
    EXPECT_LE(*k.low, *k.diff);
    EXPECT_GE(*k.high, *k.diff);
  }
  // A 0 and not an empty value: B still makes requests and none is filled. Without requests the
  // denominator would be 0 and there would be no rate.
  EXPECT_EQ(*Find(d, "Interstitial inter-1 fill rate").b, 0);
  const std::string html = ringside::testing::ReadFile(page);
  EXPECT_NE(html.find("examples/compare_a.toml) against B (examples/compare_b.toml)"), std::string::npos);
  EXPECT_NE(html.find("<svg"), std::string::npos);
}

TEST(Compare, ABrokenInvariantOnOneSideFailsTheRunWithItsReplay) {
  const std::string file = Source("config/ringside.toml");
  app::CompareOptions o = Options(file, file, 2);
  // Only B gets the hook, so A's count must stay at 0 while B reports one exception for each of
  // its 2 sessions.
  o.sides[1].prepare = [](app::GameRun&) { throw std::runtime_error("the B side's fault"); };
  std::FILE* out = std::tmpfile();
  // Status 1 is a run that was played and broke an invariant; refused options and files give 2.
  EXPECT_EQ(app::RunCompare({&Settings(file), &Settings(file)}, o, out, out), 1);
  const std::string said = Slurp(out);
  EXPECT_NE(said.find("A (" + file + "): invariants: wrong payouts 0, stuck flows 0, exceptions 0"), std::string::npos)
      << said;
  EXPECT_NE(said.find("B (" + file + "): invariants: wrong payouts 0, stuck flows 0, exceptions 2"), std::string::npos)
      << said;
  // The replay is a plain simulate of the failing side's own settings file, narrowed to one
  // session, with the seed and chaos of the run.
  EXPECT_NE(said.find("exception: the B side's fault\n  replay: ringside simulate --settings " + file +
                      " --sessions 2 --seed 7 --chaos --session 0"),
            std::string::npos)
      << said;
  std::fclose(out);
}

TEST(Compare, RefusesBadOptionsBeforeAnySession) {
  const std::string a = "examples/compare_a.toml", b = "examples/compare_b.toml";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--shard", "3/2"}, "ringside simulate compare: --shard 3/2: expected I/N"},
      {{"--sessions", "0"}, "Value 0 not in range"},
      {{"--seed", "-1"}, "\"-1\" is not a whole number"},
      {{"--json", "/nonexistent/c.json"}, "ringside simulate compare: --json /nonexistent/c.json: its folder"},
      {{"--report", ""}, "ringside simulate compare: --report: no file name given"},
      {{"--profile", "nobody"}, "ringside simulate compare: --profile nobody: not mix or one of"},
      {{"--fighting", "/nonexistent.toml"}, "/nonexistent.toml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ringside::test_support::ProgramLaunch launch;
    // The bad option is appended to a command line that is otherwise complete. With 100000
    // sessions asked for, an option checked only after playing would likely hit the limit below
    // and end with status 137 instead of 2.
    launch.args = {"simulate", "compare", a, b, "--sessions", "100000"};
    launch.args.insert(launch.args.end(), c.args.begin(), c.args.end());
    launch.limit = std::chrono::seconds(20);
    const auto run = ringside::test_support::RunRingside(launch);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "nothing played";
  }
  // In turn: B's file is left out, an option stands before the subcommand, and a settings file
  // does not exist.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"simulate", "compare", a},
                                               {"simulate", "--sessions", "5", "compare", a, b},
                                               {"simulate", "compare", a, "examples/missing.toml"}}) {
    ringside::test_support::ProgramLaunch launch;
    launch.args = args;
    launch.limit = std::chrono::seconds(20);
    EXPECT_EQ(ringside::test_support::RunRingside(launch).status, 2) << ::testing::PrintToString(args);
  }
}

}  // namespace
