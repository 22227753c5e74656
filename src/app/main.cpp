// ringside: boots the game's scenes headlessly and runs them on the virtual clock.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/analytics/json_lines_analytics.h"
#include "platform/engine/data_dir.h"
#include "platform/engine/runtime.h"
#include "scenes/game_scenes.h"
#include "scenes/game_settings.h"

using namespace ringside;

int main(int argc, char** argv) {
  CLI::App cli{"ringside - the fighting game's own code on a headless engine"};
  std::uint64_t seed = 0;
  std::string data_dir;
  double duration = 10.0;
  bool realtime = false;
  cli.add_option("--seed", seed, "Seed of the random generator; the same seed repeats a run exactly")
      ->capture_default_str();
  cli.add_option("--data-dir", data_dir,
                 "Folder of the saved progress and other files (default: $XDG_DATA_HOME/ringside)");
  cli.add_option("--duration", duration, "Seconds to run, on the game's clock")
      ->check(CLI::Range(0.0, 1e7))
      ->capture_default_str();
  cli.add_flag("--realtime", realtime, "Pace the frames to the wall clock instead of running flat out");
  CLI11_PARSE(cli, argc, argv);

  engine::RuntimeOptions options;
  options.seed = seed;
  options.data_dir = data_dir.empty() ? engine::DefaultDataDir() : std::filesystem::path(data_dir);
  engine::Runtime rt(options);
  rt.log().SetCapture(false);
  rt.log().SetSink(engine::Log::StderrSink());
  rt.app().set_url_listener([](const std::string& url) { std::printf("open page: %s\n", url.c_str()); });
  analytics::AnalyticsService::Install(
      rt, std::make_shared<analytics::JsonLinesAnalytics>(rt, options.data_dir / "analytics.jsonl"));

  static const scenes::GameSettings settings;
  scenes::GameScenes::Register(rt, settings);
  rt.LoadScene(scenes::GameScenes::kSplash);

  auto report_scene = [&, last = -2]() mutable {
    if (rt.activeSceneIndex() == last) return;
    last = rt.activeSceneIndex();
    std::printf("%8.3f s  scene %d active\n", rt.unscaledTime(), last);
    std::fflush(stdout);
  };
  report_scene();
  const auto frame = std::chrono::duration<double>(rt.frame_seconds());
  auto next = std::chrono::steady_clock::now();
  while (rt.unscaledTime() < duration && !rt.app().quit_requested()) {
    rt.Step();
    report_scene();
    if (realtime) {
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frame);
      std::this_thread::sleep_until(next);
    }
  }
  rt.NotifyApplicationQuit();
  std::printf("%8.3f s  stopped\n", rt.unscaledTime());
  return 0;
}
