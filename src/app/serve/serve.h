#pragma once
// `ringside serve`: the game on the wall clock, played and watched in a web page.
//
//   Command serve = AddServeCommand(cli);
//   ... if (serve.app->parsed()) return serve.run();   // RunServe on the options' settings
//
// Prints the page's address on standard output once it can be opened, runs until SIGINT or
// SIGTERM, and returns the exit status: 0, or 2 when the folder, the address or the set-up is bad
// (the reason on standard error).
#include <cstdint>
#include <string>

#include "app/common/command.h"

namespace ringside::scenes {
class GameSettings;
}

namespace ringside::app {

struct ServeOptions {
  std::string settings;
  std::string fighting = kDefaultFightingConfig;
  std::uint64_t seed = 0;
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string data_dir;  // empty: a fresh temporary folder, removed at exit
  std::string web_root;  // empty: the web folder of the source tree this program was built from
};

Command AddServeCommand(CLI::App& cli);
int RunServe(const ServeOptions& options, const scenes::GameSettings& settings);

}  // namespace ringside::app
