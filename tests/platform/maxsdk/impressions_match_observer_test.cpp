// The session statistics count the network's impressions, one per revenue-paid event, each on
// the placement the game asked for: in a played game every placement's count is the network's
// own count for that format and unit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/player/player_profile.h"
#include "app/run/game_run.h"
#include "scenes/game_settings.h"
#include "support/shipped_game.h"
#include "support/test_runtime.h"

namespace ringside::app {
namespace {

TEST(SdkImpressions, TheObserverCountsEachOnThePlacementOfItsFormatAndUnit) {
  scenes::GameSettings settings = testing::ShippedGame();
  for (auto& [id, unit] : settings.network.units) unit.refreshSeconds = 0;
  settings.network.defaults.refreshSeconds = 0;
  for (const bool chaos : {false, true}) {
    SCOPED_TRACE(chaos ? "chaos" : "calm");
    testing::RunFolders folders;
    GameRun run(settings, {.seed = 11,
                           .data_dir = folders.data,
                           .device_dir = folders.device,
                           .profile = FindProfile("watcher"),
                           .chaos = chaos,
                           .seconds = 240,
                           .levels = 0,
                           .adLines = false});
    run.Boot();
    while (run.Step()) {
    }
    run.Finish();
    std::int64_t banners = 0, fullscreen = 0;
    for (const auto& [key, p] : run.observer().stats().placements) {
      const std::string format = key.substr(0, key.find(' '));
      const std::string unit = key.substr(key.find(' ') + 1);
      EXPECT_EQ(run.sdk().impressions(format, unit), p.impressions) << key;
      (format == "Banner" || format == "MRec" ? banners : fullscreen) += p.impressions;
    }
    EXPECT_GT(banners, 0) << "the run must show banners for the comparison to mean something";
    EXPECT_GT(fullscreen, 0);
  }
}

}  // namespace
}  // namespace ringside::app
