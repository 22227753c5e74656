// The ad counts of a played run mean what their names say: a show is a show call, an impression
// the SDK's display (a banner on screen with its ad for a second), an ad the run ended under is
// cut off, boot is no play time, and a unit the game never used is a row of zeros.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/run/idle_run.h"
#include "app/run/simulate.h"
#include "platform/maxsdk/simulated_sdk.h"
#include "scenes/game_settings.h"
#include "support/test_runtime.h"

namespace {

using namespace ringside;

const scenes::GameSettings& Settings() {
  static const scenes::GameSettings s = scenes::GameSettings::Load(RINGSIDE_SOURCE_DIR "/config/ringside.toml");
  return s;
}

// A booted run on the shipped settings that nobody plays.
struct IdleRun : ringside::testing::IdleRun {
  IdleRun() : ringside::testing::IdleRun(Settings()) {}
  const app::PlacementStats& placement(const std::string& key) { return observer().stats().placements.at(key); }
};

TEST(SimulateCounts, ABannerMakesOneImpressionPerShowOfASecond) {
  const struct {
    const char* name;
    int framesShown;  // 0: hidden again in the frame it was shown
    int shows;        // how many times
    std::int64_t impressions;
  } cases[] = {
      {"hidden in the same frame", 0, 1, 0},
      {"hidden after half a second", 30, 1, 0},
      {"shown for 1.5 s", 90, 1, 1},
      {"two shows of 1.5 s", 90, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IdleRun r;
    r.sdk().CreateBanner("probe", maxsdk::BannerPosition::BottomCenter);
    r.Until([&] { return r.sdk().banner("probe")->loaded; });
    for (int s = 0; s < c.shows; ++s) {
      r.sdk().ShowBanner("probe");
      r.Frames(c.framesShown);
      r.sdk().HideBanner("probe");
      r.Frames(120);  // a hidden banner makes no impression however long it waits
    }
    EXPECT_EQ(r.placement("Banner probe").shows, c.shows);
    EXPECT_EQ(r.placement("Banner probe").impressions, c.impressions);
  }
}

TEST(SimulateCounts, ARunEndingUnderARewardedVideoCutsItOff) {
  IdleRun r;
  r.ShowDisplayed(maxsdk::FullscreenFormat::Rewarded, "probe-video");
  r.run->Finish();
  const app::PlacementStats& p = r.placement("Rewarded probe-video");
  EXPECT_EQ(p.shows, 1);
  EXPECT_EQ(p.impressions, 1);
  EXPECT_EQ(p.cutOff, 1);
  EXPECT_EQ(p.hidden, 0) << "neither closed nor abandoned";
  EXPECT_EQ(p.rewards, 0);
  EXPECT_EQ(p.completed, 0);
  // Loaded after the unit's half second, seen at the next frame: in the bin up to 510 or 520 ms.
  ASSERT_EQ(p.loadLatency.total(), 1);
  EXPECT_GE(p.loadLatency.PercentileMs(50), 510);
  EXPECT_LE(p.loadLatency.PercentileMs(50), 520);
  EXPECT_GE(r.run->observer().stats().firstAdFrame, 0) << "the video was the run's first impression";
}

// A rewarded video watched to its end is completed once, whichever of its reward and its close
// comes first; one cut off by the end of the run is counted apart, even with its reward earned.
TEST(SimulateCounts, ARewardedVideoWatchedToItsEndIsCompleted) {
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut off after its reward" : "closed");
    IdleRun r;
    r.ShowDisplayed(maxsdk::FullscreenFormat::Rewarded, "probe-video");
    // The reward before the close, as the network's late events deliver it; a second one for
    // the same impression is no second completion.
    const maxsdk::SdkTrace reward{
        maxsdk::SdkTrace::Kind::Event, 0, 0, "OnAdReceivedRewardEvent", "Rewarded", "probe-video", "coins"};
    r.observer().OnSdk(reward);
    r.observer().OnSdk(reward);
    EXPECT_EQ(r.placement("Rewarded probe-video").completed, 1);
    if (cut) {
      r.run->Finish();
    } else {
      r.sdk().CloseAd();
      r.Until([&] { return !r.sdk().openAd(); });
      r.Frames(60);
    }
    const app::PlacementStats& p = r.placement("Rewarded probe-video");
    EXPECT_EQ(p.cutOff, cut ? 1 : 0);
    EXPECT_EQ(p.completed, cut ? 0 : 1);
    EXPECT_LE(p.completed, p.impressions - p.cutOff);
  }
}

TEST(SimulateCounts, BootIsNoPlayTimeAndEveryConfiguredUnitHasARow) {
  IdleRun r;
  EXPECT_GT(r.run->runtime().frameCount(), 0) << "the boot took frames";
  EXPECT_EQ(r.run->observer().stats().playFrames, 0);
  EXPECT_EQ(r.run->observer().stats().adFrames, 0);
  r.Frames(10);
  EXPECT_EQ(r.run->observer().stats().playFrames + r.run->observer().stats().adFrames, 10);

  // A unit set up but never asked for: a row of zeros in the JSON and in the table.
  const std::string text = [] {
    std::ifstream f(RINGSIDE_SOURCE_DIR "/config/ringside.toml");
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }();
  const std::string::size_type at = text.find("RewardedInterstitialID = \"rinter-1\"");
  ASSERT_NE(at, std::string::npos);
  std::string edited = text;
  edited.replace(at, std::string("RewardedInterstitialID = \"rinter-1\"").size(),
                 "RewardedInterstitialID = \"never-asked\"");
  const scenes::GameSettings settings = scenes::GameSettings::Parse(edited, "unused.toml");
  app::SimulateOptions o;
  o.sessions = 1;
  const app::Totals t = app::Simulate(settings, o);
  ASSERT_TRUE(t.placements.contains("RewardedInterstitial never-asked"));
  EXPECT_EQ(t.placements.at("RewardedInterstitial never-asked"), app::PlacementStats{});
  EXPECT_EQ(t.ToJson()["placements"]["RewardedInterstitial never-asked"]["requests"], 0);
  EXPECT_NE(app::TotalsTable(t).find("RewardedInterstitial never-asked"), std::string::npos);
}

}  // namespace
