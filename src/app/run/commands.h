#pragma once
// `ringside run` (the game played by the autopilot, its timeline printed) and `ringside
// simulate` (many player lifetimes, with `simulate merge` adding up the shards' files, and
// `simulate compare A.toml B.toml` playing the same lifetimes under two settings files).
//
//   Command run = AddRunCommand(cli);        // its options also on `cli`: `ringside` alone runs
//   Command simulate = AddSimulateCommand(cli);
//   ... return run.run();                    // whether or not `run` itself was given
#include "app/common/command.h"

namespace ringside::app {

Command AddRunCommand(CLI::App& cli);
Command AddSimulateCommand(CLI::App& cli);

}  // namespace ringside::app
