/*
 * Plays whole runs of the game without a person: each frame steps the runtime, then lets the
 * observer look at the result, then lets the autopilot press. GameRun ties these together and
 * passes the ad network's trace to the observer and, when patience is on, to the draw that may end
 * the run. Both drivers here use it in the same order: Boot once, Step until it returns false,
 * then Finish, after which the stats are complete. PlayPrinted does this for one run with a
 * timeline, PlayLifetime for several runs in a row on one store folder.
 */
#include "app/run/game_run.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "ads/mediation/ads_manager_general.h"
#include "app/common/exit_status.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/scene_error.h"
#include "scenes/game_scenes.h"
#include "scenes/game_settings.h"

namespace ringside::app {

namespace {

const PlayerProfile& ProfileOf(const GameRunOptions& o) { return o.profile ? *o.profile : Profiles().front(); }

// A signal handler may write this type. Nothing sets it back to 0, so an interrupt holds for the
// rest of the process.
volatile std::sig_atomic_t g_interrupted = 0;

}  // namespace

// Members initialise in the order the class declares them, and that order matters: the options are
// moved in first and read from `options_` afterwards, and `rt_` and `sdk_` refer into `world_`.
// The player's seed is the run's XORed with a constant, so that its draws do not repeat those of
// whatever is seeded with the plain seed.
GameRun::GameRun(const scenes::GameSettings& settings, GameRunOptions options)
    : options_(std::move(options)),
      world_(settings, {.data_dir = options_.data_dir,
                        .seed = options_.seed,
                        .network = RunNetwork(settings, options_.seed, options_.chaos),
                        .device = StagedDevice(options_.device_dir),
                        .sceneChecked = options_.sceneChecked,
                        .privateStore = options_.privateStore}),
      rt_(world_.runtime()),
      sdk_(world_.sdk()),
      observer_(
          rt_, sdk_,
          {.adLines = options_.adLines, .callbackLines = options_.adLines, .battleLevel = {}, .gameTexts = false}),
      player_(rt_, ProfileOf(options_), options_.seed ^ 0x6a09e667f3bcc909ULL) {
  if (settings.patience.enabled) patience_.emplace(settings.patience, options_.seed);
  trace_ = sdk_.traces().Listen([this](const maxsdk::SdkTrace& t) {
    observer_.OnSdk(t);
    if (patience_) OnPatience(t);
  });
  // Goes through Say, which looks at `say` at each call, so a caller may set or clear it after
  // construction.
  observer_.say = [this](std::string_view line) { Say(line); };
  // Every press is a line: the observer hears each one, to tell a flow that does not move on.
  player_.say = [this](std::string_view line) {
    observer_.Pressed(player_.pressingFrom());
    Say(line);
  };
  player_.onOffer = [this] { observer_.Offer(); };
}

void GameRun::Boot() {
  world_.Boot([this] {
    rt_.Step();
    observer_.Tick();
  });
  observer_.Attach();
  player_.set_fighting(true);
}

void GameRun::OnPatience(const maxsdk::SdkTrace& t) {
  // Once the player has left, later ad events draw nothing more, which keeps the number of draws
  // tied to the closes that counted.
  if (t.kind != maxsdk::SdkTrace::Kind::Event || t.format != "Interstitial" || leftImpatient_) return;
  if (t.name == "OnAdDisplayedEvent") {
    patience_->Displayed(t.realTime);
  } else if (t.name == "OnAdHiddenEvent") {
    // Read before Closed handles this close, so the line below reports the count as it stood at
    // that moment.
    const int seen = patience_->Seen(t.realTime);
    if (!patience_->Closed(t.realTime)) return;
    leftImpatient_ = true;
    Say("the player leaves, out of patience (" + std::to_string(seen) + " interstitial" + (seen == 1 ? "" : "s") +
        " seen)");
  }
}

bool GameRun::over() {
  return rt_.unscaledTime() >= options_.seconds || rt_.app().quit_requested() || processEnded() || leftImpatient_ ||
         (options_.levels > 0 && observer_.paidWins() >= options_.levels);
}

bool GameRun::Step() {
  // Checked before the frame as well as after it: a further call after the end plays nothing and
  // returns false again.
  if (over()) return false;
  rt_.MakeCurrent();
  rt_.Step();
  // The observer looks before the player acts, so it sees what the frame did, not yet what the
  // next press causes.
  observer_.Tick();
  // A full-screen ad covers the game: a player's taps reach the ad, not the screens beneath it.
  // Nobody taps a process that has ended.
  if (!sdk_.fullscreenShowing() && !processEnded()) player_.Tick();
  return !over();
}

void GameRun::Finish() {
  observer_.RunEnded();
  // The main menu's quit dialog is the game's only way to ask to quit.
  if (rt_.app().quit_requested()) observer_.stats().quitRuns = 1;
  if (processEnded()) return;  // a process that is gone hears nothing more
  rt_.MakeCurrent();
  rt_.NotifyApplicationQuit();  // the store's last try at what a full disk held back
  // Read only after the quit notification: a count taken earlier would include writes that this
  // last try may still bring to disk.
  observer_.stats().unsavedWrites = static_cast<std::int64_t>(rt_.prefs().unsaved_writes());
}

// ------------------------------------------------------------------ `ringside run`

void InterruptRun() { g_interrupted = 1; }

namespace {

// What follows the "stopped" line: one fact a line, so that another one slots in beside them.
void PrintSummary(std::FILE* out, GameRun& run, double wallSeconds) {
  // Game time over wall time: 120 game seconds played in 2 s print as 60x, and a wall time of 0
  // prints 0x instead of dividing by it.
  const double gameSeconds = run.runtime().unscaledTime();
  const SessionStats& s = run.observer().stats();
  std::fprintf(out, "coins paid %lld, levels %d, battles %lld (%lld won), real-time factor %.0fx\n",
               static_cast<long long>(s.coinsPaid), s.levelReached, static_cast<long long>(s.battles),
               static_cast<long long>(s.wins), wallSeconds > 0 ? gameSeconds / wallSeconds : 0.0);
  for (const std::string& v : s.violations) std::fprintf(out, "invariant broken: %s\n", v.c_str());
  if (s.unsavedWrites) std::fprintf(out, "%s\n", UnsavedProgressLine(s.unsavedWrites).c_str());
}

}  // namespace

int PlayPrinted(GameRun& run, std::FILE* out, bool realtime) {
  engine::Runtime& rt = run.runtime();
  auto line = [&rt, out](std::string_view text) {
    // The precision bounds the text, since a string_view need not end in a null character.
    std::fprintf(out, "%8.3f s  %.*s\n", rt.unscaledTime(), static_cast<int>(text.size()), text.data());
  };
  // The listeners point into this call: their subscriptions end with it, however it is left.
  const engine::Subscription pages =
      rt.app().url_opened().Listen([&](const std::string& url) { line("open page: " + url); });
  // The game's way out of the after-battle screen. The run ends with this frame, but its
  // summary is still owed.
  const engine::Subscription killed = rt.app().process_killed().Listen([&] {
    line("the game ended its process");
    std::fflush(out);
  });
  run.say = line;
  // The run outlives this call, and its `say` would go on writing to `out`. The destructor clears
  // it even when Boot or Step throws.
  struct Unhook {
    GameRun& run;
    ~Unhook() { run.say = nullptr; }
  } unhook{run};
  int last = -2;
  auto report_scene = [&] {
    if (rt.activeSceneIndex() == last) return;
    last = rt.activeSceneIndex();
    line("scene " + std::to_string(last) + " active");
    std::fflush(out);
  };

  const PlayerProfile& profile = run.player().profile();
  std::fprintf(out, "player: %s (%s)\n", std::string(profile.name).c_str(), std::string(profile.about).c_str());
  if (const std::string patience = run.patienceText(); !patience.empty()) std::fprintf(out, "%s\n", patience.c_str());
  const auto started = std::chrono::steady_clock::now();
  const auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(rt.frame_seconds()));
  auto next = started;
  run.Boot();
  report_scene();
  while (!g_interrupted && run.Step()) {
    report_scene();
    if (realtime) {
      // The deadline moves on from the previous deadline, not from now, so a slow frame is made up
      // for: sleeping until a time already past returns at once.
      next += frame;
      std::this_thread::sleep_until(next);
    }
  }
  // Taken before Finish, whose quit notification could still change the state. Several reasons can
  // hold at once and the first in this order is named; running out of time or reaching the levels
  // adds nothing.
  const char* why = run.processEnded()          ? ": the game ended its process"
                    : g_interrupted             ? ": interrupted"
                    : rt.app().quit_requested() ? ": the player quit the game"
                    : run.leftImpatient()       ? ": the player left out of patience"
                                                : "";
  run.Finish();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  line(std::string("stopped") + why);
  PrintSummary(out, run, wall);
  std::fflush(out);
  const SessionStats& s = run.observer().stats();
  // A broken invariant outranks unsaved progress when both occurred.
  return !s.violations.empty() ? kInvariantBroken : s.unsavedWrites ? kProgressNotSaved : kAllHeld;
}

