// The figures ad operations read: one set of figures behind the table, the JSON and the page,
// percentiles as defined, the quit dialog and the paid doublings counted from real sessions, and
// memory that does not grow with the number of sessions.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/run/game_run.h"
#include "app/run/simulate.h"
#include "scenes/fighting_settings.h"
#include "scenes/game_settings.h"
#include "support/shipped_game.h"
#include "support/test_runtime.h"

namespace {

using namespace ringside;
using ringside::testing::ReadFile;
using ringside::testing::Slurp;

const scenes::GameSettings& Settings() { return ringside::testing::ShippedGame(); }

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Every figure of the JSON is in the terminal table and on the page, on its line of its table,
// as the same text; and the file written as the sessions came is the one document of the run.
TEST(SimulateKpis, TheTableThePageAndTheJsonCarryTheSameFigures) {
  ringside::testing::TempDir dir;
  app::SimulateOptions o;
  o.sessions = 4;
  o.seed = 3;
  o.chaos = true;
  o.settingsFile = RINGSIDE_SOURCE_DIR "/config/ringside.toml";
  o.json = (dir.path() / "run.json").string();
  o.report = (dir.path() / "run.html").string();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_EQ(app::RunSimulate(Settings(), o, out, err), 0) << Slurp(err);
  const std::string table = Slurp(out), page = ReadFile(o.report), file = ReadFile(o.json);
  std::fclose(out);
  std::fclose(err);

  std::vector<app::SessionRow> rows;
  const app::Shard shard = app::ReadShard(file, &rows);
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_EQ(file, app::SimulationJson(shard.run, shard.totals, rows).dump(1) + "\n") << "streamed as one document";

  const nlohmann::json figures = nlohmann::json::parse(file)["totals"]["figures"];
  ASSERT_GE(figures.size(), 3u);
  std::size_t checked = 0, defined = 0;
  for (const nlohmann::json& t : figures) {
    const std::string title = t["title"];
    SCOPED_TRACE(title);
    const std::size_t inTable = table.find("\n" + title + "\n"), onPage = page.find("<h2>" + title + "</h2>");
    ASSERT_NE(inTable, std::string::npos);
    ASSERT_NE(onPage, std::string::npos);
    for (const nlohmann::json& line : t["lines"]) {
      const std::string label = line["label"];
      std::vector<std::string> texts;
      std::string cells;
      for (const nlohmann::json& v : line["values"]) {
        texts.push_back(app::FigureText(v.is_null() ? std::nullopt : std::optional<double>(v.get<double>())));
        cells += "<td>" + texts.back() + "</td>";
        defined += v.is_null() ? 0 : 1;
      }
      const std::size_t at = table.find("\n" + label + " ", inTable);
      ASSERT_NE(at, std::string::npos) << label;
      const std::string text = table.substr(at + 1 + label.size(), table.find('\n', at + 1) - at - 1 - label.size());
      EXPECT_EQ(Words(text), texts) << label;
      EXPECT_NE(page.find("<tr><th>" + label + "</th>" + cells + "</tr>", onPage), std::string::npos) << label;
      ++checked;
    }
  }
  EXPECT_GT(checked, 40u);
  EXPECT_GT(defined, 100u) << "figures with values, not only dashes";
  for (const char* line : {"time to first ad (s)", "coins from ads (% of coins paid)",
                           "sessions ended in the quit dialog (% of sessions)", "coins per session p90"})
    EXPECT_NE(table.find(line), std::string::npos) << line;
  EXPECT_NE(page.find("<h1>Sessions of " + o.settingsFile + ": 4 sessions, seed 3, a mix of profiles, chaos on</h1>"),
            std::string::npos);
  EXPECT_NE(page.find("max-width:1100px"), std::string::npos);
  EXPECT_NE(page.find(">% of time in the game</text>"), std::string::npos) << "a y axis with its unit";
}

TEST(SimulateKpis, PercentilesAreNearestRank) {
  const app::Distribution d = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}};
  const app::Distribution skewed = {{0, 8}, {100, 2}};  // 8 sessions of 0, 2 of 100
  const struct {
    const app::Distribution* d;
    double p;
    std::int64_t want;
  } cases[] = {{&d, 10, 1},      {&d, 50, 5},      {&d, 90, 9},        {&d, 91, 10},      {&d, 100, 10},
               {&skewed, 50, 0}, {&skewed, 80, 0}, {&skewed, 81, 100}, {&skewed, 90, 100}};
  for (const auto& c : cases) EXPECT_EQ(app::Percentile(*c.d, c.p), c.want) << c.p;
  EXPECT_EQ(app::Percentile({}, 50), std::nullopt);

  // Latency reads as its bin's upper edge; past 30 s, as 30000.
  app::LatencyHistogram h;
  EXPECT_EQ(h.PercentileMs(50), std::nullopt);
  for (double s : {0.0, 0.123, 0.129, 0.5, 31.0}) h.Record(s);
  EXPECT_EQ(h.total(), 5);
  EXPECT_EQ(h.PercentileMs(20), 10);
  EXPECT_EQ(h.PercentileMs(60), 130) << "123 ms and 129 ms share the bin [120, 130)";
  EXPECT_EQ(h.PercentileMs(80), 510);
  EXPECT_EQ(h.PercentileMs(99), 30000);
  app::LatencyHistogram twice = h;
  twice.Add(h);
  EXPECT_EQ(twice.total(), 10);
  EXPECT_EQ(twice.PercentileMs(60), h.PercentileMs(60));
}

