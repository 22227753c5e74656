#pragma once
// `ringside adlab`: the game's ad stack on the simulated ad network, driven one command at a time
// and reported as a timeline.
//
//   scenes::GameSettings settings = scenes::GameSettings::Load("config/ringside.toml");
//   AdLab lab(settings, {.seed = 1, .data_dir = dir / "data", .device_dir = dir / "device"}, stdout);
//   lab.Boot();                                   // scenes 0 -> 1 -> 2, every line on the timeline
//   if (auto error = lab.Execute("facade ShowInterstitial")) ...   // a bad line ran nothing
//   lab.Execute("wait 2.5");
//   return lab.Run(script, "flow.adlab", /*interactive=*/false, stderr);
//
// What the timeline shows (see timeline.h for the line format): SDK calls and events and the
// application notifications the SDK causes ("sdk call", "sdk event", "app"), every line the game
// logs ("log info", "log warning", "log error"), the two ad outcome callbacks ("callback"), time
// scale and audio pause changes, and after every frame and every command what changed on screen
// (overlay, wait panel, banners and MRecs with their positions, plates, the facade's lists, the
// adapter's ad unit ids; see ad_stack_view.h). The game itself, once the game scene has the
// fighting framework's screens: "screen <name>" on every switch, the autopilot's and the
// script's presses (the autopilot's not while a full-screen ad covers the game), rounds and
// results, the battle's announcements ("announce \"You Win\""), the after-battle labels when
// they change ("label RText = 100"), "coins" and "levels" when they change, the analytics events
// ("analytics Level_Start {\"level\":1}", also written to analytics.jsonl of `data_dir`, as a
// run writes them), and a line "INVARIANT ..." for a broken payout rule or a stuck flow
// (play_observer.h). When the application quits with writes of its saved progress that never
// reached the disk, a line "progress not saved: ...". In a script each command is echoed first
// as "> <command>".
//
// When the game quits (the quit dialog's second press) the lab prints "app Quit requested by
// the game" and the run ends there: no further frame runs for a command and game_quit() is
// true. In a script the session ends with it (Run returns 0), unless the next command is
// `relaunch`, which starts the game again and goes on with the script. Step, the paced caller's
// frame, is left to its caller.
//
// `touch <button> down|up` holds or lets go of a button of player 1's touch controls (Left Right
// Up Down Block Light Heavy Special), as a thumb on the phone would: carried out at the next
// frame, and a button let go before the fight has run a frame with it held (a tap between two
// frames) is let go after that frame, so no tap is lost.
//
// Determinism: everything runs on the runtime's virtual clock and the seeded generators; the
// device is staged (4096 MB of memory, 2048 MB available, network up) rather than read from the
// machine. A remote-configuration fetch is the one thing that waits on the wall clock: the lab
// holds the game clock while an answer travels and steps exactly one frame per answer, so the
// timeline does not depend on how fast the server is.
//
// Commands are listed in one table (name, arguments, help, handler), which `help` prints. Every
// handler checks all of its arguments before it does anything, so a bad line changes nothing.
//
// `relaunch` closes the application and starts it again on a new runtime over the same
// `data_dir` (a returning player's next run): the network's settings, the staged device and the
// autopilot carry over, the timeline's clocks count on, and runtime() and sdk() are the new run's.
//
// Lifetime: `settings` must outlive the lab (the scenes read it on every load). The lab owns its
// runtime; `data_dir` and `device_dir` must exist and are not removed by the lab.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/command.h"
#include "app/common/game_world.h"
#include "app/lab/ad_stack_view.h"
#include "app/lab/timeline.h"
#include "app/player/autopilot_player.h"
#include "app/run/play_observer.h"
#include "platform/engine/runtime.h"
#include "platform/maxsdk/simulated_sdk.h"

namespace ringside::scenes {
class GameSettings;
}

namespace ringside::app {

struct AdLabOptions {
  std::uint64_t seed = 0;
  std::filesystem::path data_dir;    // the game's saved progress, token store, ...
  std::filesystem::path device_dir;  // the staged device's files (the memory information file)
};

class AdLab {
 public:
  // Longest command line accepted.
  static constexpr std::size_t kMaxLineBytes = 4096;

  AdLab(const scenes::GameSettings& settings, AdLabOptions options, std::FILE* out);
  ~AdLab();
  AdLab(const AdLab&) = delete;
  AdLab& operator=(const AdLab&) = delete;

  // Loads scene 0 and steps until the game scene is up. Throws std::runtime_error when it does
  // not come up within two minutes of game time.
  void Boot();
  // The same boot for a caller that paces the frames itself: Start loads scene 0, each Step runs
  // one frame and reports what changed; GameUp says whether the game scene is up (the first time
  // it is, the callback lines start).
  void Start();
  void Step();
  bool GameUp();

