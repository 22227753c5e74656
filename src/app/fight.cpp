/*
 * Runs battles between two fighters without a screen, either one battle with a timed log or a
 * table of many. AddFightCommand binds the command line to a FightOptions and returns the callback
 * that calls RunFight. RunFight loads the configuration, settles which engines and difficulty
 * levels to use, draws the fighters and the stage from a seeded generator, and passes them to
 * Play. Play builds a fresh runtime for each battle, steps it to the end and returns a Result, so
 * battles share only the configuration, which is passed as const.
 */
#include "app/fight.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "app/common/exit_status.h"
#include "platform/engine/runtime.h"
#include "platform/fighting/autopilot.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/fighter.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/options_screen.h"
#include "scenes/fighting_scene.h"
#include "scenes/fighting_settings.h"

namespace ringside::app {

namespace {
using namespace fighting;

constexpr double kMaxBattleSeconds = 3600;  // a battle that never ends is cut off here

// Random picks point straight into the GlobalConfig's own lists, so that configuration must
// outlive the setup and must not be changed while a battle uses it.
struct Setup {
  const CharacterInfo* p1;
  const CharacterInfo* p2;
  const StageOptions* stage;
  int difficulty;
  AIEngine engine;
};

// RunFight uses `winner` as an index into its three win counters, so it has to stay within 0 to 2.
struct Result {
  int winner = 0;  // 1, 2; 0 if cut off
  int rounds = 0;
  double seconds = 0;
};

const char* EngineName(AIEngine e) { return OptionsScreen::AIEngineName(e); }

std::string Who(const Fighter& f) { return "P" + std::to_string(f.playerNum) + " " + f.character->characterName; }

// One battle on a runtime of its own; `log` null: no battle log.
Result Play(const GlobalConfig& config, const Setup& s, const FightOptions& o, std::uint64_t seed, std::FILE* log) {
  engine::RuntimeOptions ro;
  ro.seed = seed;
  ro.frame_seconds = 0.02;  // one fixed update a frame: the battle's clock is the frame clock
  ro.fixed_step_seconds = 0.02;
  engine::Runtime rt(ro);
  scenes::FightingScene::Build(rt, {}, false);
  Framework& fw = Framework::Of(rt);
  fw.LoadConfig(config);
  fw.SetAIDifficulty(s.difficulty);
  fw.SetAIEngine(s.engine);
  fw.SetGameMode(GameMode::VersusMode);
  const bool p1cpu = o.player1Control == "cpu";
  fw.SetCpuControl(1, p1cpu);
  fw.SetCpuControl(2, true);
  // Only a player 1 who is not the CPU gets an input source; the autopilot is given the runtime's
  // fixed step as its time unit. Player 2 is the CPU in both cases.
  if (!p1cpu) fw.SetInputSource(1, std::make_shared<Autopilot>(o.skill, rt.fixedDeltaTime()));
  fw.SetPlayer(1, s.p1);
  fw.SetPlayer(2, s.p2);
  fw.SetStage(s.stage);

  // Each line starts with the runtime's clock in seconds. The object exists even when `log` is
  // null, but then nothing may call Line, which writes to `out` unchecked: the listeners and the
  // "cut off" line below are both guarded by `log`.
  struct Printer {
    engine::Runtime& rt;
    std::FILE* out;
    void Line(const std::string& text) const { std::fprintf(out, "%8.3f  %s\n", rt.time(), text.c_str()); }
    void GameBegin(Fighter* a, Fighter* b, const StageOptions* st) {
      Line("game begins  " + Who(*a) + " vs " + Who(*b) + " at " + st->stageName);
    }
    void RoundBegins(int round) { Line("round " + std::to_string(round)); }
    // An announcement may come without a fighter, so `f` is tested before it is named.
    void Alert(const std::string& msg, Fighter* f) { Line("announce \"" + msg + "\"" + (f ? "  " + Who(*f) : "")); }
    void Hit(const HitInfo& h) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "  %g  life %g", static_cast<double>(h.damage), static_cast<double>(h.lifeAfter));
      Line(Who(*h.attacker) + "  " + h.move->name + (h.blocked ? " blocked by " : " hits ") + Who(*h.defender) + buf);
    }
    void RoundEnds(Fighter* w, Fighter* l) {
      Line("round ends  winner " + Who(*w) + "  (" + std::to_string(w->roundsWon) + "-" + std::to_string(l->roundsWon) +
           ")");
    }
    void GameEnds(Fighter* w, Fighter* l) {
      Line("game ends  winner " + Who(*w) + "  " + std::to_string(w->roundsWon) + "-" + std::to_string(l->roundsWon));
    }
  } printer{rt, log};
  std::vector<engine::Subscription> heard;  // the printer's; they end before it does
  if (log) {
    const DifficultySettings* d = fw.GetAIDifficulty();
    // The skill is cut to four characters, not rounded: 0.75 becomes "0.750000" and then "0.75",
    // while 0.999 shows as "0.99".
    std::fprintf(log, "CPU: %s, %s AI; player 1: %s\n", d ? d->difficultyName.c_str() : "?", EngineName(s.engine),
                 p1cpu ? "CPU" : ("autopilot, skill " + std::to_string(o.skill).substr(0, 4)).c_str());
    heard.push_back(
        fw.OnGameBegin.Listen([&](Fighter* a, Fighter* b, const StageOptions* st) { printer.GameBegin(a, b, st); }));
    heard.push_back(fw.OnRoundBegins.Listen([&](int round) { printer.RoundBegins(round); }));
    heard.push_back(fw.OnNewAlert.Listen([&](const std::string& msg, Fighter* f) { printer.Alert(msg, f); }));
    heard.push_back(fw.OnHit.Listen([&](const HitInfo& h) { printer.Hit(h); }));
    heard.push_back(fw.OnRoundEnds.Listen([&](Fighter* a, Fighter* b) { printer.RoundEnds(a, b); }));
    heard.push_back(fw.OnGameEnds.Listen([&](Fighter* a, Fighter* b) { printer.GameEnds(a, b); }));
  }
  // The listeners are attached before this call, so events raised during the start reach the log
  // too.
  fw.StartBattle(0);
  Result r;
  Battle* b = fw.battle();
  if (!b) throw std::runtime_error("the battle did not start");
  while (b->phase() != Battle::Phase::Over && rt.time() < kMaxBattleSeconds) rt.Step();
  // The loop ends when the battle is over or the clock reaches the limit, which at 0.02 s a frame
  // is about 180000 steps. winner() is read only in the first case; after a cut-off the result
  // keeps winner 0.
  if (b->phase() == Battle::Phase::Over) {
    r.winner = b->winner()->playerNum;
  } else if (log) {
    printer.Line("cut off");
  }
  r.rounds = b->round();
  // The length is the battle's own frame count times its frame length, not the runtime's clock:
  // 4500 frames of 0.02 s give 90 s.
  r.seconds = static_cast<double>(b->frame()) * b->frameSeconds();
  return r;
}

