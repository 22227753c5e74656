/*
 * Drives one AdLab game for the play page: runs page commands, steps frames, and reports the game
 * as JSON, a replayable script and timeline lines. The lab prints to a stdio stream whose writes
 * come back as entries of lines_, so code that reads or cuts lines_ flushes the stream first.
 * Commands that replay as text go through Lab, which echoes, executes and records them; control
 * changes go to the runtime's queue instead. After a lab command, Follow rebinds to the runtime if
 * it was replaced. Nothing here locks, so one thread must make all the calls.
 */
#include "app/serve/play_session.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/common/vocabulary.h"
#include "app/lab/words.h"
#include "app/player/screen_reader.h"
#include "platform/engine/button.h"
#include "platform/engine/dropdown.h"
#include "platform/engine/slider.h"
#include "platform/engine/text.h"
#include "platform/engine/toggle.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/battle_gui.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/touch_controller.h"
#include "platform/maxsdk/simulated_sdk.h"

namespace ringside::app {

namespace {

using nlohmann::json;

// NaN and the infinities become 0: JSON has no number for them, and nlohmann::json would dump null
// instead.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

// Without a default case, a compiler that checks switches can point out a phase added to the enum
// but not here; such a value reads "?".
const char* PhaseName(fighting::Battle::Phase p) {
  switch (p) {
    case fighting::Battle::Phase::Intro: return "Intro";
    case fighting::Battle::Phase::Fight: return "Fight";
    case fighting::Battle::Phase::RoundOver: return "RoundOver";
    case fighting::Battle::Phase::BetweenRounds: return "BetweenRounds";
    case fighting::Battle::Phase::Ending: return "Ending";
    case fighting::Battle::Phase::Over: return "Over";
  }
  return "?";
}

// Indexed by the numeric value of Fighter::state, so the order must follow that enum: value 2
// reads "Crouching". Battle() checks the bound and reports "?" past the end.
constexpr const char* kFighterStates[] = {"Idle",      "Walking", "Crouching", "Blocking",  "Jumping",
                                          "Attacking", "HitStun", "BlockStun", "KnockedOut"};

// Empty both when the text object is gone and when it or a parent is inactive, so a hidden alert
// isn't reported as showing.
std::string TextOf(const engine::Weak<engine::Text>& t) {
  const engine::Text* text = t.Get();
  return text && text->gameObject()->activeInHierarchy() ? text->text() : std::string();
}

}  // namespace

// The stream's write callback. stdio hands over chunks that may end in mid-line, so the unfinished
// tail waits in partial_: "ab\ncd" and then "e\n" give the lines "ab" and "cde".
ssize_t PlaySession::WriteOut(void* cookie, const char* data, std::size_t size) {
  auto* self = static_cast<PlaySession*>(cookie);
  self->partial_.append(data, size);
  std::size_t start = 0;
  for (std::size_t nl; (nl = self->partial_.find('\n', start)) != std::string::npos; start = nl + 1)
    self->lines_.emplace_back(self->partial_, start, nl - start);
  self->partial_.erase(0, start);
  // A page that is never read must not grow the backlog without end.
  constexpr std::size_t kMaxBacklog = 5000;
  // The oldest lines go first: with 5003 lines, the first three are dropped.
  if (self->lines_.size() > kMaxBacklog)
    self->lines_.erase(self->lines_.begin(), self->lines_.end() - static_cast<std::ptrdiff_t>(kMaxBacklog));
  // Every byte was taken, into lines_ or partial_; a smaller count would make stdio report a write
  // error.
  return static_cast<ssize_t>(size);
}

namespace {
// Only the write callback is set, so closing the stream flushes it but leaves the cookie alone;
// the cookie must outlive the stream.
std::FILE* OpenLineStream(void* cookie, cookie_write_function_t* write) {
  cookie_io_functions_t io{};
  io.write = write;
  std::FILE* f = ::fopencookie(cookie, "w", io);
  if (!f) throw std::runtime_error("cannot open the timeline's stream");
  return f;
}
}  // namespace

// The lab is given out_, so the class must declare out_ before lab_: members are initialised in
// declaration order, whatever this list says. The stream keeps `this` as its cookie, so the
// session must stay at one address for its whole life.
PlaySession::PlaySession(const scenes::GameSettings& settings, AdLabOptions options)
    : out_(OpenLineStream(this, &PlaySession::WriteOut)),
      lab_(std::make_unique<AdLab>(settings, std::move(options), out_)) {
  Follow();
}

// Does nothing while the lab keeps its runtime. When a command such as relaunch has replaced it,
// the snapshot is rebuilt on the new one, so that Press and Set don't look ids up in the old run.
void PlaySession::Follow() {
  if (followed_ == &lab_->runtime()) return;
  followed_ = &lab_->runtime();
  ui_ = std::make_unique<UiSnapshot>(*followed_);
  held_.clear();  // a new run's touch controls hold nothing
}

// The lab goes first, as it may still print while it shuts down. fclose then flushes the rest
// through WriteOut, which needs lines_ and partial_; they are still alive in the destructor's
// body.
PlaySession::~PlaySession() {
  lab_.reset();
  std::fclose(out_);
}

void PlaySession::Start() { lab_->Start(); }

// One call makes speed_ steps, so speed 0 holds the game still. A quit in the second of four steps
// skips the other two.
void PlaySession::Frame() {
  for (int i = 0; i < speed_ && !lab_->game_quit(); ++i) {
    // Frames before the game scene is up are the lab's boot, which a replay runs by itself.
    if (lab_->GameUp()) ++frames_;
    // GameUp is asked before the step, so a step that itself brings the game scene up is not
    // counted in frames_.
    lab_->Step();
    NoteRewards();
  }
}

// Runs after each step and each lab command; clearing the trace keeps it from growing and from
// being scanned twice. With several rewards in one trace the last one wins.
void PlaySession::NoteRewards() {
  maxsdk::SimulatedSdk& sdk = lab_->sdk();
  for (const maxsdk::SdkTrace& t : sdk.trace())
    if (t.kind == maxsdk::SdkTrace::Kind::Event && t.name == "OnAdReceivedRewardEvent")
      reward_ = Reward{t.adUnitId, t.detail, t.realTime};
  // Only the last reward matters here; the timeline has the rest.
  sdk.clear_trace();
}

// Returns nullopt on success, else the text of the refusal. Speed and Leave are handled before the
// quit check, so they work on a game that has quit; a page closed then must still lose its entry
// in held_. Of the rest, only the exact line "relaunch" passes that check.
std::optional<std::string> PlaySession::Run(const PlayCommand& c) {
  if (c.kind == PlayCommand::Kind::Speed) {
    speed_ = c.speed;
    return std::nullopt;
  }
  if (c.kind == PlayCommand::Kind::Leave) {
    Leave(c.page);
    return std::nullopt;
  }
  if (lab_->game_quit() && !(c.kind == PlayCommand::Kind::Lab && c.line == "relaunch"))
    return "the game has quit; relaunch starts it again";
  switch (c.kind) {
    case PlayCommand::Kind::Press: return Press(c.id);
    case PlayCommand::Kind::Touch: return Touch(c.page, c.button, c.down);
    case PlayCommand::Kind::Lab: return Lab(c.line);
    case PlayCommand::Kind::Slide:
    case PlayCommand::Kind::Toggle:
    case PlayCommand::Kind::Choose: return Set(c);
    case PlayCommand::Kind::Speed:
    case PlayCommand::Kind::Leave: break;
  }
  return "unknown command";
}

std::optional<std::string> PlaySession::Lab(const std::string& line) {
  // Echoed first, as a script's line is, so that the command's own lines follow it; a line that
  // fails ran nothing and is taken back off the timeline.
  std::fflush(out_);
  // Index of the first line this command will add. Without the flush above, earlier output still
  // in the buffer would land after it and be erased with a failed command.
  const std::size_t echo = lines_.size();
  lab_->Echo(line);
  std::optional<std::string> error = lab_->Execute(line);
  NoteRewards();
  // Done before the error is looked at, so ui_ and held_ match the lab's current runtime on either
  // path.
  Follow();
  if (error) {
    // The echo may still sit in the stream's buffer; unflushed, it would escape the erase and show
    // up later.
    std::fflush(out_);
    if (echo < lines_.size()) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(echo));
    return error;
  }
  // Writes the frames that passed before the command: 120 frames and then "relaunch" record
  // "frames 120" and "relaunch". A failed command leaves frames_ alone, so 30 frames, a failure
  // and 20 more frames come out as "frames 50" before the next command that works.
  if (frames_ > 0) script_ += "frames " + std::to_string(frames_) + "\n";
  frames_ = 0;
  script_ += line + "\n";
  return std::nullopt;
}

