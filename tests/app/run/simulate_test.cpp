// Sessions played by the autopilot: the same seed gives the same totals on any number of jobs,
// shards merge into exactly the whole run, and the invariant checks catch a stuck flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ads/mediation/ads_manager_general.h"
#include "app/ringside_program.h"
#include "app/run/game_run.h"
#include "app/run/idle_run.h"
#include "app/run/simulate.h"
#include "scenes/fighting_settings.h"
#include "scenes/game_settings.h"
#include "support/shipped_game.h"
#include "support/test_runtime.h"

namespace {

using namespace ringside;

const scenes::GameSettings& Settings() { return ringside::testing::ShippedGame(); }

TEST(Simulate, SameSeedSameTotalsWhateverTheJobsAndShardsMergeExactly) {
  app::SimulateOptions o;
  o.sessions = 6;
  o.seed = 11;
  o.chaos = true;
  const app::Totals one = app::Simulate(Settings(), o);
  // Only the number of jobs differs between the two runs, so state leaking from one session to
  // another, or a sum that depends on finishing order, would show up as a difference.
  o.jobs = 3;
  const app::Totals three = app::Simulate(Settings(), o);
  EXPECT_EQ(one, three);
  EXPECT_EQ(one.sessions, 6);
  EXPECT_GT(one.placements.at("Interstitial inter-1").shows, 0) << "the sessions did play ads";

  app::Totals merged;
  for (int shard : {2, 1}) {  // in any order
    app::SimulateOptions s = o;
    // Shard 2 holds sessions 1, 3 and 5 and is merged first; shard 1 brings 0, 2 and 4.
    s.shardIndex = shard;
    s.shardCount = 2;
    // Through the JSON, as `merge` reads the files.
    merged.Merge(app::Totals::FromJson(app::SimulationJson(s, app::Simulate(Settings(), s))["totals"]));
  }
  EXPECT_EQ(merged.ToJson(), one.ToJson());
  // The equalities above would also hold if the seed were ignored; a second seed rules that out.
  o.seed = 12;
  EXPECT_NE(app::Simulate(Settings(), o).ToJson(), one.ToJson());
}

// A shard file as simulate writes it, made without playing: one row per session of the slice.
nlohmann::json ShardJson(int index, int count, std::int64_t sessions, std::uint64_t seed = 1) {
  // The totals and the rows are filled from the same stats, because a merge checks one against the
  // other.
  app::SimulateOptions o;
  o.sessions = sessions;
  o.seed = seed;
  o.shardIndex = index;
  o.shardCount = count;
  app::Totals t;
  std::vector<app::SessionRow> rows;
  // Shard numbers start at 1 and session indexes at 0. For shard 1 of 2 with 3 sessions this
  // visits 0 and 2; shard 2 visits only 1.
  for (std::int64_t i = index - 1; i < sessions; i += count) {
    app::SessionStats s;
    s.index = static_cast<std::uint64_t>(i);
    s.profile = "skipper";
    // Runs, battles and wins go down in that order, as a merge refuses more wins than battles. The
    // messages expected further down are multiples of these numbers, so changing one means
    // changing them too.
    s.runs = 3;
    s.battles = 2;
    s.wins = 1;
    s.coinsPaid = 100;
    s.levelReached = 1;
    s.adFrames = 10;
    s.playFrames = 50;
    s.firstAdFrame = 5;
    t.Add(s);
    rows.push_back(app::SessionRow::Of(s));
  }
  return app::SimulationJson(o, t, rows);
}

std::string Write(const std::filesystem::path& path, const nlohmann::json& j) {
  // The temporary stream is closed at the end of the statement, so the file is complete before its
  // path is handed out.
  std::ofstream(path) << j.dump();
  return path.string();
}

using ringside::testing::Slurp;

TEST(Simulate, MergeRefusesShardsThatDoNotBelongTogether) {
  ringside::testing::TempDir dir;
  // With 3 sessions, a holds 0 and 2 and b holds 1. The third file covers the same slice as b but
  // comes from seed 9.
  const std::string a = Write(dir.path() / "a.json", ShardJson(1, 2, 3)),
                    b = Write(dir.path() / "b.json", ShardJson(2, 2, 3)),
                    other = Write(dir.path() / "c.json", ShardJson(2, 2, 3, 9));
  // Takes both the normal output and the errors of the merges; a tmpfile disappears when it is
  // closed.
  std::FILE* sink = std::tmpfile();
  const std::string merged = (dir.path() / "all.json").string();
  app::SimulateOptions output;
  output.json = merged;
  EXPECT_EQ(app::RunMerge({a, b}, output, sink, sink), 0) << Slurp(sink);
  std::ifstream in(merged);
  // Compared as parsed JSON with a file made for shard 1 of 1, so the fingerprint, the rows and
  // the shard fields must match too, not just the sums.
  EXPECT_EQ(nlohmann::json::parse(in), ShardJson(1, 1, 3)) << "the merge is the whole run";
  EXPECT_EQ(app::RunMerge({a}, {}, sink, sink), 2) << "a shard missing";
  // Two files for two shards, but sessions 0 and 2 would count twice and session 1 not at all.
  EXPECT_EQ(app::RunMerge({a, a}, {}, sink, sink), 2) << "a shard twice";
  EXPECT_EQ(app::RunMerge({a, other}, {}, sink, sink), 2) << "another run";
  EXPECT_EQ(app::RunMerge({a, (dir.path() / "missing.json").string()}, {}, sink, sink), 2);
  std::fclose(sink);
}

// Shards carry what produced them: two slices played under different settings files do not add
// up, and are refused by name; slices of one settings file merge into the very file of one run.
TEST(Simulate, MergeRefusesShardsOfDifferentSettings) {
  ringside::testing::TempDir dir;
  const std::string a = (dir.path() / "a.toml").string(), b = (dir.path() / "b.toml").string();
  // Both copies hold the same settings. The line appended to b is a TOML comment, so only the
  // bytes differ, and that alone must make its shards foreign to those of a.
  std::filesystem::copy_file(RINGSIDE_SOURCE_DIR "/config/ringside.toml", a);
  std::filesystem::copy_file(RINGSIDE_SOURCE_DIR "/config/ringside.toml", b);
  std::ofstream(b, std::ios::app) << "\n# one more line: other bytes, another file\n";
  std::FILE* sink = std::tmpfile();
  const auto play = [&](const std::string& settings, int shard, int count, const std::string& json) {
    app::SimulateOptions o;
    o.sessions = 3;
    o.seed = 5;
    o.settingsFile = settings;
    o.shardIndex = shard;
    o.shardCount = count;
    o.json = (dir.path() / json).string();
    // Plays the slice for real and writes its file. The settings are loaded from the same path
    // that the options name.
    EXPECT_EQ(app::RunSimulate(scenes::GameSettings::Load(settings), o, sink, sink), 0) << Slurp(sink);
    return o.json;
  };
  // The slices of a hold sessions 0 and 2, and session 1; b2 is the slice that a2 covers, played
  // under the other file.
  const std::string whole = play(a, 1, 1, "whole.json"), a1 = play(a, 1, 2, "a1.json"), a2 = play(a, 2, 2, "a2.json"),
                    b2 = play(b, 2, 2, "b2.json");
  const auto read = [](const std::string& path) {
    // Read as raw bytes, since the merged file has to equal the whole run's file byte for byte and
    // not merely parse to the same values.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  EXPECT_NE(read(whole).find("\"settings\": \"sha256:"), std::string::npos) << read(whole);

  app::SimulateOptions output;
  output.json = (dir.path() / "merged.json").string();
  EXPECT_EQ(app::RunMerge({a1, a2}, output, sink, sink), 0) << Slurp(sink);
  EXPECT_EQ(read(output.json), read(whole));

  // A fresh file for this one refusal, because the message is expected at its very start.
  std::FILE* err = std::tmpfile();
  output.json = (dir.path() / "mixed.json").string();
  EXPECT_EQ(app::RunMerge({a1, b2}, output, err, err), 2);
  const std::string said = Slurp(err);
  // rfind with position 0 tests for a prefix. The first file sets what the others must match, so
  // the second one is named as the odd one out.
  EXPECT_EQ(said.rfind("ringside simulate merge: " + b2 + ": fingerprint.settings: sha256:", 0), 0u) << said;
  EXPECT_NE(said.find("is not that of " + a1), std::string::npos) << said;
  EXPECT_FALSE(std::filesystem::exists(output.json));
  std::fclose(err);
  std::fclose(sink);
}

// A hand-edited or damaged shard is refused with its file and field named, on one line, and
// nothing is written.
TEST(Simulate, MergeRefusesNumbersThatCannotBeTrue) {
  using nlohmann::json;
  const struct {
    const char* name;
    // A plain function pointer, which a lambda without captures converts to; an edit can therefore
    // reach only the two files it is given.
    void (*edit)(json& first, json& second);
    const char* message;
  } cases[] = {
      {"index above count",
       [](json& j, json&) {
         // Each number is possible by itself; it is the pair that cannot be.
         j["shard"]["index"] = 5;
         j["shard"]["count"] = 3;
       },
       "shard.index: 5 is more than shard.count, 3"},
      {"index 0", [](json& j, json&) { j["shard"]["index"] = 0; }, "shard.index: 0 is too small"},
      {"count past int", [](json& j, json&) { j["shard"]["count"] = 4294967298u; },
       "shard.count: 4294967298 is too large"},
      {"negative sessions", [](json& j, json&) { j["run"]["sessions"] = -4; }, "run.sessions: -4 is too small"},
      {"seed not a number", [](json& j, json&) { j["run"]["seed"] = "7"; }, "run.seed: \"7\" is not a whole number"},
      {"negative count", [](json& j, json&) { j["totals"]["rounds"] = -1; }, "totals.rounds: -1 is negative"},
      {"fraction", [](json& j, json&) { j["totals"]["battles"] = 2.5; }, "totals.battles: 2.5 is not a whole number"},
      {"past int64", [](json& j, json&) { j["totals"]["closedInterstitial"] = 18446744073709551615u; },
       "totals.closedInterstitial: 18446744073709551615 is too large"},
      {"placement count",
       [](json& j, json&) {
         // Only one field is given, and the negative value has to be reported ahead of the fields
         // that are missing.
         j["totals"]["placements"]["Banner b"] = {{"requests", -2}};
       },
       "totals.placements.Banner b.requests: -2 is negative"},
      {"more impressions than shows",
       [](json& j, json&) {
         // The full set of fields is given so that reading gets as far as comparing the counts
         // with each other.
         j["totals"]["placements"]["Banner b"] = {{"requests", 1},
                                                  {"fills", 1},
                                                  {"noFills", 0},
                                                  {"shows", 1},
                                                  {"impressions", 2},
                                                  {"displayFailures", 0},
                                                  {"hidden", 0},
                                                  {"cutOff", 0},
                                                  {"rewards", 0},
                                                  {"completed", 0},
                                                  {"loadLatency", json::array()}};
       },
       "totals.placements.Banner b.impressions: 2, more than its 1 shows"},
      {"more wins than battles", [](json& j, json&) { j["totals"]["wins"] = 9; }, "totals.wins: 9 wins of 4 battles"},
      {"sessions beside their distribution", [](json& j, json&) { j["totals"]["sessions"] = 3; },
       "totals.playFramesPerSession: 2 sessions, not 3"},
      {"coins beside the profiles", [](json& j, json&) { j["totals"]["coinsPaid"] = 1; },
       "totals.coinsPaid: 1, but its profiles add up to 200"},
      {"coins beside the rows",
       [](json& j, json&) {
         // The profile is changed along with the totals. Otherwise the check against the profiles,
         // as in the case above, would refuse the file before the rows were compared. Two rows of
         // 100 coins give the 200.
         j["totals"]["coinsPaid"] = 1;
         j["totals"]["profiles"]["skipper"]["coinsPaid"] = 1;
       },
       "totals.coinsPaid: 1, but the session rows add up to 200"},
      {"funnel beside the rows",
       [](json& j, json&) {
         // Moves one of the two sessions from level 1 to level 2. The funnel still adds up to 2
         // sessions and agrees with the profile, so only the rows, which both reached level 1,
         // give it away.
         for (json* t : {&j["totals"], &j["totals"]["profiles"]["skipper"]}) {
           (*t)["levelFunnel"][1] = 1;
           (*t)["levelFunnel"][2] = 1;
         }
       },
       "totals.levelFunnel[1]: 1, but the session rows add up to 2"},
      {"a distribution beside the rows",
       [](json& j, json&) {
         // The pairs are value and count. This still describes two sessions, but the rows paid 100
         // coins each, which would be the single pair of 100 and 2.
         for (json* t : {&j["totals"], &j["totals"]["profiles"]["skipper"]})
           (*t)["coinsPerSession"] = json::array({json::array({100, 1}), json::array({101, 1})});
       },
       "totals.coinsPerSession: not what the session rows add up to"},
      {"a distribution out of order",
       [](json& j, json&) {
         // The path in the message reads as second pair, first element: the value 2 that follows
         // 3.
         j["totals"]["battlesPerSession"] = json::array({json::array({3, 1}), json::array({2, 1})});
       },
       "totals.battlesPerSession[1][0]: 2 after 3 (values rise)"},
      {"more completed than impressions",
       [](json& j, json&) {
         // One impression, and that one cut off, leaves 1 - 1 = 0 that could have been watched to
         // the end.
         j["totals"]["placements"]["Rewarded r"] = {{"requests", 1},
                                                    {"fills", 1},
                                                    {"noFills", 0},
                                                    {"shows", 1},
                                                    {"impressions", 1},
                                                    {"displayFailures", 0},
                                                    {"hidden", 0},
                                                    {"cutOff", 1},
                                                    {"rewards", 1},
                                                    {"completed", 1},
                                                    {"loadLatency", json::array()}};
       },
       "totals.placements.Rewarded r.completed: 1, more than its 0 impressions not cut off"},
      {"a latency bin past the last",
       [](json& j, json&) {
         // The counts describe one ad loaded and not shown, which is possible, so the bin number
         // is what remains to refuse.
         j["totals"]["placements"]["Banner b"] = {{"requests", 1},
                                                  {"fills", 1},
                                                  {"noFills", 0},
                                                  {"shows", 0},
                                                  {"impressions", 0},
                                                  {"displayFailures", 0},
                                                  {"hidden", 0},
                                                  {"cutOff", 0},
                                                  {"rewards", 0},
                                                  {"completed", 0},
                                                  {"loadLatency", json::array({json::array({3001, 1})})}};
       },
       "totals.placements.Banner b.loadLatency[0][0]: 3001 is too large"},
      {"figures that are not the totals'",
       [](json& j, json&) { j["totals"]["figures"][2]["lines"][0]["values"][0] = 3; },
       "totals.figures: not the figures of these totals"},
      {"a row of another shard", [](json& j, json&) { j["sliceRows"][1]["index"] = 3; },
       "sliceRows[1].index: session 3 is not one of shard 1/2 of 4 sessions"},
      {"a row that is no object", [](json& j, json&) { j["sliceRows"][1] = 7; },
       "sliceRows[1]: expected an object, not 7"},
      {"a row quitting more runs than it has", [](json& j, json&) { j["sliceRows"][0]["quitRuns"] = 4; },
       "sliceRows[0].quitRuns: 4, more than its 3 runs"},
      {"a slice short", [](json& j, json&) { j["run"]["sessions"] = 6; },
       "totals.sessions: 2, but shard 1/2 of 6 sessions has 3"},
      {"an old file without a fingerprint", [](json& j, json&) { j.erase("fingerprint"); }, "fingerprint: missing"},
      {"a fingerprint at odds with its run", [](json& j, json&) { j["fingerprint"]["seed"] = 5; },
       "fingerprint.seed: 5, but run.seed is 1"},
      {"a control character", [](json& j, json&) { j["totals"]["placements"]["x\ny"] = json::object(); },
       "totals.placements.\"x\\ny\".requests: missing"},
      {"sums that overflow",
       [](json& j, json& k) {
         // Each file must be valid by itself for the merge to get as far as adding. The second row
         // has 10 ad frames, so INT64_MAX - 10 in the first brings the rows to exactly INT64_MAX,
         // the value put into the totals and the profile. The figures are worked out again because
         // they too are checked against the totals.
         for (json* s : {&j, &k}) {
           (*s)["sliceRows"][0]["adFrames"] = INT64_MAX - 10;
           (*s)["totals"]["adFrames"] = INT64_MAX;
           (*s)["totals"]["profiles"]["skipper"]["adFrames"] = INT64_MAX;
           (*s)["totals"]["figures"] = app::FiguresJson(app::FigureTables(app::Totals::FromJson((*s)["totals"])));
         }
       },
       "adFrames: the sum overflows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ringside::testing::TempDir dir;
    // The first shard holds sessions 0 and 2, the second 1 and 3. Each therefore has 2 sessions, 2
    // × 2 = 4 battles and 200 coins, the numbers the messages quote. With the run raised to 6
    // sessions, shard 1/2 should hold 0, 2 and 4, hence the 3 in "a slice short".
    json first = ShardJson(1, 2, 4), second = ShardJson(2, 2, 4);
    c.edit(first, second);
    const std::string a = Write(dir.path() / "a.json", first), b = Write(dir.path() / "b.json", second);
    const std::filesystem::path out = dir.path() / "all.json";
    std::FILE* err = std::tmpfile();
    app::SimulateOptions output;
    output.json = out.string();
    EXPECT_EQ(app::RunMerge({a, b}, output, err, err), 2);
    const std::string said = Slurp(err);
    std::fclose(err);
    // Both files pass their own checks in the overflow case, and the sum fails only when the
    // second is added, so the second is named.
    const std::string file = std::string(c.name) == "sums that overflow" ? b : a;
    EXPECT_EQ(said.rfind("ringside simulate merge: " + file + ": " + c.message, 0), 0u) << said;
    // One newline means one line, even for the placement name that itself contains a newline: it
    // has to be printed escaped.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// Through the command line: every bad number or output path ends at once with exit status 2 and
// the value named, before a single session is played.
TEST(Simulate, RefusesBadNumbersAndOutputPathsBeforeAnySession) {
  ringside::testing::TempDir dir;
  // A regular file with two uses: an argument for merge, and a parent that is no folder in the
  // case that appends /t.json to it.
  const std::string file = Write(dir.path() / "file", nlohmann::json::object());
  // Some numbers are picked to look harmless if they wrapped. In 32 bits, 4294967297/4294967298
  // would become the valid shard 1/2, and in 64 bits the seed 18446744073709551616 would become 0.
  // They must be refused by value, not cut down to fit.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"simulate", "--shard", "4294967297/4294967298"}, "--shard 4294967297/4294967298: expected I/N"},
      {{"simulate", "--shard", "5/3"}, "--shard 5/3: expected I/N"},
      {{"simulate", "--shard", "0/3"}, "--shard 0/3: expected I/N"},
      {{"simulate", "--shard", "1/2/3"}, "--shard 1/2/3: expected I/N"},
      {{"simulate", "--seed", "-1"}, "\"-1\" is not a whole number"},
      {{"simulate", "--seed", "18446744073709551616"}, "\"18446744073709551616\" is not a whole number"},
      {{"simulate", "--sessions", "-5"}, "Value -5 not in range"},
      {{"simulate", "--json", "/nonexistent/t.json"},
       "--json /nonexistent/t.json: its folder /nonexistent does not exist"},
      {{"simulate", "--report", dir.path().string()}, "--report " + dir.path().string() + ": is a folder"},
      {{"simulate", "--json", file + "/t.json"}, "--json " + file + "/t.json: cannot be written (Not a directory)"},
      {{"simulate", "--report", "/proc/t.html"}, "--report /proc/t.html: cannot be created"},
      {{"simulate", "--json", ""}, "--json: no file name given"},
      {{"simulate", "merge", "--json", "/nonexistent/t.json", file}, "merge: --json /nonexistent/t.json: its folder"},
      {{"simulate", "--json", "all.json", "merge", file}, "merge: --json belongs to simulate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // A copy, since the cases are const and a session count is appended. The merge cases and the
    // one that tests --sessions itself go without it.
    std::vector<std::string> args = c.args;
    // Enough sessions that a check made after playing them would not end in time.
    if (std::find(args.begin(), args.end(), "merge") == args.end() && args[1] != "--sessions")
      args.insert(args.end(), {"--sessions", "100000"});
    ringside::test_support::ProgramLaunch launch;
    launch.args = args;
    // Reaching this limit would mean that sessions were being played before the arguments were
    // checked.
    launch.limit = std::chrono::seconds(20);
    const auto run = ringside::test_support::RunRingside(launch);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "nothing played";
  }
}

// A flow left hanging is reported once it has lasted long enough.
TEST(PlayObserver, ReportsAStuckFlow) {
  const struct {
    const char* name;
    void (*hang)(engine::Runtime&);
    // Only the beginning of the violation, as more text may follow it.
    const char* report;
  } cases[] = {
      {"overlay",
       [](engine::Runtime&) {
         mediation::AdsManagerGeneral::Instance()->gameObject()->FindChild("LoadingAdBG")->SetActive(true);
       },
       "stuck flow: the loading overlay stayed up for 30 s"},
      {"frozen", [](engine::Runtime& rt) { rt.set_timeScale(0); }, "stuck flow: time scale 0 with no ad on screen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new game for each case, so that one hang does not carry over into the next.
    ringside::testing::IdleRun w(Settings());
    c.hang(w.run->runtime());
    // Nobody plays: the player's presses would close what hangs.
    w.Frames(60 * 29);
    // At 60 frames a second this is 29 s, just under the 30 s limit, so a report here would be too
    // early.
    EXPECT_TRUE(w.observer().stats().violations.empty());
    // Now 31 s have passed. The frozen case must be reported as well, so the wait cannot be
    // measured in scaled game time, which stands still at time scale 0.
    w.Frames(60 * 2);
    const auto& v = w.observer().stats().violations;
    EXPECT_TRUE(std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(c.report, 0) == 0; }))
        << ::testing::PrintToString(v);
  }
}

// A full-screen ad covers the game: the autopilot, like a player, cannot press the screens
// beneath it. Session 370 of seed 0 under chaos pressed on through the first launch's menus
// while the versus screen's interstitial was up, walked the tutorial past its highlights and
// left its blocking panel over the stage selection.
TEST(GameRun, TheAutopilotDoesNotPressUnderAFullScreenAd) {
  ringside::testing::TempDir dir;
  const scenes::GameSettings& shipped = Settings();
  // Index, seed, profile and chaos together pick the session, so all of them must stay as they are
  // for the same sequence of ads and presses to be replayed.
  const app::SessionStats s = app::PlayLifetime(
      shipped, {.index = 370, .seed = 0, .profile = "mix", .chaos = true, .folder = dir.path() / "s", .prepare = {}});
  EXPECT_TRUE(s.violations.empty()) << ::testing::PrintToString(s.violations);
}

}  // namespace
