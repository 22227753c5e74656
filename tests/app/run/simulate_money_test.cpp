// Money in the simulator: the revenue it adds up is exactly what the network reported, a banner's
// refreshes are impressions and requests of their own, revenue and patience reach the files only
// when they were played, and the example pair shows the trade between interstitials and players.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "app/player/player_profile.h"
#include "app/run/compare.h"
#include "app/run/game_run.h"
#include "app/run/idle_run.h"
#include "app/run/session_stats.h"
#include "scenes/game_settings.h"
#include "support/shipped_game.h"
#include "support/test_runtime.h"

namespace {

using namespace ringside;

// Plays the game, or an idle run of it, against the simulated ad network and checks the money that
// ends up in the observer's placement stats. The first test compares it with the SDK's own revenue
// events, the second with counts worked out by hand. The third plays nothing: it sends hand-made
// session stats through totals, JSON, figure tables and KPI terms to see which fields appear. The
// last compares two settings files over simulated sessions. The stats hold revenue in whole
// nano-USD while the network reports USD as a double, so the checks convert between them.
scenes::GameSettings Shipped() { return scenes::GameSettings::Load(RINGSIDE_SOURCE_DIR "/config/ringside.toml"); }

TEST(SimulateMoney, RevenueIsTheSumOfTheNetworksRevenueEvents) {
  scenes::GameSettings settings = ringside::testing::ShippedGame();
  for (const auto& [id, ecpm] : std::map<std::string, double>{
           {"banner-1", 0.5}, {"mrec-1", 1.5}, {"inter-1", 8}, {"reward-1", 15}}) {
    // An eCPM is USD per thousand impressions: 8 means 0.008 USD, or 8,000,000 nano-USD, for one
    // impression before the spread.
    settings.network.units[id].ecpm = ecpm;
    settings.network.units[id].ecpmSpread = 0.3;
  }
  for (const bool chaos : {false, true}) {
    SCOPED_TRACE(chaos ? "chaos" : "calm");
    ringside::testing::RunFolders folders;
    app::GameRun run(settings, {.seed = 5,
                                .data_dir = folders.data,
                                .device_dir = folders.device,
                                .profile = app::FindProfile("watcher"),
                                .chaos = chaos,
                                .seconds = 240,
                                .levels = 0,
                                .adLines = false});
    // Heard apart from the observer, in USD as the network reports it.
    std::map<std::string, double> paid;
    std::map<std::string, std::int64_t> events;
    // Subscribed before Boot, so that no event of the run is missed, and kept in scope until the
    // run has finished.
    engine::Subscription listen = run.sdk().OnAdRevenuePaidEvent.Listen(
        [&](const std::string& id, const maxsdk::AdInfo& info) {
          // The key is format and unit id, the same string the observer uses for its placements.
          // An event with negative revenue still counts as an impression but adds no money.
          ++events[info.format + " " + id];
          if (info.revenue >= 0) paid[info.format + " " + id] += info.revenue;
        });
    run.Boot();
    while (run.Step()) {
    }
    run.Finish();
    const auto& placements = run.observer().stats().placements;
    // Without this, a run that earned nothing would pass the loop below by comparing zeros.
    for (const char* key : {"Banner banner-1", "Interstitial inter-1", "Rewarded reward-1"})
      EXPECT_GT(paid[key], 0) << key;
    for (const auto& [key, p] : placements) {
      SCOPED_TRACE(key);
      // A placement that had no events reads as 0 here through operator[], so it must show no
      // impressions and no revenue either. With 10 events the revenue may be off by 5.001
      // nano-USD, the last 0.001 being room for the error of adding and scaling doubles.
      EXPECT_EQ(p.impressions, events[key]);
      // Each event rounds to a nano-USD once: at most half of one off per event.
      EXPECT_NEAR(static_cast<double>(p.revenue), paid[key] * 1e9, 0.5 * static_cast<double>(events[key]) + 1e-3);
    }
  }
}

TEST(SimulateMoney, ABannersRefreshesOnScreenAreImpressionsAndRequests) {
  scenes::GameSettings settings = Shipped();
  settings.network.units["probe"].refreshSeconds = 30;
  settings.network.units["probe"].ecpm = 2;
  ringside::testing::IdleRun r(settings);
  r.sdk().CreateBanner("probe", maxsdk::BannerPosition::BottomCenter);
  r.Until([&] { return r.sdk().banner("probe")->loaded; });
  r.sdk().ShowBanner("probe");
  r.Frames(95 * 60);  // loads at 0.5 s, then refreshes at about 31, 61 and 92 s, each on screen for a second
  r.sdk().HideBanner("probe");
  r.Frames(120);
  const app::PlacementStats& p = r.observer().stats().placements.at("Banner probe");
  // One ShowBanner call is one show, however many ads the banner then cycles through.
  EXPECT_EQ(p.shows, 1);
  // The first ad and the three refreshes. The next refresh would come at about 122 s, after the
  // banner is hidden.
  EXPECT_EQ(p.impressions, 4);
  EXPECT_EQ(p.requests, 4);  // the create and three refreshes, each answered
  EXPECT_EQ(p.fills, 4);
  EXPECT_EQ(p.loadLatency.total(), 1);  // a refresh answers no call of the game's: not timed
  EXPECT_EQ(p.revenue, 4 * 2'000'000);  // 2 USD per thousand, in nano-USD
}

// Builds a session whose sums the KPI checks can quote: 1500 + 8000 = 9500 nano-USD over 3 + 1 = 4
// impressions and 2 player-days. With a flag off, the matching figures stay 0.
app::SessionStats Session(bool paid, bool patience) {
  app::SessionStats s;
  s.profile = "watcher";
  s.runs = 3;
  s.paid = paid;
  s.patience = patience;
  s.playerDays = 2;
  s.impatientRuns = patience ? 1 : 0;
  s.playFrames = 600;
  const auto placement = [](std::int64_t n, std::int64_t revenue) {
    app::PlacementStats p;
    // Equal counts keep the relations a reader of the file insists on, such as no more impressions
    // than shows.
    p.requests = p.fills = p.shows = p.impressions = n;
    p.revenue = revenue;
    return p;
  };
  s.placements["Banner b"] = placement(3, paid ? 1500 : 0);
  s.placements["Interstitial i"] = placement(1, paid ? 8000 : 0);
  return s;
}

TEST(SimulateMoney, RevenueAndPatienceAreInTheFileOnlyWhenPlayed) {
  const struct {
    bool paid, patience;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.paid ? "paid" : "unpaid") + (c.patience ? ", patience" : ""));
    app::Totals t;
    t.Add(Session(c.paid, c.patience));
    t.Add(Session(c.paid, c.patience));
    const nlohmann::json j = t.ToJson();
    EXPECT_EQ(j.contains("paidSessions"), c.paid);
    EXPECT_EQ(j["placements"]["Banner b"].contains("revenue"), c.paid);
    EXPECT_EQ(j.contains("impatientRuns"), c.patience);
    // The round trip must hold for all four flag pairs, so a field left out has to read back as
    // unplayed.
    EXPECT_EQ(app::Totals::FromJson(j), t);
    std::string labels;
    for (const app::FigureTable& table : app::FigureTables(t))
      for (const auto& line : table.lines) labels += table.title + ": " + line.label + "\n";
    EXPECT_EQ(labels.find("revenue per player-day") != std::string::npos, c.paid) << labels;
    EXPECT_EQ(labels.find("runs left out of patience") != std::string::npos, c.patience) << labels;
    const std::vector<app::KpiTerm> kpis = app::SessionKpis(Session(c.paid, c.patience), 1.0 / 60);
    const auto term = [&](const std::string& name) {
      const auto it = std::find_if(kpis.begin(), kpis.end(), [&](const app::KpiTerm& k) { return k.name == name; });
      // Points into kpis, or is null when the term is absent, which tells a missing term from one
      // that is 0.
      return it == kpis.end() ? nullptr : &*it;
    };
    // ASSERT rather than EXPECT, because the checks below dereference the pointer.
    ASSERT_EQ(term("revenue per player-day") != nullptr, c.paid);
    if (c.paid) {
      EXPECT_EQ(term("revenue per player-day")->num, 9500);
      EXPECT_EQ(term("revenue per player-day")->den, 2);
      EXPECT_EQ(term("Interstitial i share of revenue")->num, 8000);
      EXPECT_EQ(term("eCPM")->den, 4);
    }
    ASSERT_EQ(term("runs per player") != nullptr, c.patience);
  }
  // What simulate cannot have written is refused, naming the field.
  app::Totals unpaid;
  unpaid.Add(Session(false, false));
  nlohmann::json j = unpaid.ToJson();
  // operator[] adds the field, which totals without paid sessions leave out.
  j["placements"]["Banner b"]["revenue"] = 5;
  EXPECT_THROW(app::Totals::FromJson(j), app::StatsError);
  app::Totals patient;
  patient.Add(Session(false, true));
  j = patient.ToJson();
  j["impatientRuns"] = 4;  // more than the 3 runs
  EXPECT_THROW(app::Totals::FromJson(j), app::StatsError);
}