// Adds the frames since the last recorded command to a copy, so it can be called at any time
// without disturbing the recording.
std::string PlaySession::Script() const {
  std::string out = script_;
  if (frames_ > 0) out += "frames " + std::to_string(frames_) + "\n";
  return out;
}

// Prefers the lab's own "press" line, found by matching the button's pointer on the screen
// ReadScreen reports, because that goes through Lab and so into the script.
std::optional<std::string> PlaySession::Press(std::int64_t id) {
  if (lab_->sdk().fullscreenShowing()) return "press: a full-screen ad covers the game";
  engine::GameObject* o = ui_->Find(id);
  if (!o) return "press: no object with id " + std::to_string(id) + " on screen";
  auto* button = o->GetComponent<engine::Button>();
  if (!button) return "press: " + Quote(o->name()) + " is not a button";
  if (!button->interactable || !button->isActiveAndEnabled())
    return "press: the button " + Quote(o->name()) + " cannot be pressed now";
  if (const std::optional<ScreenView> view = ReadScreen(runtime()))
    for (const UiButton& b : view->buttons)
      if (b.button == button) return Lab("press " + b.path);
  // Not on the framework's screen on top (the lab has no path for it): pressed as a tap at the
  // next frame, and not part of the script.
  engine::Weak<engine::Button> target = button;
  // The button may be destroyed before the queue runs; the weak reference then gives null and the
  // tap is lost quietly.
  runtime().Post([target] {
    if (engine::Button* b = target.Get()) b->Press();
  });
  return std::nullopt;
}

