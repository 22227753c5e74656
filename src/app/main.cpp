// ringside: plays the game headlessly on the virtual clock with the autopilot player (`run`, the
// default), replays ad flows against the simulated ad network (`adlab`), fights one battle of the
// framework (`fight`), plays many player lifetimes for ad KPIs (`simulate`), or serves the game to
// a web page (`serve`).
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <charconv>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "ads/mediation/ads_remote_config.h"
#include "app/adlab.h"
#include "app/fight.h"
#include "app/game_run.h"
#include "app/player_profile.h"
#include "app/scratch_dir.h"
#include "app/serve.h"
#include "app/simulate.h"
#include "platform/analytics/json_lines_analytics.h"
#include "platform/engine/data_dir.h"
#include "platform/engine/runtime.h"
#include "platform/engine/scene_error.h"
#include "platform/maxsdk/simulated_sdk.h"
#include "scenes/fighting_settings.h"
#include "scenes/game_scenes.h"
#include "scenes/game_settings.h"

using namespace ringside;

namespace {

constexpr int kBadSetup = 2;

// The settings file, or the game's defaults without one, with the fighting framework's
// configuration file. Passwords come from the environment.
std::optional<scenes::GameSettings> LoadSettings(const std::string& file, const std::string& fightingFile) {
  try {
    std::optional<scenes::GameSettings> settings;
    if (!file.empty()) {
      settings = scenes::GameSettings::Load(file);
    } else {
      settings.emplace();
      mediation::LoadPasswordsFromEnvironment(settings->remote);
    }
    settings->fighting = scenes::FightingSettings::Load(fightingFile);
    return settings;
  } catch (const scenes::SettingsError& e) {
    std::fprintf(stderr, "ringside: %s\n", e.what());
    return std::nullopt;
  }
}

struct RunOptions {
  std::string settings;
  std::string fighting = app::kDefaultFightingConfig;
  std::uint64_t seed = 0;
  std::string data_dir;
  double duration = 10.0;
  bool realtime = false;
  std::string player = "watcher";
  int levels = 0;
};

int RunGame(const RunOptions& o) {
  const std::optional<scenes::GameSettings> settings = LoadSettings(o.settings, o.fighting);
  if (!settings) return kBadSetup;
  const app::PlayerProfile* profile = app::FindProfile(o.player);
  if (!profile) {
    std::fprintf(stderr, "ringside: --player %s: not one of %s\n", o.player.c_str(), app::ProfileNames().c_str());
    return kBadSetup;
  }
  try {
    app::ScratchDir scratch("ringside-run");
    const std::filesystem::path data = o.data_dir.empty() ? engine::DefaultDataDir() : std::filesystem::path(o.data_dir);
    std::filesystem::create_directories(data);
    app::GameRun run(*settings, {.seed = o.seed,
                                 .dataDir = data,
                                 .deviceDir = scratch.path(),
                                 .profile = profile,
                                 .chaos = false,
                                 .seconds = o.duration,
                                 .levels = o.levels,
                                 .adLines = true});
    engine::Runtime& rt = run.runtime();
    rt.log().SetSink(engine::Log::StderrSink());
    rt.app().set_url_listener([&](const std::string& url) { std::printf("%8.3f s  open page: %s\n", rt.unscaledTime(), url.c_str()); });
    rt.app().set_kill_handler([&rt] {
      std::printf("%8.3f s  process killed\n", rt.unscaledTime());
      std::fflush(stdout);
      std::_Exit(0);
    });
    analytics::AnalyticsService::Install(
        rt, std::make_shared<analytics::JsonLinesAnalytics>(rt, data / "analytics.jsonl"));
    run.say = [&](std::string_view line) {
      std::printf("%8.3f s  %.*s\n", rt.unscaledTime(), static_cast<int>(line.size()), line.data());
    };
    int last = -2;
    auto report_scene = [&] {
      if (rt.activeSceneIndex() == last) return;
      last = rt.activeSceneIndex();
      std::printf("%8.3f s  scene %d active\n", rt.unscaledTime(), last);
      std::fflush(stdout);
    };
    std::printf("player: %s (%s)\n", std::string(profile->name).c_str(), std::string(profile->about).c_str());
    const auto started = std::chrono::steady_clock::now();
    const auto frame = std::chrono::duration<double>(rt.frame_seconds());
    auto next = started;
    run.Boot();
    report_scene();
    while (run.Step()) {
      report_scene();
      if (o.realtime) {
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frame);
        std::this_thread::sleep_until(next);
      }
    }
    const bool quit = rt.app().quit_requested();
    // The game kills its process when it quits; the run's summary still has to be printed.
    rt.app().set_kill_handler([&rt] { std::printf("%8.3f s  process killed\n", rt.unscaledTime()); });
    run.Finish();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const app::SessionStats& s = run.observer().stats();
    std::printf("%8.3f s  stopped%s\n", rt.unscaledTime(), quit ? ": the player quit the game" : "");
    std::printf("coins paid %lld, levels %d, battles %lld (%lld won), real-time factor %.0fx\n",
                static_cast<long long>(s.coinsPaid), s.levelReached, static_cast<long long>(s.battles),
                static_cast<long long>(s.wins), wall > 0 ? rt.unscaledTime() / wall : 0.0);
    for (const std::string& v : s.violations) std::printf("invariant broken: %s\n", v.c_str());
    return s.violations.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ringside: %s\n", e.what());
    return kBadSetup;
  }
}

