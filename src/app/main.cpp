// ringside: plays the game headlessly on the virtual clock with the autopilot player (`run`, the
// default), replays ad flows against the simulated ad network (`adlab`), fights one battle of the
// framework (`fight`), plays many player lifetimes for ad KPIs (`simulate`), or serves the game to
// a web page (`serve`). Each program's folder declares its subcommand; this file only puts them
// on one command line.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/common/command.h"
#include "app/common/exit_status.h"
#include "app/fight.h"
#include "app/lab/adlab.h"
#include "app/run/commands.h"
#include "app/serve/serve.h"

using namespace ringside;

int main(int argc, char** argv) {
  // A file size limit (`ulimit -f`) makes a write past it fail as a full disk does, instead of
  // ending the process: the store then keeps the game's progress in memory and says so.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App cli{"ringside - the fighting game's own code on a headless engine"};
  cli.require_subcommand(0, 1);
  cli.footer("Without a subcommand, ringside runs the game as `ringside run` does.");

  const app::Command run = app::AddRunCommand(cli);
  const std::vector<app::Command> others = {app::AddAdLabCommand(cli), app::AddFightCommand(cli),
                                            app::AddServeCommand(cli), app::AddSimulateCommand(cli)};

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
    return cli.exit(e) == 0 ? app::kAllHeld : app::kBadSetup;
  }
  for (const app::Command& command : others)
    if (command.app->parsed()) return command.run();
  return run.run();
}