// The restless profile walks out through the main menu's quit dialog; the watcher takes the
// doubling videos, whose coins the ledger pays and the figures show as coins from ads.
TEST(SimulateKpis, QuitDialogAndPaidDoublingsComeFromPlayedSessions) {
  app::SimulateOptions o;
  o.sessions = 3;
  o.seed = 5;
  o.profile = "restless";
  const app::Totals restless = app::Simulate(Settings(), o);
  EXPECT_GT(restless.quitRuns, 0);
  EXPECT_LE(restless.quitSessions, restless.quitRuns);
  ASSERT_EQ(restless.profiles.size(), 1u);
  EXPECT_EQ(restless.profiles.at("restless").quitRuns, restless.quitRuns);

  o.profile = "watcher";
  o.sessions = 2;
  const app::Totals watcher = app::Simulate(Settings(), o);
  EXPECT_GT(watcher.doublingsPaid, 0);
  EXPECT_LE(watcher.doublingsPaid, watcher.rewardTrue);
  EXPECT_GT(watcher.adCoins, 0);
  EXPECT_LT(watcher.adCoins, watcher.coinsPaid) << "wins pay too";
  EXPECT_EQ(watcher.quitRuns, 0) << "the watcher never quits";
  EXPECT_EQ(watcher.firstAdSessions, 2);
  std::int64_t loads = 0;
  for (const auto& [key, p] : watcher.placements) loads += p.loadLatency.total();
  EXPECT_GT(loads, 0);
}

long PeakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// A million sessions hold no more memory than ten thousand: nothing is kept per session. The
// lifetimes are stand-ins of a few counts each, some with a broken invariant, so that only
// what is added up is measured.
TEST(SimulateKpis, MemoryDoesNotGrowWithTheSessions) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool kSanitized = true;
#elif defined(__has_feature)
  constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
  constexpr bool kSanitized = false;
#endif
  // Under the sanitizer, whose quarantine holds freed memory, the counts alone: fewer sessions.
  const std::int64_t many = kSanitized ? 200000 : 1000000;
  app::SimulateOptions o;
  o.jobs = 4;
  std::int64_t rows = 0;
  o.play = [](const app::SessionSetup& s) {
    app::SessionStats r;
    r.index = s.index;
    r.profile = s.index % 2 ? "watcher" : "skipper";
    r.runs = 3;
    r.battles = static_cast<std::int64_t>(s.index % 17);
    r.coinsPaid = static_cast<std::int64_t>(s.index % 1000) * 50;
    r.playFrames = 3000 + static_cast<std::int64_t>(s.index % 5000);
    r.firstAdFrame = static_cast<std::int64_t>(s.index % 700);
    if (s.index % 1000 == 0) r.violations.push_back("stuck flow: a stand-in");
    return r;
  };
  const auto count = [&](const app::SessionRow&) { ++rows; };
  o.sessions = 10000;
  const app::Totals small = app::Simulate(Settings(), o, {}, count);
  const long before = PeakKilobytes();
  o.sessions = many;
  const app::Totals big = app::Simulate(Settings(), o, {}, count);
  const long after = PeakKilobytes();
  EXPECT_EQ(big.sessions, many);
  EXPECT_EQ(rows, 10000 + many);
  EXPECT_EQ(big.stuckFlows, many / 1000);
  EXPECT_EQ(big.broken.size(), app::Totals::kKeptBroken);
  EXPECT_EQ(big.violations.size(), app::Totals::kKeptViolations);
  EXPECT_EQ(big.playFramesDist.size(), 5000u) << "as many entries as values, not sessions";
  EXPECT_EQ(small.sessions, 10000);
  if (kSanitized) GTEST_SKIP() << "the sanitizer's quarantine holds freed memory: no measure of ours";
  EXPECT_LT(after - before, 16 * 1024) << "peak " << before << " kB, then " << after << " kB";
}

}  // namespace