  // Runs one line (blank and comment lines do nothing). Returns the error of a bad line, in
  // which case nothing ran.
  std::optional<std::string> Execute(std::string_view line);
  // The `quit` command ran, or the game quit.
  bool quit_requested() const { return quit_ || game_quit_; }
  // The game ended its process (until a `relaunch`).
  bool game_quit() const { return game_quit_; }
  // Writes a command on the timeline as a script's is echoed: "> press QuitPanel/QuitYes".
  void Echo(std::string_view command);

  // The application's runtime and network of the current run; a `relaunch` replaces both.
  engine::Runtime& runtime() { return world_->runtime(); }
  maxsdk::SimulatedSdk& sdk() { return world_->sdk(); }
  // The staged device's memory, in MB, as `memory` set it.
  std::int32_t memoryTotalMb() const { return world_->device().totalMb; }
  std::int32_t memoryAvailableMb() const { return world_->device().availableMb; }
  // The ad unit ids the game uses now, then the ones the settings configure.
  std::vector<std::string> KnownUnits() const;

  // Reads and runs lines until the end of `in` or `quit`. Interactive: a prompt on `err` before
  // each line, and a bad line only prints its error. Otherwise each command is echoed on the
  // timeline and the first bad line stops the run with "<source>:<line>: <error>" on `err`.
  // Returns the exit status: 0, 1 for a bad line, 2 when `in` cannot be read, 130 when
  // interrupted (see Interrupt), 141 when the timeline can no longer be written (the reader of a
  // pipe went away).
  int Run(std::FILE* in, std::string_view source, bool interactive, std::FILE* err);

  // Tells the application it quits (its notification and what follows go on the timeline).
  void Finish();

  // Async-signal-safe: a running command stops after its current frame; in a script, or at the
  // interactive prompt, Run then returns 130, while an interactive command just ends early.
  static void Interrupt();

 private:
  using Args = std::span<const std::string>;
  struct Command {
    std::string_view name;
    std::string_view args;
    std::string_view help;
    void (AdLab::*run)(Args args);
  };
  static const std::vector<Command>& Commands();

  // Handlers; each throws CommandError (adlab.cpp) for a bad argument before doing anything.
  void Help(Args args);
  void Facade(Args args);
  void Applovin(Args args);
  void RemoteConfig(Args args);
  void Wait(Args args);
  void Frames(Args args);
  void Network(Args args);
  void Unit(Args args);
  void Memory(Args args);
  void Pause(Args args);
  void Resume(Args args);
  void Focus(Args args);
  void Close(Args args);
  void State(Args args);
  void Quit(Args args);
  void Screen(Args args);
  void Press(Args args);
  void Prefs(Args args);
  void Autopilot(Args args);
  void Fight(Args args);
  void Battle(Args args);
  void Chaos(Args args);
  void Relaunch(Args args);
  void Touch(Args args);

  // Hooks the timeline to the world's runtime, network and application; Land unhooks it again.
  void Launch();
  void Land();
  StagedDevice& device() { return world_->device(); }

  AutopilotPlayer& Player(const PlayerProfile& profile);

  void StepFrames(std::int64_t frames);
  void Frame();    // one frame, with the observer, the autopilot and what changed on screen
  void Observe();  // prints what changed on screen since the last look
  // The fight's frame while a fight reads player 1's touch controls, else none.
  std::optional<std::int64_t> FightFrame();
  void SettleTaps();
  void Say(std::string_view text) { timeline_.Line(text); }

  const scenes::GameSettings& settings_;
  AdLabOptions options_;
  std::FILE* out_;
  std::unique_ptr<GameWorld> world_;  // this run's; a relaunch starts another on the same store
  Timeline timeline_;
  std::unique_ptr<AdStackView> view_;
  std::unique_ptr<PlayObserver> observer_;   // once the game scene is up
  std::unique_ptr<AutopilotPlayer> player_;  // once asked for
  std::vector<engine::Subscription> hooks_;  // the timeline's listeners on the world; end before it
  bool autopilot_ = false;                   // the player works the menus too
  bool quit_ = false;                        // the `quit` command: the session ends
  bool game_quit_ = false;                   // the game quit: this run ends
  std::uint8_t unseen_presses_ = 0;          // touch buttons pressed at fight frame pressed_at_
  std::uint8_t late_releases_ = 0;           // ... and let go since
  std::int64_t pressed_at_ = 0;
  std::uint64_t run_ = 1;  // the application's runs in this session
};

// `ringside adlab` and its options: a lab on a scratch folder, run over the script or standard
// input.
Command AddAdLabCommand(CLI::App& cli);

}  // namespace ringside::app