struct LabOptions {
  std::string settings;
  std::string fighting = app::kDefaultFightingConfig;
  std::string script;
  std::uint64_t seed = 0;
  std::string data_dir;
};

void OnInterrupt(int) { app::AdLab::Interrupt(); }

int RunAdLab(const LabOptions& o) {
  std::optional<scenes::GameSettings> settings = LoadSettings(o.settings, o.fighting);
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
    app::ScratchDir scratch("ringside-adlab");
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
  cli.add_option("--fighting", run.fighting, "The fighting framework's configuration file")->capture_default_str();
  cli.add_option("--seed", run.seed, "Seed of the random generators; the same seed repeats a run exactly")
      ->capture_default_str();
  cli.add_option("--data-dir", run.data_dir,
                 "Folder of the saved progress and other files (default: $XDG_DATA_HOME/ringside)");
  CLI::Option* duration = cli.add_option("--duration", run.duration,
                                         "Seconds to run, on the game's clock (with --levels and no --duration: "
                                         "until the levels are won, at most a day)")
                               ->check(CLI::Range(0.0, 1e7))
                               ->capture_default_str();
  cli.add_flag("--realtime", run.realtime, "Pace the frames to the wall clock instead of running flat out");
  cli.add_option("--player", run.player, "Who plays: " + app::ProfileNames())->capture_default_str();
  cli.add_option("--levels", run.levels, "Stop once this run has won this many battles and been paid for them (0: play until --duration)")
      ->check(CLI::Range(0, 20));
  CLI::App* run_cmd = cli.add_subcommand("run", "Boot the scenes and run them on the virtual clock (the default)");
  run_cmd->fallthrough();

  LabOptions lab;
  CLI::App* adlab = cli.add_subcommand(
      "adlab", "Replay ad flows against the simulated ad network and print the timeline of what the game does");
  adlab->add_option("--settings", lab.settings,
                    "Settings file (TOML, e.g. config/ringside.toml); default: built-in defaults");
  adlab->add_option("--fighting", lab.fighting, "The fighting framework's configuration file")
      ->capture_default_str();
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

  app::ServeOptions serve;
  CLI::App* serve_cmd = app::AddServeCommand(cli, serve);

  app::SimulateOptions sim;
  CLI::App* simulate = cli.add_subcommand(
      "simulate", "Play many player lifetimes with the autopilot and report ad KPIs with the invariants checked");
  std::string simSettings, shard, simFighting = app::kDefaultFightingConfig;
  simulate->add_option("--settings", simSettings, "Settings file (TOML); default: built-in defaults");
  simulate->add_option("--fighting", simFighting, "The fighting framework's configuration file")->capture_default_str();
  simulate->add_option("--sessions", sim.sessions, "Player lifetimes to play")
      ->check(CLI::Range(std::int64_t{1}, app::kMaxSessions))
      ->capture_default_str();
  simulate->add_option("--jobs", sim.jobs, "Threads to play them on")->check(CLI::Range(1, 1024))->capture_default_str();
  // CLI11 reads "-1" and 2^64 into an unsigned seed as other numbers without a word.
  const CLI::Validator seedDigits(
      [](std::string& text) -> std::string {
        std::uint64_t v = 0;
        const char* end = text.data() + text.size();
        const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        const auto parsed = std::from_chars(text.data(), end, v);
        if (digits && parsed.ec == std::errc() && parsed.ptr == end) return {};
        return "Value " + text + " is not a whole number from 0 to 18446744073709551615";
      },
      "UINT64");
  simulate->add_option("--seed", sim.seed, "Seed; the same seed gives the same totals whatever --jobs is")
      ->check(seedDigits)
      ->capture_default_str();
  simulate->add_option("--profile", sim.profile, "mix (one drawn per session) or one of: " + app::ProfileNames())
      ->capture_default_str();
  simulate->add_flag("--chaos", sim.chaos, "Turn on the simulated network's fault profile");
  simulate->add_option("--json", sim.json, "Write the totals as JSON to this file");
  simulate->add_option("--report", sim.report, "Write a self-contained HTML page with charts to this file");
  simulate->add_option("--shard", shard, "I/N: play only the I-th of N slices of the sessions (merge adds them up)");
  std::vector<std::string> mergeFiles;
  app::SimulateOptions mergeOut;
  CLI::App* merge = simulate->add_subcommand("merge", "Add up the JSON files of the shards of one run");
  merge->add_option("files", mergeFiles, "The shards' JSON files")->required();
  merge->add_option("--json", mergeOut.json, "Write the merged totals as JSON to this file");
  merge->add_option("--report", mergeOut.report, "Write the HTML page of the merged totals to this file");
  simulate->footer("Exit status: 0 every invariant held, 1 some broke, 2 bad options, settings or files.");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version end well; every mistake on the command line is a bad set-up.
    return cli.exit(e) == 0 ? 0 : kBadSetup;
  }

  if (fight_cmd->parsed()) return app::RunFight(fight, stdout, stderr);
  // `--json ""` would otherwise write nothing without a word.
  auto empty_output = [](CLI::App* command, const char* who) {
    for (const char* flag : {"--json", "--report"})
      if (const CLI::Option* option = command->get_option(flag); option->count() > 0 && option->as<std::string>().empty()) {
        std::fprintf(stderr, "%s: %s: no file name given\n", who, flag);
        return true;
      }
    return false;
  };
  if (merge->parsed()) {
    // `simulate --json all.json merge a.json` would otherwise write nothing without a word.
    for (const CLI::Option* option : simulate->get_options())
      if (option->count() > 0 && option->get_name() != "--help") {
        std::fprintf(stderr, "ringside simulate merge: %s belongs to simulate; give merge's options after `merge`\n",
                     option->get_name().c_str());
        return kBadSetup;
      }
    if (empty_output(merge, "ringside simulate merge")) return kBadSetup;
    return app::RunMerge(mergeFiles, mergeOut, stdout, stderr);
  }
  if (simulate->parsed()) {
    if (empty_output(simulate, "ringside simulate")) return kBadSetup;
    if (simulate->get_option("--shard")->count() > 0 && !app::ParseShard(shard, sim)) {
      std::fprintf(stderr, "ringside simulate: --shard %s: expected I/N, whole numbers with 1 <= I <= N <= %d\n",
                   shard.c_str(), INT_MAX);
      return kBadSetup;
    }
    const std::optional<scenes::GameSettings> settings = LoadSettings(simSettings, simFighting);
    if (!settings) return kBadSetup;
    // Each session catches what its runs throw; a scene that cannot start is the set-up's fault.
    try {
      scenes::GameScenes::Check(*settings);
    } catch (const engine::SceneError& e) {
      std::fprintf(stderr, "ringside simulate: %s\n", e.what());
      return kBadSetup;
    }
    return app::RunSimulate(*settings, sim, stdout, stderr);
  }
  // `run`'s options given before another subcommand would be ignored without a word.
  auto run_options_given = [&](const char* subcommand) {
    for (const CLI::Option* option : cli.get_options())
      if (option->count() > 0 && option->get_name() != "--help") {
        std::fprintf(stderr, "ringside: %s belongs to `run`; give %s's options after `%s`\n",
                     option->get_name().c_str(), subcommand, subcommand);
        return true;
      }
    return false;
  };
  if (adlab->parsed()) return run_options_given("adlab") ? kBadSetup : RunAdLab(lab);
  if (serve_cmd->parsed()) {
    if (run_options_given("serve")) return kBadSetup;
    const std::optional<scenes::GameSettings> settings = LoadSettings(serve.settings, serve.fighting);
    return settings ? app::RunServe(serve, *settings) : kBadSetup;
  }
  // Asked for levels, a player plays until they are won, not for the few seconds of a look.
  if (run.levels > 0 && duration->count() == 0) run.duration = 24 * 3600;
  return RunGame(run);
}
