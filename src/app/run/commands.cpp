/*
 * Declares the command line for playing the game and for simulating many sessions, and turns the
 * parsed options into calls that return the exit status. Each Add function registers options that
 * write into a struct held by a shared_ptr, then returns the subcommand with a closure to call
 * once parsing is done. The closure shares ownership of the struct, so the option targets outlive
 * the function that registered them. Checks that CLI11 cannot express run inside the closure; when
 * one fails, it returns kBadSetup before anything is played.
 */
#include "app/run/commands.h"

#include <signal.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/common/exit_status.h"
#include "app/common/scratch_dir.h"
#include "app/player/player_profile.h"
#include "app/run/compare.h"
#include "app/run/game_run.h"
#include "app/run/simulate.h"
#include "platform/analytics/json_lines_analytics.h"
#include "platform/engine/data_dir.h"
#include "platform/engine/runtime.h"
#include "platform/engine/scene_error.h"
#include "scenes/game_scenes.h"

namespace ringside::app {

namespace {

// CLI11 keeps references to these fields, so the object must stay at one address from registration
// until parsing ends. The initial values hold for options that are not given.
struct RunOptions {
  std::string settings;
  std::string fighting = kDefaultFightingConfig;
  std::uint64_t seed = 0;
  std::string data_dir;
  double duration = 10.0;
  bool realtime = false;
  std::string player = "watcher";
  int levels = 0;
  std::vector<CLI::Option*> durations;  // --duration on the program and on `run`
};

int RunGame(const RunOptions& o) {
  const std::optional<scenes::GameSettings> settings = LoadSettings("ringside run", o.settings, o.fighting);
  if (!settings) return kBadSetup;
  const PlayerProfile* profile = FindProfile(o.player);
  // An unknown name stops here, before the folders below are created, and the message lists the
  // names that would have worked.
  if (!profile) {
    std::fprintf(stderr, "ringside: --player %s: not one of %s\n", o.player.c_str(), ProfileNames().c_str());
    return kBadSetup;
  }
  try {
    // Declared before `run` and so destroyed after it: the scratch folder's object outlives the
    // game that was given its path.
    ScratchDir scratch("ringside-run");
    const std::filesystem::path data =
        o.data_dir.empty() ? engine::DefaultDataDir() : std::filesystem::path(o.data_dir);
    // Succeeds quietly when the folder is already there. A failure throws, and the handler below
    // turns it into a message and kBadSetup.
    std::filesystem::create_directories(data);
    GameRun run(*settings, {.seed = o.seed,
                            .data_dir = data,
                            .device_dir = scratch.path(),
                            .profile = profile,
                            .chaos = false,
                            .seconds = o.duration,
                            .levels = o.levels,
                            .adLines = true});
    engine::Runtime& rt = run.runtime();
    rt.log().SetSink(engine::Log::StderrSink());
    // The events file lies in the data folder beside the saved progress, not in the scratch
    // folder. The service is installed before PlayPrinted takes over the run.
    analytics::AnalyticsService::Install(rt,
                                         std::make_shared<analytics::JsonLinesAnalytics>(rt, data / "analytics.jsonl"));
    // Ctrl-C (or the system ending the program) ends the run after its frame, summary and all.
    struct sigaction action {};
    // A lambda without captures converts to the plain function pointer that sa_handler needs. The
    // braces above left sa_flags at zero, so without SA_RESTART a blocking system call may return
    // early with EINTR when a signal comes.
    action.sa_handler = [](int) { InterruptRun(); };
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return PlayPrinted(run, stdout, o.realtime);
  } catch (const std::exception& e) {
    // Whatever derives from std::exception, thrown in set-up or while playing, ends here with the
    // same status as a bad option.
    std::fprintf(stderr, "ringside: %s\n", e.what());
    return kBadSetup;
  }
}

// `run`'s options belong to the program too, as `ringside` alone runs the game; each copy
// writes the same fields, so `run --help` lists them where a user looks.
void AddRunOptions(CLI::App& app, RunOptions& run) {
  app.add_option("--settings", run.settings,
                 "Settings file (TOML, see config/ringside.toml); default: built-in defaults, with no ad network");
  app.add_option("--fighting", run.fighting, "The fighting framework's configuration file")->capture_default_str();
  app.add_option("--seed", run.seed, "Seed of the random generators; the same seed repeats a run exactly")
      ->capture_default_str();
  app.add_option("--data-dir", run.data_dir,
                 "Folder of the saved progress and other files (default: $XDG_DATA_HOME/ringside)");
  // The option itself is kept because the value cannot tell whether it was given: an explicit
  // `--duration 10` looks just like the default. AddRunCommand asks each kept option for its count
  // instead.
  run.durations.push_back(app.add_option("--duration", run.duration,
                                         "Seconds to run, on the game's clock (with --levels and no --duration: "
                                         "until the levels are won, at most a day)")
                              ->check(CLI::Range(0.0, 1e7))
                              ->capture_default_str());
  app.add_flag("--realtime", run.realtime, "Pace the frames to the wall clock instead of running flat out");
  app.add_option("--player", run.player, "Who plays: " + ProfileNames())->capture_default_str();
  app.add_option("--levels", run.levels,
                 "Stop once this run has won this many battles and been paid for them (0: play until --duration)")
      ->check(CLI::Range(0, 20));
}

// `--json ""` would otherwise write nothing without a word.
bool EmptyOutput(CLI::App* command, const char* who) {
  // `command` must have registered both flags, as get_option throws for a name it does not know.
  // The count is tested first because a flag that was left out has no text either, and that is no
  // error.
  for (const char* flag : {"--json", "--report"})
    if (const CLI::Option* option = command->get_option(flag);
        option->count() > 0 && option->as<std::string>().empty()) {
      std::fprintf(stderr, "%s: %s: no file name given\n", who, flag);
      return true;
    }
  return false;
}

}  // namespace

Command AddRunCommand(CLI::App& cli) {
  auto run = std::make_shared<RunOptions>();
  AddRunOptions(cli, *run);
  CLI::App* cmd = cli.add_subcommand("run", "Boot the scenes and run them on the virtual clock (the default)");
  AddRunOptions(*cmd, *run);
  cmd->footer(
      "Prints the timeline, then (however the run ends: its time or levels, the game quitting or ending its\n"
      "process, Ctrl-C) the summary and one line per broken invariant.\n"
      "Exit status: 0 every invariant held, 1 some broke, 2 bad options, settings or set-up.");
  // The duration is settled here, as the counts are known only after parsing. Both copies of
  // --duration must be absent: `ringside --duration 5 run --levels 2` keeps its 5 seconds, while
  // `ringside run --levels 2` gets 86400, one day.
  return {cmd, [run] {
            // Asked for levels, a player plays until they are won, not for the few seconds of a look.
            if (run->levels > 0 && std::all_of(run->durations.begin(), run->durations.end(),
                                               [](CLI::Option* d) { return d->count() == 0; }))
              run->duration = 24 * 3600;
            return RunGame(*run);
          }};
}

namespace {

// The options of a run of sessions, shared by simulate and compare. Returns --shard's option.
CLI::Option* AddSessionOptions(CLI::App& app, SimulateOptions& sim, std::string& fighting, std::string& shard) {
  app.add_option("--fighting", fighting, "The fighting framework's configuration file")->capture_default_str();
  app.add_option("--sessions", sim.sessions, "Player lifetimes to play")
      ->check(CLI::Range(std::int64_t{1}, kMaxSessions))
      ->capture_default_str();
  app.add_option("--jobs", sim.jobs, "Threads to play them on")->check(CLI::Range(1, 1024))->capture_default_str();
  app.add_option("--seed", sim.seed, "Seed; the same seed gives the same totals whatever --jobs is")
      ->capture_default_str();
  app.add_option("--profile", sim.profile, "mix (one drawn per session) or one of: " + ProfileNames())
      ->capture_default_str();
  app.add_flag("--chaos", sim.chaos, "Turn on the simulated network's fault profile");
  app.add_option("--json", sim.json, "Write the totals as JSON to this file");
  app.add_option("--report", sim.report, "Write a self-contained HTML page with charts to this file");
  // The shard stays plain text here because its two numbers have to be checked against each other;
  // CheckSessionOptions later parses it into the session options. Simulate uses the returned
  // option to rule out --session beside it.
  return app.add_option("--shard", shard,
                        "I/N: play only the I-th of N slices of the sessions (merge adds them up)");
}

// `simulate --json all.json merge a.json` would otherwise write nothing without a word.
bool OptionsBeforeSubcommand(CLI::App* simulate, CLI::App* sub) {
  // Only simulate's own options are listed, not those of `sub`, so `simulate --seed 3 merge
  // a.json` is refused and names --seed, while options after the subcommand pass.
  for (const CLI::Option* option : simulate->get_options())
    if (option->count() > 0 && option->get_name() != "--help") {
      std::fprintf(stderr, "ringside simulate %s: %s belongs to simulate; give %s's options after `%s`\n",
                   sub->get_name().c_str(), option->get_name().c_str(), sub->get_name().c_str(),
                   sub->get_name().c_str());
      return true;
    }
  return false;
}

// The checks of a run's options that CLI11 cannot make; false (said) when one fails.
bool CheckSessionOptions(CLI::App* command, const std::string& shard, SimulateOptions& sim, const char* who) {
  // EmptyOutput has already printed its message when it returns true, so nothing is added here.
  if (EmptyOutput(command, who)) return false;
  // The count decides, not the text, so an empty `--shard ""` still goes to ParseShard instead of
  // passing for an option left out.
  if (command->get_option("--shard")->count() > 0 && !ParseShard(shard, sim)) {
    std::fprintf(stderr, "%s: --shard %s: expected I/N, whole numbers with 1 <= I <= N <= %d\n", who, shard.c_str(),
                 INT_MAX);
    return false;
  }
  return true;
}

// Settings whose scenes can start: each session catches what its runs throw, so a scene that
// cannot start is the set-up's fault.
std::optional<scenes::GameSettings> PlayableSettings(const char* who, const std::string& file,
                                                     const std::string& fighting) {
  std::optional<scenes::GameSettings> settings = LoadSettings(who, file, fighting);
  if (!settings) return std::nullopt;
  try {
    // Only a SceneError becomes a message and an empty result; an exception of another type goes
    // on to the caller.
    scenes::GameScenes::Check(*settings);
  } catch (const engine::SceneError& e) {
    std::fprintf(stderr, "%s: %s\n", who, e.what());
    return std::nullopt;
  }
  return settings;
}

}  // namespace

Command AddSimulateCommand(CLI::App& cli) {
  // Simulate, merge and compare write to separate fields, so a value given to one form never shows
  // up in another. A new option needs its target here, not in a local of the function, which is
  // gone by the time of parsing.
  struct Options {
    SimulateOptions sim;
    std::string settings, shard, fighting = kDefaultFightingConfig;
    std::vector<std::string> mergeFiles;
    SimulateOptions mergeOut;
    CompareOptions compare;
    std::vector<std::string> compareFiles;
    std::string compareShard, compareFighting = kDefaultFightingConfig;
  };
  auto o = std::make_shared<Options>();
  CLI::App* simulate = cli.add_subcommand(
      "simulate", "Play many player lifetimes with the autopilot and report ad KPIs with the invariants checked");
  simulate->add_option("--settings", o->settings,
                       "Settings file (TOML); default: built-in defaults, with no ad network");
  CLI::Option* shardOption = AddSessionOptions(*simulate, o->sim, o->fighting, o->shard);
  // The range is only the outer limit. Whether K lies within this run depends on --sessions, which
  // may come later on the command line, so the closure checks that.
  simulate->add_option("--session", o->sim.session, "K: play only session K of the run (the replay of a broken one)")
      ->check(CLI::Range(std::int64_t{0}, kMaxSessions - 1))
      ->excludes(shardOption);
  CLI::App* merge = simulate->add_subcommand("merge", "Add up the JSON files of the shards of one run (or compare)");
  merge->add_option("files", o->mergeFiles, "The shards' JSON files")->required();
  merge->add_option("--json", o->mergeOut.json, "Write the merged totals as JSON to this file");
  merge->add_option("--report", o->mergeOut.report, "Write the HTML page of the merged totals to this file");
  CLI::App* compare = simulate->add_subcommand(
      "compare", "Play the same sessions under two settings files and report each KPI's difference with its interval");
  // The order matters: the first file becomes side 0 (A) and the second side 1 (B), and the
  // differences are B - A.
  compare->add_option("settings", o->compareFiles, "A.toml B.toml: the two settings files")->required()->expected(2);
  AddSessionOptions(*compare, o->compare.run, o->compareFighting, o->compareShard);
  compare->footer(
      "B - A of each KPI with its 95 % interval by the delta method over the paired sessions.\n"
      "Exit status: 0 every invariant held on both sides, 1 some broke, 2 bad options, settings or files,\n"
      "3 progress not saved.");
  simulate->footer(
      "Exit status: 0 every invariant held, 1 some broke, 2 bad options, settings or files, 3 progress not saved.");

  // Simulate counts as parsed for its subcommands too, so merge and compare are asked first and a
  // plain simulate is what remains. The captured App pointers belong to the parent `cli`, which
  // must therefore outlive this closure.
  return {simulate, [o, simulate, merge, compare] {
            if (merge->parsed()) {
              if (OptionsBeforeSubcommand(simulate, merge)) return kBadSetup;
              if (EmptyOutput(merge, "ringside simulate merge")) return kBadSetup;
              // Compare's shards have a merge of their own, which refuses simulate's beside them.
              if (std::any_of(o->mergeFiles.begin(), o->mergeFiles.end(), IsCompareFile))
                return RunCompareMerge(o->mergeFiles, o->mergeOut, stdout, stderr);
              return RunMerge(o->mergeFiles, o->mergeOut, stdout, stderr);
            }
            if (compare->parsed()) {
              constexpr const char* kWho = "ringside simulate compare";
              if (OptionsBeforeSubcommand(simulate, compare)) return kBadSetup;
              CompareOptions& c = o->compare;
              if (!CheckSessionOptions(compare, o->compareShard, c.run, kWho)) return kBadSetup;
              // The file is recorded only when its text differs from the default, so naming the
              // default path explicitly counts as not naming one.
              if (o->compareFighting != kDefaultFightingConfig) c.run.fightingFile = o->compareFighting;
              std::array<std::optional<scenes::GameSettings>, 2> settings;
              // Both sides share one fighting configuration and differ only in their settings
              // file. The first side that fails to load or start ends the command, so a bad A is
              // reported without B being looked at.
              for (std::size_t side = 0; side < 2; ++side) {
                c.sides[side].settingsFile = o->compareFiles[side];
                settings[side] = PlayableSettings(kWho, o->compareFiles[side], o->compareFighting);
                if (!settings[side]) return kBadSetup;
              }
              // The pointers lead into the local array above, which lives until RunCompare
              // returns. Both optionals hold a value by now, as the loop returned otherwise.
              return RunCompare({&*settings[0], &*settings[1]}, c, stdout, stderr);
            }
            if (!CheckSessionOptions(simulate, o->shard, o->sim, "ringside simulate")) return kBadSetup;
            // Sessions are numbered from 0: with `--sessions 100` the last is 99, and `--session
            // 100` is refused.
            if (o->sim.session >= o->sim.sessions) {
              std::fprintf(stderr, "ringside simulate: --session %lld: the run has sessions 0 to %lld\n",
                           static_cast<long long>(o->sim.session), static_cast<long long>(o->sim.sessions - 1));
              return kBadSetup;
            }
            // RunSimulate gets the file names through the options, beside the settings already
            // loaded from them.
            o->sim.settingsFile = o->settings;
            if (o->fighting != kDefaultFightingConfig) o->sim.fightingFile = o->fighting;
            const std::optional<scenes::GameSettings> settings =
                PlayableSettings("ringside simulate", o->settings, o->fighting);
            if (!settings) return kBadSetup;
            return RunSimulate(*settings, o->sim, stdout, stderr);
          }};
}

}  // namespace ringside::app