// A random pick draws a position in versusModeCharacters, whose entries are indexes into
// `characters`: with the list {0, 2}, drawing 1 gives characters[2]. A character missing from that
// list can therefore be chosen only by its id. A fixed id draws nothing from `g`, so naming player
// 1 shifts which draw player 2 gets.
const CharacterInfo* Pick(const GlobalConfig& c, const std::string& id, std::mt19937_64& g) {
  if (id == "random") {
    const auto& list = c.versusModeCharacters;
    return &c.characters[static_cast<std::size_t>(
        list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(g)])];
  }
  const CharacterInfo* ch = c.FindCharacter(id);
  if (!ch) throw std::invalid_argument("no character \"" + id + "\" in the configuration");
  return ch;
}

// Unlike the fighters, a random stage is drawn from the full list of stages.
const StageOptions* PickStage(const GlobalConfig& c, const std::string& id, std::mt19937_64& g) {
  if (id == "random") return &c.stages[std::uniform_int_distribution<std::size_t>(0, c.stages.size() - 1)(g)];
  const StageOptions* s = c.FindStage(id);
  if (!s) throw std::invalid_argument("no stage \"" + id + "\" in the configuration");
  return s;
}
}  // namespace

int RunFight(const FightOptions& o, std::FILE* out, std::FILE* err) {
  GlobalConfig config;
  try {
    config = scenes::FightingSettings::Load(o.config);
  } catch (const std::exception& e) {
    std::fprintf(err, "ringside fight: %s\n", e.what());
    return kBadSetup;
  }
  // A negative difficulty means that none was given and passes this check; the choice of levels
  // below fills it in. With five entries, 4 is accepted and 5 is refused.
  if (o.difficulty >= static_cast<int>(config.difficultySettings.size())) {
    std::fprintf(err, "ringside fight: --difficulty %d: the table has entries 0 to %zu\n", o.difficulty,
                 config.difficultySettings.size() - 1);
    return kBadSetup;
  }
  std::vector<AIEngine> engines;
  if (o.engine == "random") {
    engines = {AIEngine::RandomAI};
  } else if (o.engine == "fuzzy") {
    engines = {AIEngine::FuzzyAI};
  } else if (o.engine.empty()) {
    // Without an --engine option, a table compares both engines, while a single battle keeps the
    // configured one. The levels below follow the same pattern.
    if (o.battles > 0) {
      engines = {AIEngine::RandomAI, AIEngine::FuzzyAI};
    } else {
      engines = {config.aiEngine};
    }
  } else {
    std::fprintf(err, "ringside fight: --engine must be random or fuzzy\n");
    return kBadSetup;
  }
  std::vector<int> levels;
  if (o.difficulty >= 0) {
    levels = {o.difficulty};
  } else if (o.battles > 0) {
    for (int i = 0; i < static_cast<int>(config.difficultySettings.size()); ++i) levels.push_back(i);
  } else {
    levels = {config.selectedDifficulty};
  }

  try {
    if (o.battles <= 0) {
      std::mt19937_64 g(o.seed);
      // Braces evaluate their items from left to right, so the draws come in a fixed order: player
      // 1, player 2, stage. Changing that order would change what a given seed plays.
      const Setup s{Pick(config, o.player1, g), Pick(config, o.player2, g), PickStage(config, o.stage, g), levels[0],
                    engines[0]};
      const Result r = Play(config, s, o, o.seed, out);
      std::fprintf(out, "winner: %s after %d rounds, %.1f s\n",
                   r.winner == 0 ? "none" : (r.winner == 1 ? s.p1 : s.p2)->characterName.c_str(), r.rounds, r.seconds);
      return 0;
    }
    std::fprintf(
        out, "%d battles a row; player 1: %s; seeds %llu and up\n", o.battles,
        o.player1Control == "cpu" ? "CPU" : ("autopilot, skill " + std::to_string(o.skill).substr(0, 4)).c_str(),
        static_cast<unsigned long long>(o.seed));
    std::fprintf(out, "%-5s %-10s %-7s %8s %8s %8s %10s %11s\n", "entry", "name", "engine", "P1 wins", "P2 wins",
                 "P1 rate", "avg rounds", "avg length");
    for (AIEngine e : engines)
      for (int level : levels) {
        int wins[3] = {0, 0, 0};
        double rounds = 0, seconds = 0;
        for (int i = 0; i < o.battles; ++i) {
          // Battle i runs on seed + i, so --seed 7 with three battles uses 7, 8 and 9. The seeds
          // start over in each row, and the draws do not depend on level or engine, so the rows
          // compare the same pairings. A single battle can be replayed with its log by passing its
          // seed, the row's entry and engine, and the same other options.
          const std::uint64_t seed = o.seed + static_cast<std::uint64_t>(i);
          std::mt19937_64 g(seed);
          const Setup s{Pick(config, o.player1, g), Pick(config, o.player2, g), PickStage(config, o.stage, g), level,
                        e};
          const Result r = Play(config, s, o, seed, nullptr);
          // Cut-off battles land in wins[0], which is not printed, so the two win columns can add
          // up to less than the number of battles.
          ++wins[r.winner];
          rounds += r.rounds;
          seconds += r.seconds;
        }
        // The rate and the averages divide by all battles, cut-off ones included: 6 wins, 3 losses
        // and 1 cut-off give player 1 60.0%.
        std::fprintf(out, "%-5d %-10s %-7s %8d %8d %7.1f%% %10.2f %9.1f s\n", level,
                     config.difficultySettings[static_cast<std::size_t>(level)].difficultyName.c_str(), EngineName(e),
                     wins[1], wins[2], 100.0 * wins[1] / o.battles, rounds / o.battles, seconds / o.battles);
        // Flushing after each row shows finished rows at once, even when the output is a pipe or a
        // file.
        std::fflush(out);
      }
    return 0;
  } catch (const std::invalid_argument& e) {
    // Unknown character and stage ids arrive here from Pick and PickStage. The runtime_error that
    // Play throws for a battle that did not start is not an invalid_argument and goes on to the
    // caller.
    std::fprintf(err, "ringside fight: %s\n", e.what());
    return kBadSetup;
  }
}

