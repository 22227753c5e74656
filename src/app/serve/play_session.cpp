#include "app/serve/play_session.h"

#include <cmath>
#include <stdexcept>

#include "app/common/vocabulary.h"
#include "platform/engine/button.h"
#include "platform/engine/text.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/battle_gui.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/touch_controller.h"
#include "platform/maxsdk/simulated_sdk.h"

namespace ringside::app {

namespace {

using nlohmann::json;

double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

const char* PhaseName(fighting::Battle::Phase p) {
  switch (p) {
    case fighting::Battle::Phase::Intro:
      return "Intro";
    case fighting::Battle::Phase::Fight:
      return "Fight";
    case fighting::Battle::Phase::RoundOver:
      return "RoundOver";
    case fighting::Battle::Phase::BetweenRounds:
      return "BetweenRounds";
    case fighting::Battle::Phase::Ending:
      return "Ending";
    case fighting::Battle::Phase::Over:
      return "Over";
  }
  return "?";
}

constexpr const char* kFighterStates[] = {"Idle",   "Walking", "Crouching", "Blocking", "Jumping",
                                          "Attacking", "HitStun", "BlockStun", "KnockedOut"};

std::string TextOf(const engine::Weak<engine::Text>& t) {
  const engine::Text* text = t.Get();
  return text && text->gameObject()->activeInHierarchy() ? text->text() : std::string();
}

}  // namespace

ssize_t PlaySession::WriteOut(void* cookie, const char* data, std::size_t size) {
  auto* self = static_cast<PlaySession*>(cookie);
  self->partial_.append(data, size);
  std::size_t start = 0;
  for (std::size_t nl; (nl = self->partial_.find('\n', start)) != std::string::npos; start = nl + 1)
    self->lines_.emplace_back(self->partial_, start, nl - start);
  self->partial_.erase(0, start);
  // A page that is never read must not grow the backlog without end.
  constexpr std::size_t kMaxBacklog = 5000;
  if (self->lines_.size() > kMaxBacklog)
    self->lines_.erase(self->lines_.begin(), self->lines_.end() - static_cast<std::ptrdiff_t>(kMaxBacklog));
  return static_cast<ssize_t>(size);
}

namespace {
std::FILE* OpenLineStream(void* cookie, cookie_write_function_t* write) {
  cookie_io_functions_t io{};
  io.write = write;
  std::FILE* f = ::fopencookie(cookie, "w", io);
  if (!f) throw std::runtime_error("cannot open the timeline's stream");
  return f;
}
}  // namespace

PlaySession::PlaySession(const scenes::GameSettings& settings, AdLabOptions options)
    : out_(OpenLineStream(this, &PlaySession::WriteOut)),
      lab_(std::make_unique<AdLab>(settings, std::move(options), out_)),
      ui_(lab_->runtime()) {}

PlaySession::~PlaySession() {
  lab_.reset();
  std::fclose(out_);
}

void PlaySession::Start() { lab_->Start(); }

void PlaySession::Frame() {
  for (int i = 0; i < speed_; ++i) {
    lab_->Step();
    SettleTaps();
    NoteRewards();
  }
}

void PlaySession::NoteRewards() {
  maxsdk::SimulatedSdk& sdk = lab_->sdk();
  for (const maxsdk::SdkTrace& t : sdk.trace())
    if (t.kind == maxsdk::SdkTrace::Kind::Event && t.name == "OnAdReceivedRewardEvent")
      reward_ = Reward{t.adUnitId, t.detail, t.realTime};
  // Only the last reward matters here; the timeline has the rest.
  sdk.clear_trace();
}

std::optional<std::string> PlaySession::Run(const PlayCommand& c) {
  switch (c.kind) {
    case PlayCommand::Kind::Press:
      return Press(c.id);
    case PlayCommand::Kind::Touch:
      return Touch(c.button, c.down);
    case PlayCommand::Kind::Speed:
      speed_ = c.speed;
      return std::nullopt;
    case PlayCommand::Kind::Lab: {
      std::optional<std::string> error = lab_->Execute(c.line);
      NoteRewards();
      return error;
    }
  }
  return "unknown command";
}

std::optional<std::string> PlaySession::Press(std::int64_t id) {
  if (lab_->sdk().fullscreenShowing()) return "press: a full-screen ad covers the game";
  engine::GameObject* o = ui_.Find(id);
  if (!o) return "press: no object with id " + std::to_string(id) + " on screen";
  auto* button = o->GetComponent<engine::Button>();
  if (!button) return "press: " + Quote(o->name()) + " is not a button";
  if (!button->interactable || !button->isActiveAndEnabled())
    return "press: the button " + Quote(o->name()) + " cannot be pressed now";
  engine::Weak<engine::Button> target = button;
  runtime().Post([target] {
    if (engine::Button* b = target.Get()) b->Press();
  });
  return std::nullopt;
}

std::optional<std::string> PlaySession::Touch(fighting::TouchButton b, bool down) {
  engine::Runtime& rt = runtime();
  if (!fighting::Framework::Of(rt).touchController()) return "touch: this scene has no touch controls";
  rt.Post([this, b, down] {
    fighting::TouchController* pad = fighting::Framework::Of(runtime()).touchController();
    if (!pad) return;
    const auto bit = static_cast<std::uint8_t>(b);
    if (down) {
      pad->Press(b);
      late_releases_ &= static_cast<std::uint8_t>(~bit);
      if (const std::optional<std::int64_t> frame = FightFrame()) {
        unseen_presses_ |= bit;
        pressed_at_ = *frame;
      }
    } else if (unseen_presses_ & bit) {
      late_releases_ |= bit;
    } else {
      pad->Release(b);
    }
  });
  return std::nullopt;
}

std::optional<std::int64_t> PlaySession::FightFrame() {
  fighting::Framework& fw = fighting::Framework::Of(runtime());
  const fighting::Battle* battle = fw.battle();
  const fighting::TouchController* pad = fw.touchController();
  if (!battle || fw.isPaused() || !pad || !pad->isActiveAndEnabled()) return std::nullopt;
  return battle->frame();
}

void PlaySession::SettleTaps() {
  if (!unseen_presses_) return;
  const std::optional<std::int64_t> frame = FightFrame();
  if (frame && *frame == pressed_at_) return;
  unseen_presses_ = 0;
  if (fighting::TouchController* pad = fighting::Framework::Of(runtime()).touchController())
    for (int bit = 0; bit < 8; ++bit)
      if (late_releases_ & (1 << bit)) pad->Release(static_cast<fighting::TouchButton>(1 << bit));
  late_releases_ = 0;
}

json PlaySession::Ads() {
  maxsdk::SimulatedSdk& sdk = lab_->sdk();
  json views = json::array();
  for (const std::string& id : lab_->KnownUnits())
    for (const bool mrec : {false, true}) {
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
  const bool display = gui && gui->gameObject()->activeInHierarchy();
  if (gui) {
    main = TextOf(gui->mainAlert);
    alerts = json::array({TextOf(gui->player1GUI.alert), TextOf(gui->player2GUI.alert)});
  }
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
  try {
    network = NameOf(app.internetReachability(), kReachability);
  } catch (const std::exception&) {
    network = "error";
  }
  json units = json::array();
  maxsdk::SimulatedSdk& sdk = lab_->sdk();
  for (const std::string& id : lab_->KnownUnits()) {
    const maxsdk::UnitConfig& u = sdk.unit(id);
    units.push_back({{"id", id}, {"fill", NameOf(u.fill, kFills)}, {"fillProbability", Finite(u.fillProbability)}});
  }
  json touch = nullptr;
  if (const fighting::TouchController* pad = fighting::Framework::Of(rt).touchController()) {
    touch = json::array();
    for (int bit = 0; bit < 8; ++bit)
      if (pad->held() & (1 << bit)) touch.push_back(TouchButtonName(static_cast<fighting::TouchButton>(1 << bit)));
  }
  const engine::Vector2 screen = app.screen_size();
  return {{"clock",
           {{"game", rt.time()},
            {"real", rt.unscaledTime()},
            {"timeScale", Finite(rt.timeScale())},
            {"frame", rt.frameCount()},
            {"speed", speed_},
            {"appPaused", rt.application_paused()}}},
          {"screen", json::array({screen.x, screen.y})},
          {"scene", rt.activeSceneIndex()},
          {"ui", ui_.Take()},
          {"ads", Ads()},
          {"battle", Battle()},
          {"touch", std::move(touch)},
          {"device",
           {{"network", network}, {"memoryTotal", lab_->memoryTotalMb()}, {"memoryAvailable", lab_->memoryAvailableMb()}}},
          {"units", std::move(units)}};
}

std::vector<std::string> PlaySession::TakeLines() {
  std::fflush(out_);
  std::vector<std::string> out;
  out.swap(lines_);
  return out;
}

}  // namespace ringside::app
