// ringside: plays the game headlessly on the virtual clock with the autopilot player (`run`, the
// default), replays ad flows against the simulated ad network (`adlab`), fights one battle of the
// framework (`fight`), plays many player lifetimes for ad KPIs (`simulate`), or serves the game to
// a web page (`serve`).
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "ads/mediation/ads_remote_config.h"
#include "app/lab/adlab.h"
#include "app/common/exit_status.h"
#include "app/fight.h"
#include "app/run/game_run.h"
#include "app/player/player_profile.h"
#include "app/common/scratch_dir.h"
#include "app/serve/serve.h"
#include "app/run/simulate.h"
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

using app::kBadSetup;

// The settings file, or the game's defaults without one, with the fighting framework's
// configuration file. Passwords come from the environment. The defaults name no ad unit and no
// SDK key, so a run without a file shows no ad at all: `command` says so at the start, lest a
// tester take the silence for the game's.
std::optional<scenes::GameSettings> LoadSettings(const char* command, const std::string& file,
                                                 const std::string& fightingFile) {
  try {
    std::optional<scenes::GameSettings> settings;
    if (!file.empty()) {
      settings = scenes::GameSettings::Load(file);
    } else {
      std::fprintf(stderr,
                   "%s: no ad network is configured (no --settings: the built-in defaults, which serve no ad); "
                   "--settings config/ringside.toml configures one\n",
                   command);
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
  const std::optional<scenes::GameSettings> settings = LoadSettings("ringside run", o.settings, o.fighting);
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
    analytics::AnalyticsService::Install(
        rt, std::make_shared<analytics::JsonLinesAnalytics>(rt, data / "analytics.jsonl"));
    // Ctrl-C (or the system ending the program) ends the run after its frame, summary and all.
    struct sigaction action {};
    action.sa_handler = [](int) { app::InterruptRun(); };
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return app::PlayPrinted(run, stdout, o.realtime);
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
  std::optional<scenes::GameSettings> settings = LoadSettings("ringside adlab", o.settings, o.fighting);
  if (!settings) return kBadSetup;
  if (const char* url = std::getenv("RINGSIDE_REMOTE_URL"); url && *url) settings->remote.url = url;

  std::FILE* in = stdin;
  std::error_code ec;
  if (!o.script.empty() && std::filesystem::is_directory(o.script, ec)) {
    std::fprintf(stderr, "ringside adlab: the script %s is a folder, not a file of commands\n", o.script.c_str());
    return kBadSetup;
  }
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
  // A file size limit (`ulimit -f`) makes a write past it fail as a full disk does, instead of
  // ending the process: the store then keeps the game's progress in memory and says so.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App cli{"ringside - the fighting game's own code on a headless engine"};
  cli.require_subcommand(0, 1);
  cli.footer("Without a subcommand, ringside runs the game as `ringside run` does.");

  // `run`'s options belong to the program too, as `ringside` alone runs the game; each copy
  // writes the same fields, so `run --help` lists them where a user looks.
  RunOptions run;
  std::vector<CLI::Option*> durations;
  auto add_run_options = [&](CLI::App& app) {
    app.add_option("--settings", run.settings,
                   "Settings file (TOML, see config/ringside.toml); default: built-in defaults, with no ad network");
    app.add_option("--fighting", run.fighting, "The fighting framework's configuration file")->capture_default_str();
    app.add_option("--seed", run.seed, "Seed of the random generators; the same seed repeats a run exactly")
        ->capture_default_str();
    app.add_option("--data-dir", run.data_dir,
                   "Folder of the saved progress and other files (default: $XDG_DATA_HOME/ringside)");
    durations.push_back(app.add_option("--duration", run.duration,
                                       "Seconds to run, on the game's clock (with --levels and no --duration: "
                                       "until the levels are won, at most a day)")
                            ->check(CLI::Range(0.0, 1e7))
                            ->capture_default_str());
    app.add_flag("--realtime", run.realtime, "Pace the frames to the wall clock instead of running flat out");
    app.add_option("--player", run.player, "Who plays: " + app::ProfileNames())->capture_default_str();
    app.add_option("--levels", run.levels,
                   "Stop once this run has won this many battles and been paid for them (0: play until --duration)")
        ->check(CLI::Range(0, 20));
  };
  add_run_options(cli);
  CLI::App* run_cmd = cli.add_subcommand("run", "Boot the scenes and run them on the virtual clock (the default)");
  add_run_options(*run_cmd);
  run_cmd->footer(
      "Prints the timeline, then (however the run ends: its time or levels, the game quitting or ending its\n"
      "process, Ctrl-C) the summary and one line per broken invariant.\n"
      "Exit status: 0 every invariant held, 1 some broke, 2 bad options, settings or set-up.");

  LabOptions lab;
  CLI::App* adlab = cli.add_subcommand(
      "adlab", "Replay ad flows against the simulated ad network and print the timeline of what the game does");
  adlab->add_option("--settings", lab.settings,
                    "Settings file (TOML, e.g. config/ringside.toml); default: built-in defaults, with no ad network");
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
  simulate->add_option("--settings", simSettings, "Settings file (TOML); default: built-in defaults, with no ad network");
  simulate->add_option("--fighting", simFighting, "The fighting framework's configuration file")->capture_default_str();
  simulate->add_option("--sessions", sim.sessions, "Player lifetimes to play")
      ->check(CLI::Range(std::int64_t{1}, app::kMaxSessions))
      ->capture_default_str();
  simulate->add_option("--jobs", sim.jobs, "Threads to play them on")->check(CLI::Range(1, 1024))->capture_default_str();
  simulate->add_option("--seed", sim.seed, "Seed; the same seed gives the same totals whatever --jobs is")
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
  simulate->footer(
      "Exit status: 0 every invariant held, 1 some broke, 2 bad options, settings or files, 3 progress not saved.");

  // A seed is a count from 0: "-1" must not wrap round to the largest one.
  const CLI::Validator seed_digits(
      [](std::string& text) -> std::string {
        errno = 0;
        if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
            (std::strtoull(text.c_str(), nullptr, 10), errno == 0))
          return {};
        return "\"" + text + "\" is not a whole number from 0 to 18446744073709551615";
      },
      "", "seed");
  std::function<void(CLI::App&)> check_seeds = [&](CLI::App& app) {
    if (CLI::Option* seed = app.get_option_no_throw("--seed")) seed->check(seed_digits);
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) check_seeds(*sub);
  };
  check_seeds(cli);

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
    const std::optional<scenes::GameSettings> settings = LoadSettings("ringside simulate", simSettings, simFighting);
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
    const std::optional<scenes::GameSettings> settings = LoadSettings("ringside serve", serve.settings, serve.fighting);
    return settings ? app::RunServe(serve, *settings) : kBadSetup;
  }
  // Asked for levels, a player plays until they are won, not for the few seconds of a look.
  if (run.levels > 0 && std::all_of(durations.begin(), durations.end(), [](CLI::Option* d) { return d->count() == 0; }))
    run.duration = 24 * 3600;
  return RunGame(run);
}