// ------------------------------------------------------------------ sessions

std::uint64_t SessionSeed(std::uint64_t seed, std::uint64_t index) {
  // splitmix64 of the pair: neighbouring sessions get unrelated seeds.
  std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * (index + 1);
  // These steps map 0 to 0, which the `index + 1` above avoids for seed 0 and index 0. Each step
  // can be inverted in 64 bits, so under one seed two indices never share a session seed.
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// One unit with a value is enough, and its presence is what counts: a unit's eCPM of 0 also gives
// true.
bool HasEcpm(const maxsdk::SimulatedSdkConfig& network) {
  return network.defaults.ecpm ||
         std::any_of(network.units.begin(), network.units.end(), [](const auto& u) { return u.second.ecpm.has_value(); });
}

std::map<std::string, std::string> Assumptions(const scenes::GameSettings& settings) {
  std::map<std::string, std::string> out;
  if (settings.patience.enabled) out["patience"] = PatienceText(settings.patience);
  if (HasEcpm(settings.network)) out["playerDays"] = RunsPerDayText(settings.simulate);
  return out;
}

std::string RunsPerDayText(const scenes::SimulateSettings& s) {
  // States the rounding that PlayLifetime applies to `playerDays`; the two must change together.
  return "player-days: " + std::to_string(s.runsPerDay) + (s.runsPerDay == 1 ? " run" : " runs") +
         " a day; a lifetime's runs / " + std::to_string(s.runsPerDay) + ", rounded up, are its player-days";
}

bool SceneStarts(const scenes::GameSettings& settings) {
  // Only a SceneError means false; other exceptions reach the caller.
  try {
    scenes::GameScenes::Check(settings);
    return true;
  } catch (const engine::SceneError&) {
    return false;
  }
}

SessionStats PlayLifetime(const scenes::GameSettings& settings, const SessionSetup& setup) {
  SessionStats total;
  total.index = setup.index;
  total.seed = SessionSeed(setup.seed, setup.index);
  // One generator serves the whole lifetime, so the order of draws is part of the result: the
  // profile (for "mix" only), the number of runs, then each run's seed and its length. Moving or
  // adding a draw changes every later one.
  std::mt19937_64 rng(total.seed);
  const PlayerProfile* profile = setup.profile == "mix" ? &DrawProfile(rng) : FindProfile(setup.profile);
  // An unknown profile name falls back to the first profile, and the session records that one's
  // name.
  if (!profile) profile = &Profiles().front();
  total.profile = std::string(profile->name);
  int runs = std::uniform_int_distribution<int>(3, 5)(rng);  // a first launch and 2 to 4 returns
  std::error_code ec;
  try {
    const std::filesystem::path data = setup.folder / "data", device = setup.folder / "device";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(device);
    for (int r = 0; r < runs; ++r) {
      GameRunOptions o;
      o.seed = rng();
      o.data_dir = data;
      o.device_dir = device;
      o.profile = profile;
      o.chaos = setup.chaos;
      o.seconds = std::uniform_real_distribution<double>(40, 120)(rng);
      o.adLines = false;
      o.sceneChecked = setup.sceneChecked;
      o.privateStore = true;  // the session's own folder, one run after the other
      GameRun run(settings, o);
      if (setup.prepare) setup.prepare(run);
      run.Boot();
      while (run.Step()) {
      }
      run.Finish();
      SessionStats& s = run.observer().stats();
      for (std::string& v : s.violations) v += " (run " + std::to_string(r + 1) + ")";
      // With 5 runs planned and `fewerRuns` 2, leaving in the second run (r = 1) gives max(2, 3) =
      // 3, so one more is played. Leaving in the fourth gives max(4, 3) = 4, which ends the loop
      // without undercounting the runs already played.
      if (run.leftImpatient()) {
        s.impatientRuns = 1;
        // A player who left annoyed comes back fewer times; the runs dropped draw nothing.
        runs = std::max(r + 1, runs - settings.patience.fewerRuns);
      }
      // Reached only when the run finished: one that throws adds none of its figures, just the
      // violation below.
      total.AddRun(s);
    }
  } catch (const std::exception& e) {
    total.violations.push_back(std::string(kException) + e.what());
  }
  // Comes after the try block, so the folder goes whether or not a run threw, and each run is
  // destroyed by then. The error code keeps a failed removal from throwing.
  std::filesystem::remove_all(setup.folder, ec);
  total.paid = HasEcpm(settings.network);
  total.patience = settings.patience.enabled;
  // At least 1, so that the division below cannot be by zero.
  const std::int64_t perDay = std::max(1, settings.simulate.runsPerDay);
  // Rounds up: 5 runs at 2 a day are (5 + 1) / 2 = 3 player-days, and 0 runs are 0.
  total.playerDays = (total.runs + perDay - 1) / perDay;
  return total;
}

}  // namespace ringside::app