// Checks the control now but changes it later, so nullopt means queued, not done. Each lambda
// holds a weak reference and does nothing if the control has gone by then. These changes don't
// pass through Lab and leave no line in the script.
std::optional<std::string> PlaySession::Set(const PlayCommand& c) {
  if (lab_->sdk().fullscreenShowing()) return "a full-screen ad covers the game";
  engine::GameObject* o = ui_->Find(c.id);
  if (!o) return "no object with id " + std::to_string(c.id) + " on screen";
  const bool live = o->activeInHierarchy();
  // Through the runtime's queue, as a finger's drag or tap reaches the control at the next frame.
  if (c.kind == PlayCommand::Kind::Slide) {
    auto* slider = o->GetComponent<engine::Slider>();
    if (!slider || !live) return "slide: " + Quote(o->name()) + " is not a slider on screen";
    engine::Weak<engine::Slider> target = slider;
    runtime().Post([target, v = static_cast<float>(c.value)] {
      if (engine::Slider* s = target.Get()) s->set_value(v);
    });
  } else if (c.kind == PlayCommand::Kind::Toggle) {
    auto* toggle = o->GetComponent<engine::Toggle>();
    if (!toggle || !live) return "toggle: " + Quote(o->name()) + " is not a toggle on screen";
    engine::Weak<engine::Toggle> target = toggle;
    runtime().Post([target, on = c.down] {
      if (engine::Toggle* t = target.Get()) t->set_isOn(on);
    });
  } else {
    auto* dropdown = o->GetComponent<engine::Dropdown>();
    if (!dropdown || !live) return "choose: " + Quote(o->name()) + " is not a drop-down on screen";
    const auto index = static_cast<std::size_t>(c.value);
    // Indexes start at 0: with three options, 0 to 2 pass and 3 is refused.
    if (index >= dropdown->options.size())
      return "choose: " + Quote(o->name()) + " has " + std::to_string(dropdown->options.size()) + " options";
    engine::Weak<engine::Dropdown> target = dropdown;
    runtime().Post([target, v = static_cast<int>(index)] {
      if (engine::Dropdown* d = target.Get()) d->set_value(v);
    });
  }
  return std::nullopt;
}

// held_ keeps one byte per page, a bit for each button. A page without a token is refused because
// no Leave would ever come to release its buttons.
std::optional<std::string> PlaySession::Touch(const std::string& page, fighting::TouchButton b, bool down) {
  if (page.empty()) return "touch: only a page with an open event stream holds buttons";
  const auto bit = static_cast<std::uint8_t>(b);
  std::uint8_t& mine = held_[page];
  // A repeated down or up stops here, so it adds neither a timeline line nor a script line.
  if (down == ((mine & bit) != 0)) return std::nullopt;  // already so
  std::optional<std::string> error = Lab(std::string("touch ") + TouchButtonName(b) + (down ? " down" : " up"));
  // Let go of a button of touch controls that are gone (the fight ended): nothing is held.
  if (error && down) return error;
  // Follow() may have dropped every page's buttons (a relaunch); look the page up again.
  std::uint8_t& now = held_[page];
  // Down with bit 4 turns a mask of 1 into 5, and up turns it back into 1. An up that failed also
  // gets here, so the page doesn't keep a button it can no longer release.
  now = down ? static_cast<std::uint8_t>(now | bit) : static_cast<std::uint8_t>(now & ~bit);
  return std::nullopt;
}

