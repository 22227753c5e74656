#pragma once
// What each program offers the command line: its subcommand, with its options declared, and the
// body main() runs once the line is parsed.
//
//   Command lab = AddAdLabCommand(cli);     // cli.add_subcommand("adlab", ...) and its options
//   cli.parse(argc, argv);
//   if (lab.app->parsed()) return lab.run();   // the exit status (exit_status.h)
//
// The options live as long as the body, which owns them.
#include <functional>
#include <optional>
#include <string>

#include "scenes/game_settings.h"

namespace CLI {
class App;
}

namespace ringside::app {

struct Command {
  CLI::App* app;             // the subcommand
  std::function<int()> run;  // its body: the exit status
};

// The configuration file of the source tree the program was built from; --fighting (or the
// fight's --config) names another.
inline constexpr const char* kDefaultFightingConfig = RINGSIDE_CONFIG_DIR "/fighting.toml";

// The settings file, or the game's defaults without one, with the fighting framework's
// configuration file. Passwords come from the environment. The defaults name no ad unit and no
// SDK key, so a run without a file shows no ad at all: `command` says so at the start, lest a
// tester take the silence for the game's. A bad file is reported on standard error as
// "ringside: <reason>" and gives nothing.
std::optional<scenes::GameSettings> LoadSettings(const char* command, const std::string& file,
                                                 const std::string& fightingFile);

// `run`'s options also belong to the program itself (`ringside` alone runs the game); given
// before another subcommand they would be ignored without a word. True, with the reason on
// standard error, when one was.
bool RunOptionsGiven(const CLI::App& cli, const char* subcommand);

}  // namespace ringside::app
