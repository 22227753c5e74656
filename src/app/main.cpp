// ringside: boots the game's scenes headlessly and runs them on the virtual clock (`run`, the
// default), or replays ad flows against the simulated ad network (`adlab`).
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "ads/mediation/ads_remote_config.h"
#include "app/adlab.h"
#include "app/fight.h"
#include "platform/analytics/json_lines_analytics.h"
#include "platform/engine/data_dir.h"
#include "platform/engine/runtime.h"
#include "platform/maxsdk/simulated_sdk.h"
#include "scenes/game_scenes.h"
#include "scenes/game_settings.h"

using namespace ringside;

namespace {

constexpr int kBadSetup = 2;

// The settings file, or the game's defaults without one. Passwords come from the environment.
std::optional<scenes::GameSettings> LoadSettings(const std::string& file) {
  try {
    if (!file.empty()) return scenes::GameSettings::Load(file);
    scenes::GameSettings defaults;
    mediation::LoadPasswordsFromEnvironment(defaults.remote);
    return defaults;
  } catch (const scenes::SettingsError& e) {
    std::fprintf(stderr, "ringside: %s\n", e.what());
    return std::nullopt;
  }
}

struct RunOptions {
  std::string settings;
  std::uint64_t seed = 0;
  std::string data_dir;
  double duration = 10.0;
  bool realtime = false;
};

int RunGame(const RunOptions& o) {
  const std::optional<scenes::GameSettings> settings = LoadSettings(o.settings);
  if (!settings) return kBadSetup;

  engine::RuntimeOptions options;
  options.seed = o.seed;
  options.data_dir = o.data_dir.empty() ? engine::DefaultDataDir() : std::filesystem::path(o.data_dir);
  engine::Runtime rt(options);
  rt.log().SetCapture(false);
  rt.log().SetSink(engine::Log::StderrSink());
  rt.app().set_url_listener([](const std::string& url) { std::printf("open page: %s\n", url.c_str()); });
  analytics::AnalyticsService::Install(
      rt, std::make_shared<analytics::JsonLinesAnalytics>(rt, options.data_dir / "analytics.jsonl"));
  maxsdk::SimulatedSdkConfig network = settings->network;
  network.seed = o.seed;
  maxsdk::SimulatedSdk::Install(rt, std::move(network));

  scenes::GameScenes::Register(rt, *settings);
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
  while (rt.unscaledTime() < o.duration && !rt.app().quit_requested()) {
    rt.Step();
    report_scene();
    if (o.realtime) {
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frame);
      std::this_thread::sleep_until(next);
    }
  }
  rt.NotifyApplicationQuit();
  std::printf("%8.3f s  stopped\n", rt.unscaledTime());
  return 0;
}

struct LabOptions {
  std::string settings;
  std::string script;
  std::uint64_t seed = 0;
  std::string data_dir;
};

// A folder of this run only, removed with everything in it when the run ends.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ringside-adlab-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("cannot create a temporary folder in " +
                               std::filesystem::temp_directory_path().string());
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void OnInterrupt(int) { app::AdLab::Interrupt(); }