TEST(SimulateMoney, TheExamplePairTradesInterstitialRevenueForPlayers) {
  const std::string a = RINGSIDE_SOURCE_DIR "/examples/money_a.toml", b = RINGSIDE_SOURCE_DIR "/examples/money_b.toml";
  const scenes::GameSettings &sa = ringside::testing::ShippedGame(a), &sb = ringside::testing::ShippedGame(b);
  app::CompareOptions o;
  o.run.sessions = 20;
  o.run.seed = 3;
  o.run.jobs = 4;
  o.sides[0].settingsFile = a;
  o.sides[1].settingsFile = b;
  const app::Comparison c = app::Compare({&sa, &sb}, o);
  const std::vector<app::KpiDifference> diffs = c.kpis.Differences();
  const auto diff = [&](const std::string& name) {
    const auto it = std::find_if(diffs.begin(), diffs.end(), [&](const auto& d) { return d.name == name; });
    // Covers both a name that is not in the list and a KPI for which no difference could be given;
    // the exception fails the test with the name.
    if (it == diffs.end() || !it->diff) throw std::runtime_error("no difference for " + name);
    return *it->diff;
  };
  // The four signs are one trade: less interstitial revenue and fewer runs cut short by
  // impatience, against more runs and higher levels.
  EXPECT_LT(diff("Interstitial inter-1 revenue per session"), 0);
  EXPECT_LT(diff("runs left out of patience"), 0);
  EXPECT_GT(diff("runs per player"), 0);  // fewer interstitials, fewer players leaving early
  EXPECT_GT(diff("level reached"), 0);
  // These are counts, so a sum of 0 means that each of them is 0.
  for (const app::Totals& t : c.totals) EXPECT_EQ(t.wrongPayouts + t.stuckFlows + t.exceptions, 0);
}

}  // namespace