// Releases what the page held, except buttons another page still holds: with 6 here and 2
// elsewhere, only the button of bit 4 gets an "up". The entry is erased before the others are
// combined, or the page would count as its own other holder. The loop works on copied masks, so it
// is unharmed if Lab's Follow clears held_.
void PlaySession::Leave(const std::string& page) {
  const auto it = held_.find(page);
  if (it == held_.end()) return;
  const std::uint8_t mine = it->second;
  held_.erase(it);
  // A game that has quit runs no frame to let go in, and its relaunch starts with nothing held.
  if (lab_->game_quit()) return;
  std::uint8_t others = 0;
  for (const auto& [p, mask] : held_) others |= mask;
  for (int bit = 0; bit < 8; ++bit)
    if ((mine & (1 << bit)) && !(others & (1 << bit)))
      Lab(std::string("touch ") + TouchButtonName(static_cast<fighting::TouchButton>(1 << bit)) + " up");
}

json PlaySession::Ads() {
  maxsdk::SimulatedSdk& sdk = lab_->sdk();
  json views = json::array();
  for (const std::string& id : lab_->KnownUnits())
    for (const bool mrec : {false, true}) {
      // An id can have both a banner and an mrec, and then gives two entries. A view that is
      // visible but not loaded is still listed, with "loaded" false.
      const maxsdk::BannerView* v = mrec ? sdk.mrec(id) : sdk.banner(id);
      if (!v || !v->created || !v->visible) continue;
      const engine::Rect r = sdk.ScreenRect(*v, mrec);
      views.push_back({{"kind", mrec ? "mrec" : "banner"},
                       {"id", id},
                       {"position", maxsdk::PositionName(v->position)},
                       {"loaded", v->loaded},
                       {"rect", json::array({r.x, r.y, r.width, r.height})}});
    }
  json fullscreen = nullptr;
  if (const auto open = sdk.openAd())
    fullscreen = {{"format", std::string(maxsdk::FormatName(open->format))},
                  {"id", open->adUnitId},
                  {"displayed", open->displayed},
                  {"secondsLeft", Finite(open->secondsLeft)},
                  {"rewarded", open->rewarded}};
  json reward = nullptr;
  if (reward_)
    reward = {{"id", reward_->adUnitId}, {"reward", reward_->reward}, {"realTime", Finite(reward_->realTime)}};
  return {{"views", std::move(views)}, {"fullscreen", std::move(fullscreen)}, {"reward", std::move(reward)}};
}

// Null when no battle exists.
json PlaySession::Battle() {
  fighting::Framework& fw = fighting::Framework::Of(runtime());
  const fighting::Battle* battle = fw.battle();
  if (!battle) return nullptr;
  json fighters = json::array();
  for (const int p : {1, 2}) {
    const fighting::Fighter& f = battle->fighter(p);
    const auto state = static_cast<std::size_t>(f.state);
    fighters.push_back({{"player", p},
                        {"name", f.character ? f.character->characterName : std::string()},
                        {"life", Finite(f.currentLifePoints)},
                        {"maxLife", Finite(f.maxLifePoints)},
                        {"roundsWon", f.roundsWon},
                        {"position", Finite(f.position)},
                        {"facing", f.facing},
                        {"state", state < std::size(kFighterStates) ? kFighterStates[state] : "?"},
                        {"move", f.currentMove ? f.currentMove->name : std::string()}});
  }
  json alerts = json::array();
  std::string main;
  fighting::BattleGUI* gui = fw.battleGUI();
  // Tells a battle whose GUI is hidden or absent from one on display; the battle's figures are
  // reported either way.
  const bool display = gui && gui->gameObject()->activeInHierarchy();
  if (gui) {
    main = TextOf(gui->mainAlert);
    // With a GUI there are two entries, player 1 first, empty where no alert shows; without one
    // the array stays empty.
    alerts = json::array({TextOf(gui->player1GUI.alert), TextOf(gui->player2GUI.alert)});
  }
  // A negative timerFrames gives a null secondsLeft, so a reader must be ready for no number
  // there.
  return {{"phase", PhaseName(battle->phase())},
          {"round", battle->round()},
          {"totalRounds", battle->config().rounds.totalRounds},
          {"secondsLeft", battle->timerFrames() < 0 ? json(nullptr) : json(Finite(battle->secondsLeft()))},
          {"paused", fw.isPaused()},
          {"display", display},
          {"stage", {{"name", battle->stage().stageName}, {"halfWidth", Finite(battle->stage().halfWidth)}}},
          {"fighters", std::move(fighters)},
          {"announcement", main},
          {"alerts", std::move(alerts)}};
}

