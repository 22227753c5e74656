/*
 * Runs a session of typed or scripted commands against a simulated game. Each line is split into
 * words, looked up in one command table and handed to a handler that stages the device, the
 * network, the ad SDK or the player, or that runs frames. Launch() ties the signals of the current
 * world to the timeline; Frame() steps the runtime, lets the observer and the autopilot act, and
 * then prints what changed in the ad stack. Land() must drop what hangs on a world before that
 * world is destroyed, and Relaunch() uses this to put a new world on the same data folder.
 * Interrupts, a failed output and the game's own quit are noticed between frames.
 */
#include "app/lab/adlab.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/mediation/ads_manager_general.h"
#include "ads/mediation/ads_remote_config.h"
#include "app/common/exit_status.h"
#include "app/common/vocabulary.h"
#include "app/lab/words.h"
#include "app/player/screen_reader.h"
#include "app/run/game_run.h"
#include "platform/analytics/json_lines_analytics.h"
#include "platform/engine/preference_store.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/scripted_input.h"
#include "platform/fighting/touch_controller.h"
#include "scenes/game_scenes.h"
#include "scenes/game_settings.h"

namespace ringside::app {

namespace {

using maxsdk::UnitConfig;

// The type that a signal handler may write. Loops poll it between frames, so the frame under way
// is finished before a command stops.
volatile std::sig_atomic_t g_interrupted = 0;

// Works for any table whose rows have a name. The help and the error messages both use it, so a
// new op shows up in both by itself.
template <class Table>
std::string OpList(const Table& table) {
  std::string out;
  for (const auto& row : table) out += (out.empty() ? "" : " ") + std::string(row.name);
  return out;
}

// The tags have one width, twelve characters, so the log texts line up. Levels other than Warning
// and Error read as info.
std::string_view LevelTag(engine::LogLevel level) {
  switch (level) {
    case engine::LogLevel::Warning: return "log warning ";
    case engine::LogLevel::Error: return "log error   ";
    default: return "log info    ";
  }
}

// The events go to analytics.jsonl of the data folder, as a run's do, and on the timeline as
// `analytics Level_Start {"level":1}`, so that a script's timeline shows them where they happen.
class TimelineAnalytics : public analytics::AnalyticsService {
 public:
  // `say` is called on each event for as long as the service is in use, so whatever it captures
  // has to live that long.
  TimelineAnalytics(engine::Runtime& rt, const std::filesystem::path& file, std::function<void(std::string_view)> say)
      : file_(rt, file), say_(std::move(say)) {}
  void CustomEvent(std::string_view name, const analytics::Parameters& parameters) override {
    file_.CustomEvent(name, parameters);
    const nlohmann::json params(parameters);
    // Bytes that are not valid UTF-8 are replaced. With the library's default handler dump() would
    // throw on them, and an odd parameter of the game would break the session.
    say_("analytics " + std::string(name) + " " +
         params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

 private:
  analytics::JsonLinesAnalytics file_;
  std::function<void(std::string_view)> say_;
};

}  // namespace

// ------------------------------------------------------------------ the command table

const std::vector<AdLab::Command>& AdLab::Commands() {
  // Built once, on first use. The composed help strings are static as well, so they live as long
  // as the rows made from them.
  static const std::vector<Command> kCommands = [] {
    static const std::string facade =
        "press a button of the facade's test panel (TestingAdsManagerGeneral); ops: " + OpList(kFacadeOps);
    static const std::string applovin =
        "press a button of the adapter's test panel (Testing_Applovin); ops: " + OpList(kApplovinOps);
    static const std::string unit =
        "change how the simulated network serves an ad unit (an id of the game, or all); "
        "without a field, show the unit; fields: " +
        JoinNames(kUnitFields);
    static const std::string autopilot =
        "the autopilot player works the screens (and fights through the touch controller) while frames run; "
        "profiles: " +
        ProfileNames();
    // Row order is the order of the help listing. Execute() takes the first row whose name matches
    // exactly, so names must be unique.
    return std::vector<Command>{
        {"help", "[command]", "list the commands, or explain one", &AdLab::Help},
        {"facade", "<op>", facade, &AdLab::Facade},
        {"applovin", "<op>", applovin, &AdLab::Applovin},
        {"GetRemoteConfigData", "",
         "fetch the remote ad configuration (the facade's GetRemoteConfigData); the game clock waits "
         "for each answer",
         &AdLab::RemoteConfig},
        {"wait", "<seconds>", "run whole frames until that much real time has passed (0 to 86400)", &AdLab::Wait},
        {"frames", "<count>", "run that many frames (0 to 1000000)", &AdLab::Frames},
        {"network", "on|off|carrier|error",
         "network reachability: on (local network), off, carrier, or a query that fails", &AdLab::Network},
        {"unit", "<ad unit id>|all [<field> <value>...]", unit, &AdLab::Unit},
        {"memory", "total|available <MB>",
         "stage the device's total or available memory; available is never above total (a total below it "
         "lowers it too). The game caches its total-memory verdict in the preference store",
         &AdLab::Memory},
        {"pause", "", "the application goes to the background (pause notification)", &AdLab::Pause},
        {"resume", "", "the application comes back (resume notification)", &AdLab::Resume},
        {"focus", "on|off", "the application gains or loses focus", &AdLab::Focus},
        {"close", "", "the viewer closes the full-screen ad on screen now (no reward)", &AdLab::Close},
        {"state", "", "print the ad stack's state: screen, adapter statuses, lists and indices", &AdLab::State},
        {"screen", "",
         "the fighting framework's screen on top and the buttons a tap reaches on it, by path, with labels",
         &AdLab::Screen},
        {"press", "<button path>",
         "tap a button of the screen on top, by its path under the screen (screen lists them)", &AdLab::Press},
        {"prefs", "[key]", "the preference store: every key with its value, or one key", &AdLab::Prefs},
        {"autopilot", "on [profile]|off", autopilot, &AdLab::Autopilot},
        {"fight", "<at>[+<hold>]:<button>[,<button>...] ...",
         "player 1 fights the next battles from this script of timed presses (seconds from the battle's start; "
         "buttons: forward back up down block light heavy special)",
         &AdLab::Fight},
        {"chaos", "on|off",
         "the simulated network's fault profile ([network.chaos] of the settings): lagged, swapped and missing "
         "events, display failures, no-fill streaks, network drops, the player leaving in the show delay",
         &AdLab::Chaos},
        {"battle", "auto", "player 1 fights with the framework's autopilot input through the touch controller",
         &AdLab::Battle},
        {"relaunch", "",
         "the application quits and is started again on the same saved progress, as a returning player's next "
         "run (scenes 0, 1, 2 again; the network, the device and the autopilot stay as they are)",
         &AdLab::Relaunch},
        {"touch", "<button> down|up",
         "hold or let go of a button of player 1's touch controls (Left Right Up Down Block Light Heavy Special), "
         "from the next frame",
         &AdLab::Touch},
        {"quit", "", "end the session", &AdLab::Quit},
    };
  }();
  return kCommands;
}

// ------------------------------------------------------------------ set-up

AdLab::AdLab(const scenes::GameSettings& settings, AdLabOptions options, std::FILE* out)
    : settings_(settings),
      options_(std::move(options)),
      out_(out),
      world_(
          std::make_unique<GameWorld>(settings, GameWorldOptions{.data_dir = options_.data_dir,
                                                                 .seed = options_.seed,
                                                                 .network = RunNetwork(settings, options_.seed, false),
                                                                 .device = StagedDevice(options_.device_dir)})),
      timeline_(out, world_->runtime()) {
  // The hooks are in place before Start() loads the first scene, so what that scene logs reaches
  // the timeline.
  Launch();
}

// Runs while the members are still alive, so no hook is left that could call into a half-destroyed
// object.
AdLab::~AdLab() { Land(); }

// Ties the current world to this object. The view is made anew because it refers to one runtime
// and one SDK, and a new view compares its first look with an empty screen.
void AdLab::Launch() {
  view_ = std::make_unique<AdStackView>(runtime(), sdk());
  hooks_.push_back(runtime().log().Attach([this](engine::LogLevel level, std::string_view text) {
    Say(std::string(LevelTag(level)) + std::string(text));
  }));
  // The observer hears a trace before the trace's line is printed. It is null until GameUp() has
  // seen the game scene, hence the test inside the hook.
  hooks_.push_back(sdk().traces().Listen([this](const maxsdk::SdkTrace& t) {
    if (observer_) observer_->OnSdk(t);
    switch (t.kind) {
      case maxsdk::SdkTrace::Kind::Call: Say("sdk call  " + t.Describe()); break;
      case maxsdk::SdkTrace::Kind::Event: Say("sdk event " + t.Describe()); break;
      case maxsdk::SdkTrace::Kind::Application: Say("app " + t.Describe()); break;
    }
  }));
  hooks_.push_back(runtime().time_scale_changed().Listen([this](float scale) { Say("time scale " + Num(scale)); }));
  hooks_.push_back(runtime().app().audio_paused_changed().Listen(
      [this](bool paused) { Say(paused ? "audio paused" : "audio resumed"); }));
  hooks_.push_back(runtime().app().url_opened().Listen([this](const std::string& url) { Say("open page " + url); }));

  // Installed again for each world, because the service is tied to a runtime. The file name is the
  // same for all runs of a session.
  analytics::AnalyticsService::Install(
      runtime(), std::make_shared<TimelineAnalytics>(runtime(), options_.data_dir / "analytics.jsonl",
                                                     [this](std::string_view line) { Say(line); }));
}

// The player and the observer were built on the runtime, so they go before it does. The world
// itself is left standing: the caller decides when to reset it.
void AdLab::Land() {
  player_.reset();
  observer_.reset();
  // The hooks point at this object, and the runtime's teardown may still log.
  hooks_.clear();
}

// Observes at once, so what loading the scene changed is printed before the lines of the first
// frame.
void AdLab::Start() {
  world_->LoadSplash();
  Observe();
}

// Can be asked after each frame: it does its work once, on the first call after the world reports
// the game up. Land() clears observer_, so the next world goes through it again.
bool AdLab::GameUp() {
  if (observer_) return true;
  if (!world_->GameUp()) return false;
  // Attached after the game's own handlers, so a callback line follows what they did. The lab
  // prints its own lines for the SDK's calls and events; the observer, the callbacks.
  observer_ = std::make_unique<PlayObserver>(
      runtime(), sdk(), ObserverOptions{.adLines = false, .callbackLines = true, .battleLevel = {}, .gameTexts = true});
  // Set before Attach(), so lines have somewhere to go from the first callback on.
  observer_->say = [this](std::string_view line) { Say(line); };
  observer_->Attach();
  return true;
}

// The boot frames go through StepFrames(), so they get the same settling and observing as those of
// a command. The last call attaches the observer, without which the autopilot command refuses to
// start.
void AdLab::Boot() {
  Start();
  world_->StepUntilUp([this] { StepFrames(1); });
  GameUp();
}

// One frame for a caller that drives the session itself. The runtime is made current first,
// because lookups such as AdsManager_Applovin::Instance() are given no runtime and depend on which
// one is current.
void AdLab::Step() {
  runtime().MakeCurrent();
  if (!g_interrupted && !std::ferror(out_)) Frame();
  GameUp();
}

// The quit notification comes before the count of unsaved writes, because the game may still write
// progress while it handles the quit. Relaunch() calls this with the old world still up and its
// hooks attached.
void AdLab::Finish() {
  runtime().MakeCurrent();
  Say("app Quit");
  runtime().NotifyApplicationQuit();
  Observe();
  if (const std::uint64_t unsaved = runtime().prefs().unsaved_writes())
    Say(UnsavedProgressLine(static_cast<std::int64_t>(unsaved)));
}

// Does nothing but set the flag, so a signal handler can call it. The frame loops and Run() act on
// it later.
void AdLab::Interrupt() { g_interrupted = 1; }

// ------------------------------------------------------------------ running lines

std::optional<std::string> AdLab::Execute(std::string_view line) {
  runtime().MakeCurrent();
  const std::vector<std::string> words = Words(line);
  // A line without words succeeds and does nothing; it does not even look for changes.
  if (words.empty()) return std::nullopt;
  const auto& table = Commands();
  const auto it = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == words[0]; });
  if (it == table.end()) return "unknown command " + Quote(words[0]) + " (help lists the commands)";
  // Handlers report bad input by throwing CommandError, and its text becomes the result. Other
  // exceptions pass through to the caller. After an error Observe() is skipped, so whatever the
  // handler changed before it threw is printed by the next look.
  try {
    (this->*(it->run))(Args(words).subspan(1));
  } catch (const CommandError& e) {
    return e.what();
  }
  Observe();
  return std::nullopt;
}

// Reads lines until the input ends, the game or the user quits, an interrupt comes or the output
// fails. A failed command ends a script with kBadLine and its line number; at the prompt it is
// printed and the loop goes on.
int AdLab::Run(std::FILE* in, std::string_view source, bool interactive, std::FILE* err) {
  char* buffer = nullptr;
  std::size_t capacity = 0;
  int status = kAllHeld;
  // The count steps on `continue` too, so blank lines are counted and an error names the line as
  // an editor numbers it.
  for (std::size_t number = 1; !quit_; ++number) {
    if (interactive) {
      std::fputs("adlab> ", err);
      std::fflush(err);
    }
    // getline() grows this buffer and reuses it for the next line. It is freed once after the
    // loop, so the exits inside the loop are breaks and not returns.
    const ssize_t n = ::getline(&buffer, &capacity, in);
    // Tested before `n`, because an interrupted read may look like an end or a failure of the
    // input, and it should count as neither.
    if (g_interrupted) {
      if (interactive) std::fputs("\n", err);
      status = kInterrupted;
      break;
    }
    if (n < 0) {
      // An end of the script that is really a failure to read it must not pass for a good end.
      if (std::ferror(in)) {
        std::fprintf(err, "%s: cannot be read: %s\n", Timeline::Printable(source).c_str(), std::strerror(errno));
        status = kBadSetup;
      }
      break;
    }
    // The length comes from getline(), so a zero byte does not cut the line short. Line ends are
    // stripped before the length is judged, and a carriage return goes too, so scripts with
    // Windows line ends work.
    std::string_view line(buffer, static_cast<std::size_t>(n));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    std::optional<std::string> error;
    // Judged before the line is split or echoed, so an overlong line is neither run nor printed.
    if (line.size() > kMaxLineBytes) {
      error = "line too long (at most " + std::to_string(kMaxLineBytes) + " bytes)";
    } else {
      const std::vector<std::string> words = Words(line);
      if (words.empty()) continue;
      // The game has ended its process: only a relaunch goes on from here.
      if (game_quit_ && words[0] != "relaunch") break;
      // A typed line is on the terminal already. A script's line is printed before it runs, so its
      // effects follow it on the timeline.
      if (!interactive) Echo(line);
      error = Execute(line);
    }
    if (g_interrupted && interactive) {  // Ctrl-C stops the command; at the prompt it ends the session
      g_interrupted = 0;
      std::fputs("interrupted\n", err);
      continue;
    }
    if (g_interrupted) {
      status = kInterrupted;
      break;
    }
    if (std::ferror(out_)) {  // the reader went away (`| head`): nobody sees the rest
      status = kOutputClosed;
      break;
    }
    if (!error) continue;
    if (interactive) {
      std::fprintf(err, "error: %s\n", error->c_str());
      continue;
    }
    std::fprintf(err, "%s:%zu: %s\n", Timeline::Printable(source).c_str(), number, error->c_str());
    status = kBadLine;
    break;
  }
  std::free(buffer);
  return status;
}

// Built from the split words, so the spacing between them comes out as single blanks.
void AdLab::Echo(std::string_view command) {
  std::string echo = ">";
  for (const std::string& w : Words(command)) echo += " " + w;
  Say(echo);
}

// The stop conditions are tested before each frame, so a request for a million frames ends soon
// after an interrupt. A count of zero runs none.
void AdLab::StepFrames(std::int64_t frames) {
  // Once the game has quit, the session's commands run no more frames of it.
  for (std::int64_t i = 0; i < frames && !quit_requested() && !g_interrupted && !std::ferror(out_); ++i) Frame();
}

// The order matters. Releases that were held back are settled after the step, when the battle has
// had its chance to see the press. The observer and the player then act on the finished frame, and
// Observe() comes last so that it prints what all of them changed.
void AdLab::Frame() {
  runtime().Step();
  SettleTaps();
  if (observer_) observer_->Tick();
  // A full-screen ad covers the game: a player's taps reach the ad, not the screens beneath it.
  if (player_ && autopilot_ && !sdk().fullscreenShowing()) player_->Tick();
  Observe();
}

void AdLab::Observe() {
  for (const std::string& change : view_->Changes()) Say(change);
  // The quit dialog's second press: the application quits as a person's phone would see it,
  // so the session ends here, as a run does.
  if (!game_quit_ && runtime().app().quit_requested()) {
    Say("app Quit requested by the game");
    // Latched, so the line above is printed once however often Observe() runs. Run() reads this
    // flag to refuse commands other than relaunch.
    game_quit_ = true;
  }
}

// The adapter's current ids come first, then those of the settings, without repeats. With no
// adapter running, the settings are the sole source.
std::vector<std::string> AdLab::KnownUnits() const {
  std::vector<std::string> ids;
  auto add = [&](const std::string& id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  if (const applovin::AdsManager_Applovin* a = applovin::AdsManager_Applovin::Instance())
    for (const std::string* id :
         {&a->BannerID, &a->MRecID, &a->InterstitialID, &a->RewardedID, &a->RewardedInterstitialID, &a->AppOpenID})
      add(*id);
  for (const auto& [id, unit] : settings_.network.units) add(id);
  return ids;
}

// ------------------------------------------------------------------ handlers

namespace {
// `text` in lines of at most `width` columns, each further line indented by `indent`.
std::string Wrap(std::string_view text, std::size_t indent, std::size_t width) {
  // The first line is taken to start at column `indent`, where the caller's head ends, so the
  // indent counts towards the width of each line. With an indent of 36 and a width of 100 a line
  // holds 64 characters of text. A longer word gets a line to itself and is not cut.
  std::string out, line;
  for (const std::string& word : Words(text)) {
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return out + line;
}
constexpr std::size_t kHelpColumn = 36;
constexpr std::size_t kHelpWidth = 100;
}  // namespace

void AdLab::Help(Args args) {
  ExpectCount("help", args, 0, 1, "help [command]");
  const auto& table = Commands();
  std::string text;
  if (args.empty()) {
    text += "Commands (one a line; # starts a comment; help <command> for more):\n";
    for (const Command& c : table) {
      std::string head = "  " + std::string(c.name) + (c.args.empty() ? "" : " " + std::string(c.args));
      // A head of 36 characters or more stays on its own line and the text starts below it. The
      // test is strict because a head of exactly 36 would leave no blank before the text.
      if (head.size() < kHelpColumn) head.resize(kHelpColumn, ' ');
      else head += "\n" + std::string(kHelpColumn, ' ');
      text += head + Wrap(c.help, kHelpColumn, kHelpWidth) + "\n";
    }
  } else {
    const auto it = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == args[0]; });
    if (it == table.end()) throw CommandError("help: unknown command " + Quote(args[0]) + " (help lists the commands)");
    text += std::string(it->name) + (it->args.empty() ? "" : " " + std::string(it->args)) + "\n  " +
            Wrap(it->help, 2, kHelpWidth) + "\n";
    if (it->name == "unit")
      for (const UnitField& f : kUnitFields) text += "    " + std::string(f.name) + " " + std::string(f.values) + "\n";
  }
  // Written straight to the output and not through Say(), since help is no event of the session.
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
}

void AdLab::Facade(Args args) {
  ExpectCount("facade", args, 1, 1, "facade <op>; ops: " + OpList(kFacadeOps));
  const auto* op =
      std::find_if(std::begin(kFacadeOps), std::end(kFacadeOps), [&](const FacadeOp& o) { return o.name == args[0]; });
  if (op == std::end(kFacadeOps))
    throw CommandError("facade: unknown op " + Quote(args[0]) + " (ops: " + OpList(kFacadeOps) + ")");
  // Looked up on each call, because scenes come and go between commands and a kept pointer could
  // outlive its panel.
  auto* panel = runtime().FindObjectOfType<mediation::TestingAdsManagerGeneral>();
  if (!panel) throw CommandError("facade: the game scene has no TestingAdsManagerGeneral panel");
  (panel->*(op->press))();
}

void AdLab::Applovin(Args args) {
  ExpectCount("applovin", args, 1, 1, "applovin <op>; ops: " + OpList(kApplovinOps));
  const auto* op = std::find_if(std::begin(kApplovinOps), std::end(kApplovinOps),
                                [&](const ApplovinOp& o) { return o.name == args[0]; });
  // The op is checked before the panel, so a mistyped name is reported as such even while the game
  // scene is not up.
  if (op == std::end(kApplovinOps))
    throw CommandError("applovin: unknown op " + Quote(args[0]) + " (ops: " + OpList(kApplovinOps) + ")");
  auto* panel = runtime().FindObjectOfType<applovin::Testing_Applovin>();
  if (!panel) throw CommandError("applovin: the game scene has no Testing_Applovin panel");
  (panel->*(op->press))();
}

void AdLab::RemoteConfig(Args args) {
  ExpectCount("GetRemoteConfigData", args, 0, 0, "no arguments");
  mediation::AdsManagerGeneral* facade = mediation::AdsManagerGeneral::Instance();
  if (!facade) throw CommandError("GetRemoteConfigData: no ad facade is running");
  facade->GetRemoteConfigData();
  // Hold the game clock while an answer travels; one frame per answer keeps the timeline exact.
  mediation::AdsRemoteConfig& remote = facade->remoteConfig();
  // How long to wait for one answer in real time, as the game clock stands still meanwhile: the
  // configured timeout, or 30 s if none is set, plus 5 s of slack. A timeout of 10000 ms gives 15
  // s.
  const auto patience = [&] {
    const long ms = remote.settings().http.total_timeout_ms > 0 ? remote.settings().http.total_timeout_ms : 30000;
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms) + std::chrono::seconds(5);
  };
  auto deadline = patience();
  while (remote.requestsInFlight() > 0 && !g_interrupted) {
    // A queued answer gets one frame in which it is handled. The deadline then starts anew, so in
    // a chain of requests each one has the full time.
    if (remote.answerQueued()) {
      StepFrames(1);
      deadline = patience();
      continue;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      Say("lab: no answer from the remote configuration in time; it is handled whenever it comes");
      return;
    }
    // Waits without running a frame, so game timers do not move on while the network is slow.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void AdLab::Wait(Args args) {
  ExpectCount("wait", args, 1, 1, "wait <seconds>, e.g. wait 2.5");
  const double seconds = ParseDouble("wait", args[0], 0, kMaxSeconds);
  // Whole frames until the real time has advanced by at least `seconds`, as the runtime counts.
  const auto frame_ns = std::llround(runtime().frame_seconds() * 1e9);
  const auto want_ns = std::llround(seconds * 1e9);
  // Rounds up in whole nanoseconds. With frames of 16666667 ns, `wait 0.05` gives (50000000 +
  // 16666666) / 16666667 = 3 frames, and `wait 0` gives none.
  StepFrames((want_ns + frame_ns - 1) / frame_ns);
}

void AdLab::Frames(Args args) {
  ExpectCount("frames", args, 1, 1, "frames <count>, e.g. frames 10");
  StepFrames(ParseInt("frames", args[0], 0, 1000000));
}

void AdLab::Network(Args args) {
  ExpectCount("network", args, 1, 1, "network on|off|carrier|error");
  // This leaves the last reachability as it was and makes the query fail; one of the other words
  // ends the failing.
  if (args[0] == "error") {
    device().reachabilityFails = true;
  } else {
    // The word is parsed before the flag is cleared, so a word that is refused by an exception
    // changes neither.
    device().reachability = ParseName("network", args[0], kReachability);
    device().reachabilityFails = false;
  }
  // The staged device is the record that Relaunch() carries over to the next world. The running
  // application has to be told separately.
  runtime().app().set_reachability_fails(device().reachabilityFails);
  runtime().app().set_reachability(device().reachability);
}

void AdLab::Unit(Args args) {
  const std::string usage = "unit <ad unit id>|all [<field> <value>...]";
  ExpectCount("unit", args, 1, SIZE_MAX, usage);
  const std::string& id = args[0];
  const std::vector<std::string> known = KnownUnits();
  // An unknown id is refused before anything is shown or set, and the message lists the ids that
  // would have worked.
  if (id != "all" && std::find(known.begin(), known.end(), id) == known.end()) {
    std::string list;
    for (const std::string& k : known) list += (list.empty() ? "" : ", ") + Timeline::Printable(k);
    throw CommandError("unit: unknown ad unit " + Quote(id) + " (the game's units: " + list + "; or all)");
  }
  if (args.size() == 1) {
    if (id == "all") {
      Say("unit defaults: " + Describe(sdk().config().defaults));
      for (const std::string& k : known) Say("unit " + k + ": " + Describe(sdk().unit(k)));
    } else {
      Say("unit " + id + ": " + Describe(sdk().unit(id)));
    }
    return;
  }
  const auto field =
      std::find_if(kUnitFields.begin(), kUnitFields.end(), [&](const UnitField& f) { return f.name == args[1]; });
  if (field == kUnitFields.end())
    throw CommandError("unit: unknown field " + Quote(args[1]) + " (fields: " + JoinNames(kUnitFields) + ")");
  // Checked on a copy first: a bad value changes nothing.
  UnitConfig probe = sdk().config().defaults;
  field->set(probe, args.subspan(2));
  if (id == "all") {
    // `all` means the defaults, the known units, and whatever else the SDK's configuration lists,
    // such as a unit that was configured under an id the adapter no longer uses.
    field->set(sdk().config().defaults, args.subspan(2));
    for (const std::string& k : known) field->set(sdk().unit(k), args.subspan(2));
    for (auto& [k, u] : sdk().config().units) field->set(u, args.subspan(2));
  } else {
    field->set(sdk().unit(id), args.subspan(2));
  }
}

void AdLab::Memory(Args args) {
  ExpectCount("memory", args, 2, 2, "memory total|available <MB>");
  if (args[0] != "total" && args[0] != "available")
    throw CommandError("memory: " + Quote(args[0]) + " is not total or available");
  // The upper bound of 1048576 MB fits 32 bits, so the cast loses nothing.
  const auto mb = static_cast<std::int32_t>(ParseInt("memory " + args[0], args[1], 0, 1 << 20));
  // A phone never has more memory free than it has: the game's gate would read nonsense.
  if (args[0] == "available" && mb > device().totalMb)
    throw CommandError("memory available: " + std::to_string(mb) + " MB is above the " +
                       std::to_string(device().totalMb) + " MB total (raise memory total first)");
  if (args[0] == "total") {
    device().totalMb = mb;
    runtime().app().set_system_memory_mb(mb);
    // Keeps available at or below total. With 4096 total and 3000 available, `memory total 2048`
    // sets both to 2048.
    if (device().availableMb > mb) {
      device().availableMb = mb;
      Say("memory available lowered to " + std::to_string(mb) + " MB, the new total");
    }
  } else {
    device().availableMb = mb;
  }
  // Rewritten for both words. The total was also set on the application directly, while the
  // available figure gets no such call here.
  device().WriteMemoryFile();
}

void AdLab::Pause(Args args) {
  ExpectCount("pause", args, 0, 0, "no arguments");
  // Printed before the notification, so what the game logs in answer stands below its cause.
  // Resume() and Focus() keep the same order.
  Say("app Pause(true)");
  runtime().NotifyApplicationPause(true);
}

void AdLab::Resume(Args args) {
  ExpectCount("resume", args, 0, 0, "no arguments");
  Say("app Pause(false)");
  runtime().NotifyApplicationPause(false);
}

void AdLab::Focus(Args args) {
  ExpectCount("focus", args, 1, 1, "focus on|off");
  if (args[0] != "on" && args[0] != "off") throw CommandError("focus: " + Quote(args[0]) + " is not on or off");
  const bool on = args[0] == "on";
  Say(on ? "app Focus(true)" : "app Focus(false)");
  runtime().NotifyApplicationFocus(on);
}

void AdLab::Close(Args args) {
  ExpectCount("close", args, 0, 0, "no arguments");
  // A note and not an error, so a script that tries to close an ad which is already gone carries
  // on.
  if (!sdk().fullscreenShowing()) {
    Say("lab: no full-screen ad on screen to close");
    return;
  }
  sdk().CloseAd();
}

void AdLab::State(Args args) {
  ExpectCount("state", args, 0, 0, "no arguments");
  engine::Application& app = runtime().app();
  std::string reach;
  // The query can throw, as it is meant to after `network error`. It is caught here so that the
  // rest of the state is still printed.
  try {
    reach = NameOf(app.internetReachability(), kReachabilityNames);
  } catch (const std::exception&) {
    reach = "query fails";
  }
  // Put together first and said once, so the report is a single entry on the timeline.
  std::string text = "state\nscene " + std::to_string(runtime().activeSceneIndex()) + ", frame " +
                     std::to_string(runtime().frameCount()) + ", time scale " + Num(runtime().timeScale()) +
                     ", audio " + (app.audio_paused() ? "paused" : "playing") + ", network " + reach + ", memory " +
                     std::to_string(device().totalMb) + " MB, " + std::to_string(device().availableMb) +
                     " MB available";
  for (const std::string& line : view_->Report()) text += "\n" + line;
  Say(text);
}

void AdLab::Quit(Args args) {
  ExpectCount("quit", args, 0, 0, "no arguments");
  // Run() sees the flag before it reads another line, so the current command still ends in the
  // normal way.
  quit_ = true;
}

// ------------------------------------------------------------------ the game

AutopilotPlayer& AdLab::Player(const PlayerProfile& profile) {
  // Profiles are compared by address, so callers must pass one from the profile table and not a
  // copy. The same profile keeps the player and its progress; another one replaces the player, and
  // just the fighting switch is carried over.
  if (!player_ || &player_->profile() != &profile) {
    const bool fighting = player_ && player_->fighting();
    player_.reset();
    // The session seed is mixed with a constant, so the player does not start from the same seed
    // as the world. A player made later in the session, after a change of profile or a relaunch,
    // starts from the same value again.
    player_ = std::make_unique<AutopilotPlayer>(runtime(), profile, options_.seed ^ 0x6a09e667f3bcc909ULL);
    player_->say = [this](std::string_view line) { Say(line); };
    player_->onOffer = [this] {
      if (observer_) observer_->Offer();
    };
    player_->set_fighting(fighting);
  }
  return *player_;
}

void AdLab::Screen(Args args) {
  ExpectCount("screen", args, 0, 0, "no arguments");
  const std::optional<ScreenView> view = ReadScreen(runtime());
  if (!view) {
    Say("screen: none (the game scene shows no screen of the fighting framework)");
    return;
  }
  // What lies under a full-screen ad is listed, but no tap reaches it until the ad closes.
  std::string text = "screen " + view->name + (sdk().fullscreenShowing() ? " (under a full-screen ad)" : "") +
                     (view->buttons.empty() ? ": nothing to press" : "");
  for (const UiButton& b : view->buttons) text += "\n" + b.path + (b.label.empty() ? "" : " \"" + b.label + "\"");
  Say(text);
}

void AdLab::Press(Args args) {
  ExpectCount("press", args, 1, SIZE_MAX, "press <button path> (screen lists them)");
  std::string path;
  for (const std::string& a : args) path += (path.empty() ? "" : " ") + a;  // object names may hold spaces
  if (sdk().fullscreenShowing())
    throw CommandError("press: a full-screen ad covers the game (close closes it, or wait)");
  const std::optional<ScreenView> view = ReadScreen(runtime());
  if (!view) throw CommandError("press: no screen of the fighting framework is up");
  const PressResult r = PressButton(runtime(), *view, path);
  if (r != PressResult::Pressed)
    throw CommandError("press: " + Quote(path) + " on the " + view->name +
                       " screen: " + std::string(PressResultText(r)) + " (screen lists what can be pressed)");
  // Said after the tap, so lines that the tap causes at once stand above this one.
  Say("press " + view->name + ": " + path);
}

void AdLab::Prefs(Args args) {
  ExpectCount("prefs", args, 0, 1, "prefs [key]");
  engine::PreferenceStore& prefs = runtime().prefs();
  if (args.size() == 1) {
    // A key that is not set is an answer and not an error, so a script can ask for it and go on.
    Say("prefs " + args[0] + (prefs.HasKey(args[0]) ? " = " + prefs.Describe(args[0]) : ": not set"));
    return;
  }
  std::string text = "prefs";
  const std::vector<std::string> keys = prefs.Keys();
  if (keys.empty()) text += ": empty";
  for (const std::string& k : keys) text += "\n" + k + " = " + prefs.Describe(k);
  Say(text);
}

void AdLab::Autopilot(Args args) {
  ExpectCount("autopilot", args, 1, 2, "autopilot on [profile]|off");
  if (args[0] == "off") {
    if (args.size() > 1) throw CommandError("autopilot off: takes no profile");
    // The player is kept but Frame() no longer ticks it. Its profile stays at hand for a later
    // `battle auto`.
    autopilot_ = false;
    if (player_) player_->set_fighting(false);
    Say("autopilot off");
    return;
  }
  if (args[0] != "on") throw CommandError("autopilot: " + Quote(args[0]) + " is not on or off");
  // Without a name the first profile of the table is taken. Null can therefore come only from a
  // name that was given, which is why the message below may read args[1].
  const PlayerProfile* profile = args.size() > 1 ? FindProfile(args[1]) : &Profiles().front();
  if (!profile) throw CommandError("autopilot on: " + Quote(args[1]) + " is not one of " + ProfileNames());
  // GameUp() makes the observer, so null means that the game scene has not been reached yet.
  if (!observer_) throw CommandError("autopilot: the game scene is not up");
  Player(*profile).set_fighting(true);
  // Takes away a script that an earlier `fight` left as the input of player 1, so the touch
  // controller is what counts again.
  fighting::Framework::Of(runtime()).SetInputSource(1, nullptr);
  autopilot_ = true;
  Say("autopilot on (" + std::string(profile->name) + ": " + std::string(profile->about) + ")");
}

namespace {
constexpr Named<fighting::InputButton> kInputButtons[] = {
    {"forward", fighting::InputButton::Forward}, {"back", fighting::InputButton::Back},
    {"up", fighting::InputButton::Up},           {"down", fighting::InputButton::Down},
    {"block", fighting::InputButton::Block},     {"light", fighting::InputButton::Light},
    {"heavy", fighting::InputButton::Heavy},     {"special", fighting::InputButton::Special}};

// "0+0.5:forward,light" gives at 0, hold 0.5 and the bits of both buttons. "0.6:light" has no plus
// sign and gives hold 0. A word without a colon, or with nothing after it, is refused.
fighting::ScriptedInput::Press ParsePress(const std::string& word) {
  const std::size_t colon = word.find(':');
  if (colon == std::string::npos || colon + 1 == word.size())
    throw CommandError("fight: " + Quote(word) + " is not <at>[+<hold>]:<button>[,<button>...]");
  const std::string when = word.substr(0, colon);
  const std::size_t plus = when.find('+');
  fighting::ScriptedInput::Press p{};
  // Without a plus sign `plus` is npos, and substr() then takes the whole of `when`.
  p.at = static_cast<float>(ParseDouble("fight", when.substr(0, plus), 0, kMaxSeconds));
  p.hold = plus == std::string::npos ? 0.0f
                                     : static_cast<float>(ParseDouble("fight", when.substr(plus + 1), 0, kMaxSeconds));
  std::string rest = word.substr(colon + 1);
  // The end of the text counts as a last comma. For "light,heavy", which has 11 characters, start
  // runs 0, 6, 12 and the loop ends. After a trailing comma an empty name still goes to
  // ParseName() and is not skipped here.
  for (std::size_t start = 0; start <= rest.size();) {
    const std::size_t comma = std::min(rest.find(',', start), rest.size());
    p.buttons |= static_cast<std::uint8_t>(ParseName("fight button", rest.substr(start, comma - start), kInputButtons));
    start = comma + 1;
  }
  return p;
}
}  // namespace

void AdLab::Fight(Args args) {
  ExpectCount("fight", args, 1, SIZE_MAX,
              "fight <at>[+<hold>]:<button>[,<button>...] ..., e.g. fight 0+0.5:forward 0.6:light");
  // All words are parsed before anything changes, so one bad word leaves the current input of
  // player 1 in place.
  std::vector<fighting::ScriptedInput::Press> presses;
  for (const std::string& word : args) presses.push_back(ParsePress(word));
  fighting::Framework& fw = fighting::Framework::Of(runtime());
  if (!fw.host()) throw CommandError("fight: the game scene has no fighting framework");
  // The autopilot may go on working the screens, but it must not fight while the script plays
  // player 1.
  if (player_) player_->set_fighting(false);
  fw.SetInputSource(1, std::make_shared<fighting::ScriptedInput>(std::move(presses)));
  Say("fight: player 1 plays a script of " + std::to_string(args.size()) + " presses from the next battle");
}

void AdLab::Battle(Args args) {
  ExpectCount("battle", args, 1, 1, "battle auto");
  if (args[0] != "auto") throw CommandError("battle: " + Quote(args[0]) + " is not auto");
  fighting::Framework& fw = fighting::Framework::Of(runtime());
  if (!fw.host()) throw CommandError("battle: the game scene has no fighting framework");
  fw.SetInputSource(1, nullptr);
  // Handing Player() the profile already in use keeps the existing player, since the address is
  // the same. The first profile of the table is used when there is no player yet.
  Player(player_ ? player_->profile() : Profiles().front()).set_fighting(true);
  Say("battle auto: player 1 fights with the autopilot through the touch controller");
}

void AdLab::Relaunch(Args args) {
  ExpectCount("relaunch", args, 0, 0, "no arguments");
  // Taken before Land() drops the player, and null when the autopilot is off. It is used again
  // after the player is gone, so it has to point to a profile that outlives the player.
  const PlayerProfile* profile = autopilot_ && player_ ? &player_->profile() : nullptr;
  // The old run is told to quit while its hooks are still attached, so its last lines reach the
  // timeline.
  Finish();
  // The network and the phone are the world around the game: what the script changed on them
  // stays. The game's own state goes with its process, except what the store keeps.
  maxsdk::SimulatedSdkConfig network = sdk().config();
  ++run_;
  // Derived from the session seed and the run number, so a later run does not simply repeat the
  // network seed of the first.
  network.seed = SessionSeed(options_.seed, run_);
  Land();
  // The timeline follows one runtime. It lets go of the old one before that is destroyed, and must
  // follow the new one before Launch() makes lines possible.
  timeline_.Detach();
  // A copy, because the world that is reset next takes its own device with it.
  StagedDevice phone = device();
  world_.reset();  // the old run is gone, with every write it made on the way out
  // Read out first, since `network` is moved from in the initialiser below.
  const std::uint64_t seed = network.seed;
  world_ = std::make_unique<GameWorld>(
      settings_,
      GameWorldOptions{.data_dir = options_.data_dir, .seed = seed, .network = std::move(network), .device = phone});
  timeline_.Follow(runtime());
  Launch();
  Say("relaunch: run " + std::to_string(run_) + " of the application, on the same saved progress");
  // Cleared before Boot(), so the new run does not start with the quit or the pending touches of
  // the old one on record.
  game_quit_ = false;
  unseen_presses_ = late_releases_ = 0;
  Boot();
  // The player is made again after Boot(), so it takes no part in the boot frames. Until then
  // autopilot_ may still be true, but Frame() does nothing with it while there is no player.
  if (profile) {
    Player(*profile).set_fighting(true);
    autopilot_ = true;
  }
}

void AdLab::Chaos(Args args) {
  ExpectCount("chaos", args, 1, 1, "chaos on|off");
  if (args[0] != "on" && args[0] != "off") throw CommandError("chaos: " + Quote(args[0]) + " is not on or off");
  // Flips the switch and leaves the rest of the profile alone. Relaunch() copies the SDK's
  // configuration, so the choice outlasts a relaunch.
  sdk().config().chaos.enabled = args[0] == "on";
}

void AdLab::Touch(Args args) {
  ExpectCount("touch", args, 2, 2, "touch <button> down|up");
  const fighting::TouchButton b = ParseName("touch", args[0], kTouchButtons);
  if (args[1] != "down" && args[1] != "up") throw CommandError("touch: " + Quote(args[1]) + " is not down or up");
  const bool down = args[1] == "down";
  // Checked now, so that the command can fail with a message, and again in the posted call,
  // because the scene may have changed by the time that runs.
  if (!fighting::Framework::Of(runtime()).touchController())
    throw CommandError("touch: this scene has no touch controls");
  // The button and the direction are captured by value, because the handler has returned when the
  // runtime gets to this call.
  runtime().Post([this, b, down] {
    fighting::TouchController* pad = fighting::Framework::Of(runtime()).touchController();
    if (!pad) return;
    // A TouchButton is a single bit, so the two masks can hold one flag for each of eight buttons.
    const auto bit = static_cast<std::uint8_t>(b);
    if (down) {
      pad->Press(b);
      // A new press takes back a release of the same button that is still waiting. Otherwise
      // SettleTaps() would let go of a button that is meant to be held.
      late_releases_ &= static_cast<std::uint8_t>(~bit);
      if (const std::optional<std::int64_t> frame = FightFrame()) {
        // Noted only while a battle is reading the controls. One frame number serves all buttons,
        // so a later press moves the wait on for earlier ones too.
        unseen_presses_ |= bit;
        pressed_at_ = *frame;
      }
    } else if (unseen_presses_ & bit) {
      // The press has not been settled yet, and letting go now could hide a short tap from the
      // battle. The release waits for SettleTaps().
      late_releases_ |= bit;
    } else {
      pad->Release(b);
    }
  });
}

// Empty when no battle is reading the touch controls: there is none, the game is paused, or the
// controls are missing or inactive. Touch() then holds no release back for a new press, and
// SettleTaps() does not wait.
std::optional<std::int64_t> AdLab::FightFrame() {
  fighting::Framework& fw = fighting::Framework::Of(runtime());
  const fighting::Battle* battle = fw.battle();
  const fighting::TouchController* pad = fw.touchController();
  if (!battle || fw.isPaused() || !pad || !pad->isActiveAndEnabled()) return std::nullopt;
  return battle->frame();
}

// Frame() calls this after the runtime's step. While the battle still stands at the frame of the
// last press it waits. With a press at battle frame 120, the release goes out once the frame is no
// longer 120, or as soon as the battle ends or pauses.
void AdLab::SettleTaps() {
  if (!unseen_presses_) return;
  const std::optional<std::int64_t> frame = FightFrame();
  if (frame && *frame == pressed_at_) return;
  unseen_presses_ = 0;
  // Buttons that are still held have no bit in late_releases_ and stay down. If the controls are
  // gone, the waiting releases are dropped.
  if (fighting::TouchController* pad = fighting::Framework::Of(runtime()).touchController())
    for (int bit = 0; bit < 8; ++bit)
      if (late_releases_ & (1 << bit)) pad->Release(static_cast<fighting::TouchButton>(1 << bit));
  late_releases_ = 0;
}

}  // namespace ringside::app
