#pragma once
// One run of the game, from the splash to the end, played by the autopilot: its own runtime on
// the settings' scenes and simulated ad network, a staged device, the autopilot player and the
// observer that counts and checks what happens. `ringside run` prints one; `ringside simulate`
// plays many in a row per player lifetime (PlayLifetime).
//
//   GameRun run(settings, {.seed = 7, .data_dir = d, .device_dir = dev, .profile = FindProfile("watcher")});
//   run.say = [](std::string_view line) { ... };   // the readable timeline (optional)
//   run.Boot();
//   while (run.Step()) {}
//   run.Finish();                                  // the application quits
//   run.observer().stats();                        // with the writes left unsaved
//
// The player sits out the frames a full-screen ad covers, as a person's taps reach the ad then.
// A run is over when the game has run `seconds` of real time on its clock, when `levels` wins
// of this run have been paid out (0: no target; a returning player's replays count too), when
// the application asked to quit (the main menu's quit dialog: Finish counts the run in
// SessionStats::quitRuns), when the game ended its process (no frame runs after that, and
// Finish delivers no quit notification to a process that is gone), or, with the settings'
// `[patience]` on, when the player left after an interstitial closed (leftImpatient(); Finish
// then quits the application as at any other end). The same settings, options and seed give the
// same run.
//
// PlayPrinted is `ringside run`: the run with its timeline on a stream and, whichever way it
// ends, the summary and the invariants.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/common/game_world.h"
#include "app/player/autopilot_player.h"
#include "app/run/patience.h"
#include "app/run/play_observer.h"
#include "platform/engine/runtime.h"
#include "platform/maxsdk/simulated_sdk.h"

namespace ringside::scenes {
class GameSettings;
}

namespace ringside::app {

struct GameRunOptions {
  std::uint64_t seed = 0;
  std::filesystem::path data_dir;          // the saved progress (must exist)
  std::filesystem::path device_dir;        // the staged device's files (must exist)
  const PlayerProfile* profile = nullptr;  // null: the first profile
  bool chaos = false;                      // the network's fault profile, whatever the settings say
  double seconds = 120;
  int levels = 0;
  bool adLines = true;  // ad placements on the timeline
  bool sceneChecked = false;  // the settings passed scenes::GameScenes::Check: the load skips it
  bool privateStore = false;  // data_dir is this run's alone: its store is opened for it only
};

class GameRun {
 public:
  // `settings` must outlive the run.
  GameRun(const scenes::GameSettings& settings, GameRunOptions options);
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  // Loads the splash and steps until the game scene is up; then the player and the observer
  // join. Throws std::runtime_error when the game scene does not come up in time.
  void Boot();
  // One frame; false once the run is over.
  bool Step();
  bool over();
  void Finish();
  // The game ended its process (before Finish or during it).
  bool processEnded() { return rt_.app().kill_requested(); }
  // The player ran out of patience at an interstitial's close and left.
  bool leftImpatient() const { return leftImpatient_; }
  // The patience draws made so far: one per interstitial closed, none while patience is off.
  std::int64_t patienceDraws() const { return patience_ ? patience_->draws() : 0; }
  // PatienceText of the run's `[patience]`: empty while it is off.
  std::string patienceText() const { return patience_ ? PatienceText(patience_->settings()) : std::string(); }

  engine::Runtime& runtime() { return rt_; }
  maxsdk::SimulatedSdk& sdk() { return sdk_; }
  GameWorld& world() { return world_; }
  PlayObserver& observer() { return observer_; }
  AutopilotPlayer& player() { return player_; }

  std::function<void(std::string_view)> say;

 private:
  void Say(std::string_view line) {
    if (say) say(line);
  }
  void OnPatience(const maxsdk::SdkTrace& t);

  GameRunOptions options_;
  GameWorld world_;
  engine::Runtime& rt_;
  maxsdk::SimulatedSdk& sdk_;
  PlayObserver observer_;
  AutopilotPlayer player_;
  std::optional<Patience> patience_;  // only while `[patience]` is on
  bool leftImpatient_ = false;
  engine::Subscription trace_;  // the network's calls and events to the observer; ends before it
};

// Plays `run` from its boot to its end with the timeline on `out` (scenes, screens, presses, ad
// placements, coins and levels, pages opened, "the game ended its process" when it does), then
// the "stopped" line with why, the summary line and one "invariant broken: ..." line per broken
// invariant, on every way out: the run's time or levels, the game quitting, the game ending its
// process, the player leaving out of patience, InterruptRun. With `[patience]` on, its line
// (PatienceText) follows the player's. Returns the exit status: 0, or 1 when an invariant broke. `realtime`
// paces the frames to the wall clock. Listens to the run's application for pages opened and
// the process ended while it plays.
int PlayPrinted(GameRun& run, std::FILE* out, bool realtime);
// Async-signal-safe: PlayPrinted ends the run after the frame under way, as a normal end.
void InterruptRun();

// One player lifetime: a first launch and several returning runs on one store folder. With
// `[patience]` on, a run the player left out of patience takes `fewerRuns` of the returning runs
// still to come off the lifetime, and counts in `impatientRuns`.
struct SessionSetup {
  std::uint64_t index = 0;
  std::uint64_t seed = 0;  // of the whole simulation; the session's own is drawn from it
  std::string profile;     // a profile name, or "mix": one drawn per session
  bool chaos = false;
  std::filesystem::path folder;  // the session's own folder (created, then removed)
  // Called with each run before it boots; tests put their faults into the game here.
  std::function<void(GameRun&)> prepare;
  // The settings passed scenes::GameScenes::Check (SceneStarts): the runs do not check the game
  // scene again at their loads. The same settings build the same scene in every run.
  bool sceneChecked = false;
};
// Whether the game scene of `settings` passes its check (scenes::GameScenes::Check), for the
// sessions of one batch to skip it: false when it throws, and then each run checks and fails.
bool SceneStarts(const scenes::GameSettings& settings);
// The session's seed, a function of the simulation's seed and the session's index only.
std::uint64_t SessionSeed(std::uint64_t seed, std::uint64_t index);
// Some unit of the network has an eCPM: a lifetime's revenue is counted (SessionStats::paid).
bool HasEcpm(const maxsdk::SimulatedSdkConfig& network);
// The assumption the figures per player-day rest on, on one line ("player-days: 2 runs a day; ...").
std::string RunsPerDayText(const scenes::SimulateSettings& s);
// The assumptions a result played under `settings` rests on, as "name" -> its line: "patience"
// (PatienceText) while `[patience]` is on, "playerDays" (RunsPerDayText) while revenue is
// counted; empty for neither.
std::map<std::string, std::string> Assumptions(const scenes::GameSettings& settings);
// Never throws: an exception of the game ends the session with an exception violation.
// `paid`, `patience` and `playerDays` of the result come from `settings`.
SessionStats PlayLifetime(const scenes::GameSettings& settings, const SessionSetup& setup);

}  // namespace ringside::app
