#pragma once
// A booted run that nobody plays, on the settings it is given: the test drives the SDK, or
// leaves a flow hanging, as a screen of the game would, and steps the observer with the frames.
//
//   ringside::testing::IdleRun w(settings);
//   w.Frames(60);                       // a second of frames, the observer ticking with them
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/player/player_profile.h"
#include "app/run/game_run.h"
#include "scenes/game_settings.h"
#include "support/test_runtime.h"

namespace ringside::testing {

struct IdleRun {
  TempDir dir;
  std::unique_ptr<app::GameRun> run;
  // `settings` must outlive the run.
  explicit IdleRun(const scenes::GameSettings& settings) {
    std::filesystem::create_directories(dir.path() / "device");
    app::GameRunOptions o;
    o.data_dir = dir.path();
    o.device_dir = dir.path() / "device";
    o.profile = app::FindProfile("skipper");
    o.seconds = 1e6;
    run = std::make_unique<app::GameRun>(settings, o);
    run->Boot();
  }
  maxsdk::SimulatedSdk& sdk() { return run->sdk(); }
  app::PlayObserver& observer() { return run->observer(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      run->runtime().Step();
      run->observer().Tick();
    }
  }
  void Until(const std::function<bool()>& done) {
    for (int i = 0; i < 60 * 30 && !done(); ++i) Frames(1);
    ASSERT_TRUE(done());
  }
  // Loads a full-screen ad of `unit` once the SDK is up, shows it, and plays on until it is displayed.
  void ShowDisplayed(maxsdk::FullscreenFormat format, const std::string& unit) {
    Until([&] { return sdk().initialized(); });
    sdk().Load(format, unit);
    Until([&] { return sdk().IsReady(format, unit); });
    sdk().Show(format, unit);
    Until([&] { return sdk().openAd() && sdk().openAd()->displayed; });
  }
};

}  // namespace ringside::testing