json PlaySession::State() {
  engine::Runtime& rt = runtime();
  engine::Application& app = rt.app();
  std::string network;
  // A reachability call that throws costs only this field, not the whole state.
  try {
    network = NameOf(app.internetReachability(), kReachability);
  } catch (const std::exception&) {
    network = "error";
  }
  json units = json::array();
  maxsdk::SimulatedSdk& sdk = lab_->sdk();
  for (const std::string& id : lab_->KnownUnits()) {
    const maxsdk::UnitConfig& u = sdk.unit(id);
    json fields = json::object();
    for (const UnitField& f : kUnitFields) fields[std::string(f.name)] = f.get(u);
    units.push_back({{"id", id}, {"fields", std::move(fields)}});
  }
  // Null means there are no touch controls; an empty array means they exist with nothing held.
  json touch = nullptr;
  if (const fighting::TouchController* pad = fighting::Framework::Of(rt).touchController()) {
    touch = json::array();
    // Read from the controller itself rather than from held_, so it shows what the game sees,
    // whichever page caused it. A mask of 5 lists the buttons of bits 1 and 4.
    for (int bit = 0; bit < 8; ++bit)
      if (pad->held() & (1 << bit)) touch.push_back(TouchButtonName(static_cast<fighting::TouchButton>(1 << bit)));
  }
  const engine::Vector2 screen = app.screen_size();
  return {
      {"clock",
       {{"game", rt.time()},
        {"real", rt.unscaledTime()},
        {"timeScale", Finite(rt.timeScale())},
        {"frame", rt.frameCount()},
        {"speed", speed_},
        {"appPaused", rt.application_paused()}}},
      {"screen", json::array({screen.x, screen.y})},
      {"scene", rt.activeSceneIndex()},
      {"quit", lab_->game_quit()},
      {"ui", ui_->Take()},
      {"ads", Ads()},
      {"battle", Battle()},
      {"touch", std::move(touch)},
      {"device",
       {{"network", network}, {"memoryTotal", lab_->memoryTotalMb()}, {"memoryAvailable", lab_->memoryAvailableMb()}}},
      {"units", std::move(units)}};
}

// Built from constant tables alone, so the result doesn't depend on the game's state.
json PlaySession::Vocabulary() {
  json facade = json::array(), applovin = json::array(), fields = json::array();
  for (const FacadeOp& op : kFacadeOps) facade.push_back(std::string(op.name));
  for (const ApplovinOp& op : kApplovinOps) applovin.push_back(std::string(op.name));
  for (const UnitField& f : kUnitFields) {
    // A field of a few words ("always|never|...") is offered as a choice of them.
    const std::string values(f.values);
    json words = nullptr;
    // A space marks the text as a description rather than a list of words, so "words" stays null
    // even if it has a bar.
    if (values.find('|') != std::string::npos && values.find(' ') == std::string::npos) {
      words = json::array();
      // The last word has no bar after it, so min ends it at the string's end. For "a|b": start 0
      // gives "a", start 2 gives "b", and start 4 is past the size of 3 and stops the loop.
      for (std::size_t start = 0; start <= values.size();) {
        const std::size_t bar = std::min(values.find('|', start), values.size());
        words.push_back(values.substr(start, bar - start));
        start = bar + 1;
      }
    }
    fields.push_back({{"name", std::string(f.name)}, {"values", values}, {"words", std::move(words)}});
  }
  json touch = json::array();
  for (const auto& b : kTouchButtons) touch.push_back(std::string(b.name));
  return {{"facade", std::move(facade)},
          {"applovin", std::move(applovin)},
          {"unitFields", std::move(fields)},
          {"touch", std::move(touch)}};
}

// The swap empties lines_, so each line is handed out once. A line without its newline yet stays
// in partial_ for a later call.
std::vector<std::string> PlaySession::TakeLines() {
  std::fflush(out_);
  std::vector<std::string> out;
  out.swap(lines_);
  return out;
}

}  // namespace ringside::app