// CLI11 keeps references to the option fields and fills them when the command line is parsed,
// after this function has returned. The returned callback holds a share of the FightOptions, which
// keeps those fields alive until then.
Command AddFightCommand(CLI::App& cli) {
  auto fight = std::make_shared<FightOptions>();
  CLI::App* cmd = cli.add_subcommand(
      "fight", "A battle of the fighting framework with its log on the virtual clock, or a result table");
  cmd->add_option("--config", fight->config, "The framework's configuration file")->capture_default_str();
  cmd->add_option("--p1", fight->player1, "Player 1's character id, or random")->capture_default_str();
  cmd->add_option("--p2", fight->player2, "Player 2's character id, or random")->capture_default_str();
  cmd->add_option("--stage", fight->stage, "Stage id, or random")->capture_default_str();
  cmd->add_option("--difficulty", fight->difficulty,
                  "Entry of the difficulty table for the CPU (default: the configured one; every entry "
                  "with --battles)")
      ->check(CLI::Range(0, 1000));
  cmd->add_option("--engine", fight->engine,
                  "AI engine: random or fuzzy (default: the configured one; both "
                  "with --battles)")
      ->check(CLI::IsMember({"random", "fuzzy"}));
  cmd->add_option("--player1", fight->player1Control, "Who plays player 1: autopilot or cpu")
      ->check(CLI::IsMember({"autopilot", "cpu"}))
      ->capture_default_str();
  cmd->add_option("--skill", fight->skill, "The autopilot's skill, 0 to 1")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str();
  cmd->add_option("--seed", fight->seed, "Seed; the same seed repeats a battle frame for frame")->capture_default_str();
  cmd->add_option("--battles", fight->battles,
                  "Play N seeded battles per difficulty entry and AI engine and print only the result table")
      ->check(CLI::Range(1, 1000000));
  return {cmd, [fight] { return RunFight(*fight, stdout, stderr); }};
}

}  // namespace ringside::app
