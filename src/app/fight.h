#pragma once
// `ringside fight`: one battle of the fighting framework with its log on the virtual clock, or
// many with a result table only.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/common/command.h"

namespace ringside::app {

struct FightOptions {
  std::string config = kDefaultFightingConfig;
  std::string player1 = "random";  // a character id of the configuration, or "random"
  std::string player2 = "random";
  std::string stage = "random";
  int difficulty = -1;                       // an entry of the difficulty table; -1: the configured one
                                             // (every entry for a table)
  std::string engine = "";                   // "random", "fuzzy"; empty: the configured one (both for a table)
  std::string player1Control = "autopilot";  // or "cpu"
  float skill = 0.5f;                        // the autopilot's
  std::uint64_t seed = 0;
  int battles = 0;  // 0: one battle with its log; N: the result table of N per row
};

// Returns the exit status: 0, or 2 for a bad configuration or option (message on `err`).
int RunFight(const FightOptions& options, std::FILE* out, std::FILE* err);
// `fight` and its options; its body is RunFight on the standard streams.
Command AddFightCommand(CLI::App& cli);

}  // namespace ringside::app
