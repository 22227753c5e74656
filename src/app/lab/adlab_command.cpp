/*
 * Registers the `adlab` subcommand and runs one lab session when it is chosen. The command line
 * fills a LabOptions, which RunAdLab turns into settings, an input stream and folders before it
 * builds an AdLab on them. The session then goes through Boot, Run and, after a status of 0,
 * Finish. Signals reach it through AdLab::Interrupt, and a std::exception thrown on the way ends
 * as kBadSetup with its text on stderr.
 */
#include <signal.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/common/exit_status.h"
#include "app/common/scratch_dir.h"
#include "app/lab/adlab.h"

namespace ringside::app {

namespace {

struct LabOptions {
  std::string settings;
  std::string fighting = kDefaultFightingConfig;
  std::string script;
  std::uint64_t seed = 0;
  std::string data_dir;
};

void OnInterrupt(int) { AdLab::Interrupt(); }

int RunAdLab(const LabOptions& o) {
  std::optional<scenes::GameSettings> settings = LoadSettings("ringside adlab", o.settings, o.fighting);
  if (!settings) return kBadSetup;
  // Set but empty counts as unset, so the URL from the settings stays.
  if (const char* url = std::getenv("RINGSIDE_REMOTE_URL"); url && *url) settings->remote.url = url;

  std::FILE* in = stdin;
  std::error_code ec;
  // Opening a folder for reading can succeed and fail only at the first read, so it is ruled out
  // here. With `ec` a missing path gives false instead of throwing, and fopen below reports it.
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
    ScratchDir scratch("ringside-adlab");
    // A folder given with --data-dir lies outside the scratch folder and so outlasts the run; the
    // device folder is always a scratch one.
    const std::filesystem::path data = o.data_dir.empty() ? scratch.path() / "data" : std::filesystem::path(o.data_dir);
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(scratch.path() / "device");

    // Ctrl-C ends a wait and the session cleanly, so the scratch folder still goes away.
    struct sigaction action {};
    // The flags stay zero from the `{}` above, so without SA_RESTART a read blocked at the prompt
    // returns on the signal instead of resuming.
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader that goes away (`| head`) ends the run through the write error instead.
    std::signal(SIGPIPE, SIG_IGN);

    // Declared after `scratch`, so it is destroyed first, while the scratch folder still exists.
    AdLab lab(*settings, {.seed = o.seed, .data_dir = data, .device_dir = scratch.path() / "device"}, stdout);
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

Command AddAdLabCommand(CLI::App& cli) {
  // CLI11 keeps references to these fields and writes them during parse, after this function has
  // returned; the pointer copied into the lambda below keeps them alive until the command runs.
  auto lab = std::make_shared<LabOptions>();
  CLI::App* adlab = cli.add_subcommand(
      "adlab", "Replay ad flows against the simulated ad network and print the timeline of what the game does");
  adlab->add_option("--settings", lab->settings,
                    "Settings file (TOML, e.g. config/ringside.toml); default: built-in defaults, with no ad network");
  adlab->add_option("--fighting", lab->fighting, "The fighting framework's configuration file")->capture_default_str();
  adlab->add_option("--script", lab->script, "Commands to run, one a line; default: standard input");
  adlab
      ->add_option("--seed", lab->seed,
                   "Seed of the random generators; the same script and seed print the same timeline")
      ->capture_default_str();
  adlab->add_option("--data-dir", lab->data_dir,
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
  return {adlab, [lab, &cli] { return RunOptionsGiven(cli, "adlab") ? kBadSetup : RunAdLab(*lab); }};
}

}  // namespace ringside::app