int RunAdLab(const LabOptions& o) {
  std::optional<scenes::GameSettings> settings = LoadSettings(o.settings);
  if (!settings) return kBadSetup;
  if (const char* url = std::getenv("RINGSIDE_REMOTE_URL"); url && *url) settings->remote.url = url;

  std::FILE* in = stdin;
  if (!o.script.empty()) {
    in = std::fopen(o.script.c_str(), "r");
    if (!in) {
      std::fprintf(stderr, "ringside adlab: cannot read the script %s\n", o.script.c_str());
      return kBadSetup;
    }
  }
  const bool interactive = o.script.empty() && ::isatty(STDIN_FILENO);

  int status = 0;
  try {
    ScratchDir scratch;
    const std::filesystem::path data =
        o.data_dir.empty() ? scratch.path() / "data" : std::filesystem::path(o.data_dir);
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(scratch.path() / "device");

    // Ctrl-C ends a wait and the session cleanly, so the scratch folder still goes away.
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader that goes away (`| head`) ends the run through the write error instead.
    std::signal(SIGPIPE, SIG_IGN);

    app::AdLab lab(*settings, {.seed = o.seed, .data_dir = data, .device_dir = scratch.path() / "device"}, stdout);
    lab.Boot();
    if (interactive) std::fputs("adlab: the game scene is up; help lists the commands, quit ends\n", stderr);
    status = lab.Run(in, o.script.empty() ? "<stdin>" : o.script, interactive, stderr);
    if (status == 0) lab.Finish();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ringside adlab: %s\n", e.what());
    status = kBadSetup;
  }
  if (in != stdin) std::fclose(in);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"ringside - the fighting game's own code on a headless engine"};
  cli.require_subcommand(0, 1);
  cli.footer("Without a subcommand, ringside runs the game as `ringside run` does.");

  RunOptions run;
  cli.add_option("--settings", run.settings,
                 "Settings file (TOML, see config/ringside.toml); default: built-in defaults");
  cli.add_option("--seed", run.seed, "Seed of the random generators; the same seed repeats a run exactly")
      ->capture_default_str();
  cli.add_option("--data-dir", run.data_dir,
                 "Folder of the saved progress and other files (default: $XDG_DATA_HOME/ringside)");
  cli.add_option("--duration", run.duration, "Seconds to run, on the game's clock")
      ->check(CLI::Range(0.0, 1e7))
      ->capture_default_str();
  cli.add_flag("--realtime", run.realtime, "Pace the frames to the wall clock instead of running flat out");
  CLI::App* run_cmd = cli.add_subcommand("run", "Boot the scenes and run them on the virtual clock (the default)");
  run_cmd->fallthrough();

  LabOptions lab;
  CLI::App* adlab = cli.add_subcommand(
      "adlab", "Replay ad flows against the simulated ad network and print the timeline of what the game does");
  adlab->add_option("--settings", lab.settings,
                    "Settings file (TOML, e.g. config/ringside.toml); default: built-in defaults");
  adlab->add_option("--script", lab.script, "Commands to run, one a line; default: standard input");
  adlab
      ->add_option("--seed", lab.seed,
                   "Seed of the random generators; the same script and seed print the same timeline")
      ->capture_default_str();
  adlab->add_option("--data-dir", lab.data_dir,
                    "Folder of the saved progress and the token store; default: a fresh temporary folder for "
                    "this run, removed at exit, so no run depends on an earlier one");
  adlab->footer(
      "Type `help` at the prompt (or put it in a script) for the commands. With --script or a pipe, each\n"
      "command is echoed on the timeline and the first bad line stops the run with its line number.\n"
      "Environment: RINGSIDE_REMOTE_URL replaces the remote-configuration endpoint of the settings;\n"
      "RINGSIDE_CORVALE_PASSWORD, RINGSIDE_PENDRIX_PASSWORD, RINGSIDE_OXMERE_PASSWORD give the accounts'\n"
      "passwords (never printed).\n"
      "Exit status: 0 done, 1 a bad command line, 2 bad options, settings or set-up, 130 interrupted,\n"
      "141 the output was closed.");

  app::FightOptions fight;
  CLI::App* fight_cmd = cli.add_subcommand(
      "fight", "A battle of the fighting framework with its log on the virtual clock, or a result table");
  fight_cmd->add_option("--config", fight.config, "The framework's configuration file")->capture_default_str();
  fight_cmd->add_option("--p1", fight.player1, "Player 1's character id, or random")->capture_default_str();
  fight_cmd->add_option("--p2", fight.player2, "Player 2's character id, or random")->capture_default_str();
  fight_cmd->add_option("--stage", fight.stage, "Stage id, or random")->capture_default_str();
  fight_cmd->add_option("--difficulty", fight.difficulty,
                        "Entry of the difficulty table for the CPU (default: the configured one; every entry "
                        "with --battles)")
      ->check(CLI::Range(0, 1000));
  fight_cmd->add_option("--engine", fight.engine, "AI engine: random or fuzzy (default: the configured one; both "
                                                  "with --battles)")
      ->check(CLI::IsMember({"random", "fuzzy"}));
  fight_cmd->add_option("--player1", fight.player1Control, "Who plays player 1: autopilot or cpu")
      ->check(CLI::IsMember({"autopilot", "cpu"}))
      ->capture_default_str();
  fight_cmd->add_option("--skill", fight.skill, "The autopilot's skill, 0 to 1")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str();
  fight_cmd->add_option("--seed", fight.seed, "Seed; the same seed repeats a battle frame for frame")
      ->capture_default_str();
  fight_cmd->add_option("--battles", fight.battles,
                        "Play N seeded battles per difficulty entry and AI engine and print only the result table")
      ->check(CLI::Range(1, 1000000));

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version end well; every mistake on the command line is a bad set-up.
    return cli.exit(e) == 0 ? 0 : kBadSetup;
  }

  if (fight_cmd->parsed()) return app::RunFight(fight, stdout, stderr);
  if (adlab->parsed()) {
    for (const CLI::Option* option : cli.get_options())
      if (option->count() > 0 && option->get_name() != "--help") {
        std::fprintf(stderr, "ringside: %s belongs to `run`; give adlab's options after `adlab`\n",
                     option->get_name().c_str());
        return kBadSetup;
      }
    return RunAdLab(lab);
  }
  return RunGame(run);
}
