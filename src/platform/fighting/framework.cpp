/*
 * Holds the state of the game and drives it: the configuration with the saved options, the two
 * chosen fighters and the stage, the current screen and the current battle. A Start method sets
 * the mode and swaps screens through ShowScreen; picks fill players_ and stage_, and StartBattle
 * builds a Battle from them with its input sources. FixedStep runs delayed actions, screens and
 * the fight in that order, while FrameUpdate only draws the fade. Events of a fight pass through
 * the Notify methods to the battle GUI and outside listeners.
 */
#include "platform/fighting/framework.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/engine/preference_store.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/battle_gui.h"
#include "platform/fighting/camera.h"
#include "platform/fighting/framework_host.h"
#include "platform/fighting/fuzzy_ai.h"
#include "platform/fighting/random_ai.h"
#include "platform/fighting/screen.h"
#include "platform/fighting/touch_controller.h"
#include "platform/fighting/touch_input.h"

namespace ringside::fighting {

namespace {
constexpr const char* kMusicEnabled = "MusicEnabled";
constexpr const char* kSoundsEnabled = "SoundsEnabled";
constexpr const char* kMusicVolume = "MusicVolume";
constexpr const char* kSoundsVolume = "SoundsVolume";
constexpr const char* kDifficultyLevel = "DifficultyLevel";
constexpr const char* kDebugMode = "DebugMode";
constexpr const char* kAIEngine = "AIEngine";
constexpr const char* kStoryUnlocks = "UCSM";
constexpr const char* kVersusUnlocks = "UCVM";

// Compares whole items, so looking for "a1" in "a10,b" finds nothing.
bool ListHas(const std::string& list, const std::string& id) {
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');)
    if (item == id) return true;
  return false;
}
}  // namespace

Framework& Framework::Of(engine::Runtime& rt) {
  Framework& fw = rt.Statics<Framework>();
  // The other methods use rt_ without a check, so the framework must be reached through Of before
  // they run.
  fw.rt_ = &rt;
  return fw;
}

Framework::Framework() = default;
Framework::~Framework() = default;

engine::PreferenceStore& Framework::prefs() const { return rt_->prefs(); }

// ---------------------------------------------------------------- configuration and options

void Framework::LoadConfig(GlobalConfig cfg) {
  // The fight ends before its configuration is replaced, and the picks are cleared because they
  // point into the old config.
  EndGame();
  players_ = {nullptr, nullptr};
  stage_ = nullptr;
  config = std::move(cfg);
  ReadOptions();
}

// The values already in the config serve as defaults, so a stored choice wins and a missing one
// changes nothing. Needs config to be set.
void Framework::ReadOptions() {
  GlobalConfig& c = *config;
  const engine::PreferenceStore& p = prefs();
  c.music = p.GetInt(kMusicEnabled, c.music ? 1 : 0) != 0;
  c.soundfx = p.GetInt(kSoundsEnabled, c.soundfx ? 1 : 0) != 0;
  c.debugMode = p.GetInt(kDebugMode, c.debugMode ? 1 : 0) != 0;
  // A stored 1.7 becomes 1. NaN would pass through clamp unchanged, so a value that is not finite
  // gives the default instead.
  auto volume = [&](const char* key, float def) {
    const float v = p.GetFloat(key, def);
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : def;
  };
  c.musicVolume = volume(kMusicVolume, c.musicVolume);
  c.soundsVolume = volume(kSoundsVolume, c.soundsVolume);
  // Stored values from another version of the configuration may not fit this one.
  const std::int32_t level = p.GetInt(kDifficultyLevel, c.selectedDifficulty);
  if (level >= 0 && level < static_cast<std::int32_t>(c.difficultySettings.size())) c.selectedDifficulty = level;
  const std::int32_t engine = p.GetInt(kAIEngine, static_cast<std::int32_t>(c.aiEngine));
  if (engine == 0 || engine == 1) c.aiEngine = static_cast<AIEngine>(engine);
}

// The clamped value goes to the config for clips started later, to the preferences, and to the
// audio list as a change of its own. 1.5 is kept as 1; NaN and infinity are ignored.
void Framework::SetMusicVolume(float volume) {
  if (!config || !std::isfinite(volume)) return;
  config->musicVolume = std::clamp(volume, 0.0f, 1.0f);
  prefs().SetFloat(kMusicVolume, config->musicVolume);
  audio_.Add({rt_->unscaledTime(), AudioKind::MusicVolume, "", config->musicVolume});
}

void Framework::SetSoundsVolume(float volume) {
  if (!config || !std::isfinite(volume)) return;
  config->soundsVolume = std::clamp(volume, 0.0f, 1.0f);
  prefs().SetFloat(kSoundsVolume, config->soundsVolume);
  audio_.Add({rt_->unscaledTime(), AudioKind::SoundsVolume, "", config->soundsVolume});
}

void Framework::SetMusic(bool on) {
  if (!config) return;
  config->music = on;
  prefs().SetInt(kMusicEnabled, on ? 1 : 0);
  // PlayMusic checks the flag only when a clip starts, so music already playing has to be stopped
  // here. Switching on starts nothing by itself.
  if (!on) StopMusic();
}

void Framework::SetSoundFX(bool on) {
  if (!config) return;
  config->soundfx = on;
  prefs().SetInt(kSoundsEnabled, on ? 1 : 0);
}

void Framework::SetDebugMode(bool on) {
  if (!config) return;
  config->debugMode = on;
  prefs().SetInt(kDebugMode, on ? 1 : 0);
}

void Framework::SetAIEngine(AIEngine engine) {
  if (!config || (engine != AIEngine::RandomAI && engine != AIEngine::FuzzyAI)) return;
  config->aiEngine = engine;
  prefs().SetInt(kAIEngine, static_cast<std::int32_t>(engine));
}

void Framework::SetAIDifficulty(std::int32_t index) {
  if (!config) return;
  // A bad index leaves both the config and the stored preference as they were; with four entries,
  // 0 to 3 are accepted.
  if (index < 0 || index >= static_cast<std::int32_t>(config->difficultySettings.size())) {
    rt_->log().Warning("AI difficulty " + std::to_string(index) + " is not in the difficulty table");
    return;
  }
  config->selectedDifficulty = index;
  prefs().SetInt(kDifficultyLevel, index);
}

// Null without a config or with an empty table; StartBattle then uses a default PlayStyle. The
// index is not checked here, so selectedDifficulty must lie within the table.
const DifficultySettings* Framework::GetAIDifficulty() const {
  if (!config || config->difficultySettings.empty()) return nullptr;
  return &config->difficultySettings[static_cast<std::size_t>(config->selectedDifficulty)];
}

// Appends the id to the stored list: "a" becomes "a,b". An id already there is not added twice.
// Ids must be free of commas, or ListHas would see two items.
void Framework::Unlock(const char* key, const CharacterInfo& c) {
  std::string list = prefs().GetString(key, "");
  if (ListHas(list, c.id)) return;
  prefs().SetString(key, list.empty() ? c.id : list + "," + c.id);
}

void Framework::UnlockCharacterInStoryMode(const CharacterInfo& c) { Unlock(kStoryUnlocks, c); }
void Framework::UnlockCharacterInVersusMode(const CharacterInfo& c) { Unlock(kVersusUnlocks, c); }

// Keeps the roster's order and leaves out characters that are locked and not in the list stored
// under `key`. With `locked` null nothing is filtered and `key` is not read. Roster entries must
// be valid indices into config->characters, and the returned pointers lead into config, so do not
// keep them across LoadConfig.
std::vector<const CharacterInfo*> Framework::Selectable(const std::vector<std::int32_t>& roster,
                                                        bool CharacterInfo::*locked, const char* key) const {
  std::vector<const CharacterInfo*> out;
  const std::string unlocked = locked ? prefs().GetString(key, "") : std::string();
  for (std::int32_t i : roster) {
    const CharacterInfo& c = config->characters[static_cast<std::size_t>(i)];
    if (!locked || !(c.*locked) || ListHas(unlocked, c.id)) out.push_back(&c);
  }
  return out;
}

std::vector<const CharacterInfo*> Framework::GetStoryModeSelectableCharacters() const {
  if (!config) return {};
  return Selectable(config->storyModeCharacters, &CharacterInfo::lockedInStoryMode, kStoryUnlocks);
}

std::vector<const CharacterInfo*> Framework::GetVersusModeSelectableCharacters() const {
  if (!config) return {};
  return Selectable(config->versusModeCharacters, &CharacterInfo::lockedInVersusMode, kVersusUnlocks);
}

// The training room has no locks.
std::vector<const CharacterInfo*> Framework::GetTrainingRoomSelectableCharacters() const {
  if (!config) return {};
  return Selectable(config->trainingModeCharacters, nullptr, nullptr);
}

std::vector<const CharacterInfo*> Framework::GetSelectableCharacters() const {
  switch (gameMode()) {
    case GameMode::StoryMode: return GetStoryModeSelectableCharacters();
    case GameMode::TrainingRoom: return GetTrainingRoomSelectableCharacters();
    default: return GetVersusModeSelectableCharacters();
  }
}

// `index` counts within `selectable`, not within the config's characters, so pass the list the
// cursor moved over. False means nothing was played or set.
bool Framework::PickCharacter(const std::vector<const CharacterInfo*>& selectable, int index, int player) {
  if (index < 0 || index >= static_cast<int>(selectable.size())) return false;
  const CharacterInfo* c = selectable[static_cast<std::size_t>(index)];
  PlaySound(c->selectionSound);
  SetPlayer(player, c);
  return true;
}

// ---------------------------------------------------------------- sounds

void Framework::PlayMusic(const AudioClip& clip) {
  // Without a config the clip is still requested, at full volume.
  if (!clip || (config && !config->music)) return;
  audio_.Add({rt_->unscaledTime(), AudioKind::Music, clip.name, config ? config->musicVolume : 1.0f});
}

void Framework::PlaySound(const AudioClip& clip) {
  if (!clip || (config && !config->soundfx)) return;
  audio_.Add({rt_->unscaledTime(), AudioKind::Sound, clip.name, config ? config->soundsVolume : 1.0f});
}

void Framework::StopSounds() { audio_.Add({rt_->unscaledTime(), AudioKind::StopSounds, "", 0}); }
void Framework::StopMusic() { audio_.Add({rt_->unscaledTime(), AudioKind::StopMusic, "", 0}); }

void Framework::PlayVictoryMusic() {
  if (config) PlayMusic(config->victoryMusic);
}

void Framework::DelayLocalAction(std::function<void()> action, float seconds, const engine::Object* owner) {
  Delay(std::move(action), seconds, owner);
}

void Framework::DelaySynchronizedAction(std::function<void()> action, float seconds, const engine::Object* owner) {
  Delay(std::move(action), seconds, owner);
}

// Keeps the queue sorted by due step, then by order of asking, so FixedStep can take due actions
// off the front and those of one step run first come, first served.
void Framework::Delay(std::function<void()> action, float seconds, const engine::Object* owner) {
  if (!action) return;
  const double step = rt_->fixedDeltaTime();
  // Whole fixed steps; a hair of slack so 0.1 s at 0.02 s a step is 5 steps, not 6.
  const std::int64_t steps =
      seconds > 0 && std::isfinite(seconds) ? static_cast<std::int64_t>(std::ceil(seconds / step - 1e-6)) : 0;
  // Zero, negative and non-finite delays are due at the current count. FixedStep raises the count
  // before it looks, so they run in the next step and not inside this call. Five steps asked for
  // at count 100 are due at 105.
  Delayed d{fixed_steps_ + std::max<std::int64_t>(steps, 0), next_order_++, std::move(action),
            owner ? owner->handle() : nullptr};
  auto at = std::upper_bound(delayed_.begin(), delayed_.end(), d, [](const Delayed& a, const Delayed& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  delayed_.insert(at, std::move(d));
}

// ---------------------------------------------------------------- screens

bool Framework::HasScreen(ScreenKind kind) const {
  const FrameworkHost* h = host();
  return h && static_cast<bool>(h->screens[static_cast<std::size_t>(kind)]);
}

Screen* Framework::currentScreen() const { return current_.Get(); }

// Asked for every fixed step and by every look at the screen: the cast is done once per showing.
BattleGUI* Framework::battleGUI() const { return current_.Get() ? current_gui_ : nullptr; }

void Framework::HideScreens() {
  Screen* old = current_.Get();
  // Reset first, so during OnHide there is no current screen, and a nested call from there finds
  // nothing to hide.
  current_.Reset();
  if (!old) return;
  old->OnHide();
  old->gameObject()->SetActive(false);
  rt_->Destroy(old->gameObject());
}

// Without a template for `kind` this warns, returns null and leaves the old screen up. If the
// template yields nothing, the old one is already gone and listeners hear of a change to null.
Screen* Framework::ShowScreen(ScreenKind kind, float fadeTime) {
  FrameworkHost* h = host();
  const ScreenTemplate* make = h ? &h->screens[static_cast<std::size_t>(kind)] : nullptr;
  if (!make || !*make) {
    rt_->log().Warning(std::string("The framework has no ") + ScreenKindName(kind) + " screen");
    return nullptr;
  }
  engine::Canvas* c = canvas();
  Screen* old = current_.Get();
  HideScreens();
  Screen* s = (*make)(c ? c->gameObject() : nullptr);
  if (!s) {
    OnScreenChanged.Raise(old, nullptr);
    return nullptr;
  }
  s->kind_ = kind;
  // Current before OnShow runs, so a screen that moves on from within OnShow is replaced in the
  // ordinary way and the check below notices it.
  current_ = s;
  current_gui_ = dynamic_cast<BattleGUI*>(s);
  s->gameObject()->SetActive(true);
  s->OnShow();
  if (current_.Get() != s) return current_.Get();  // showing it moved on already
  OnScreenChanged.Raise(old, s);
  // A negative time means the configured one. Zero, NaN and infinity end up as length 0, which is
  // no fade.
  if (fadeTime < 0) fadeTime = config ? config->fades.screenFadeTime : 0;
  fade_start_ = rt_->unscaledTime();
  fade_length_ = fadeTime > 0 && std::isfinite(fadeTime) ? fadeTime : 0;
  if (FrameworkHost* h = host()) h->FadeStarted();
  return current_.Get();
}

void Framework::StartNetworkGameScreen(float fadeTime) {
  game_mode_ = GameMode::NetworkGame;
  ShowScreen(ScreenKind::Network, fadeTime);
}

// Falls in a straight line from 1 to 0: 0.125 s into a 0.5 s fade it is 0.75. It runs on unscaled
// time, so the game's time scale does not stretch it.
float Framework::fadeAlpha() const {
  if (fade_length_ <= 0) return 0;
  const double t = (rt_->unscaledTime() - fade_start_) / fade_length_;
  return static_cast<float>(std::clamp(1.0 - t, 0.0, 1.0));
}

engine::Canvas* Framework::canvas() const {
  const FrameworkHost* h = host();
  return h ? h->canvas.Get() : nullptr;
}

Camera* Framework::mainCamera() const {
  const FrameworkHost* h = host();
  return h ? h->mainCamera.Get() : nullptr;
}

void Framework::SetCanvasRenderMode(engine::RenderMode mode) {
  engine::Canvas* c = canvas();
  if (!c) return;
  c->renderMode = mode;
  Camera* cam = mainCamera();
  // The camera is given by its object's name, and only in ScreenSpaceCamera mode; otherwise the
  // field is cleared.
  c->worldCamera = mode == engine::RenderMode::ScreenSpaceCamera && cam ? cam->gameObject()->name() : "";
}


// ---------------------------------------------------------------- matches

bool Framework::IsCpuControl(int player) const { return (player == 1 || player == 2) && cpu_[player - 1]; }

void Framework::SetCpuControl(int player, bool cpu) {
  if (player == 1 || player == 2) cpu_[static_cast<std::size_t>(player - 1)] = cpu;
}

// Sets who is played by the computer and clears both picks before the selection screen appears.
// Sources given to SetInputSource stay in force.
void Framework::StartMode(GameMode mode, bool p1cpu, bool p2cpu, float fadeTime) {
  game_mode_ = mode;
  cpu_ = {p1cpu, p2cpu};
  players_ = {nullptr, nullptr};
  if (mode == GameMode::StoryMode) story_index_ = 0;  // the story starts from its first opponent
  StartCharacterSelectionScreen(fadeTime);
}

void Framework::StartPlayerVersusCpu(float fadeTime) { StartMode(GameMode::VersusMode, false, true, fadeTime); }
void Framework::StartPlayerVersusPlayer(float fadeTime) { StartMode(GameMode::VersusMode, false, false, fadeTime); }
void Framework::StartCpuVersusCpu(float fadeTime) { StartMode(GameMode::VersusMode, true, true, fadeTime); }
void Framework::StartTrainingMode(float fadeTime) { StartMode(GameMode::TrainingRoom, false, true, fadeTime); }
void Framework::StartStoryMode(float fadeTime) { StartMode(GameMode::StoryMode, false, true, fadeTime); }

void Framework::Quit() { rt_->app().Quit(); }

void Framework::SetPlayer(int player, const CharacterInfo* character) {
  if (player == 1 || player == 2) players_[static_cast<std::size_t>(player - 1)] = character;
}

const CharacterInfo* Framework::GetPlayer(int player) const {
  return player == 1 || player == 2 ? players_[static_cast<std::size_t>(player - 1)] : nullptr;
}

void Framework::StartLoadingBattleScreen(float fadeTime) {
  EndGame();
  if (game_mode_ == GameMode::StoryMode && config && !config->storyModeCharacters.empty()) {
    // Story mode brings its own opponents and stages, in order.
    const auto opponents = GetStoryModeSelectableCharacters();
    // Fills only what is unset; NotifyGameEnds clears both between story fights. The remainder
    // lets a short list start over: with 3 stages, story index 4 takes the one at index 1.
    if (!players_[1] && !opponents.empty()) players_[1] = opponents[story_index_ % opponents.size()];
    if (!stage_ && !config->stages.empty()) stage_ = &config->stages[story_index_ % config->stages.size()];
  }
  // The loading screen is optional; without one the battle starts straight away.
  if (HasScreen(ScreenKind::LoadingBattle)) {
    ShowScreen(ScreenKind::LoadingBattle, fadeTime);
  } else {
    StartBattle(fadeTime);
  }
}

// Outranks the computer and touch controls from the next StartBattle on, and for later battles
// too, until replaced. Null takes it away.
void Framework::SetInputSource(int player, std::shared_ptr<InputSource> source) {
  if (player == 1 || player == 2) input_override_[static_cast<std::size_t>(player - 1)] = std::move(source);
}

std::shared_ptr<InputSource> Framework::inputSourceOverride(int player) const {
  return player == 1 || player == 2 ? input_override_[static_cast<std::size_t>(player - 1)] : nullptr;
}

namespace {
// Passes a source's input on and writes it down. By index, as the list grows under it.
class RecordingInput : public InputSource {
 public:
  RecordingInput(std::shared_ptr<InputSource> inner, std::vector<BattleRecord>* records, std::size_t record,
                 std::size_t player)
      : inner_(std::move(inner)), records_(records), record_(record), player_(player) {}
  InputFrame Read(Battle& battle, const Fighter& self) override {
    // The generator is copied before the read and then stepped until it equals the battle's again;
    // the steps are the numbers the source drew. Two draws record a 2, and counting ends at 255.
    std::mt19937_64 before = battle.random();
    const InputFrame in = inner_->Read(battle, self);
    std::uint8_t drawn = 0;
    while (before != battle.random() && drawn < 255) {
      before();
      ++drawn;
    }
    if (record_ < records_->size()) {
      (*records_)[record_].inputs[player_].push_back(in);
      (*records_)[record_].draws[player_].push_back(drawn);
    }
    return in;
  }

 private:
  std::shared_ptr<InputSource> inner_;
  std::vector<BattleRecord>* records_;
  std::size_t record_, player_;
};

// Gives back recorded frames one per Read, then empty input once they run out. The vectors are
// held by reference, so the BattleRecord must outlive the battle that replays it.
class ReplayedInput : public InputSource {
 public:
  ReplayedInput(const std::vector<InputFrame>& frames, const std::vector<std::uint8_t>& draws)
      : frames_(frames), draws_(draws) {}
  InputFrame Read(Battle& battle, const Fighter&) override {
    if (next_ >= frames_.size()) return {};
    // Skips as many numbers as the recorded source drew, so the generator is where it was in the
    // recorded fight.
    if (next_ < draws_.size()) battle.random().discard(draws_[next_]);
    return frames_[next_++];
  }

 private:
  const std::vector<InputFrame>& frames_;
  const std::vector<std::uint8_t>& draws_;
  std::size_t next_ = 0;
};
}  // namespace

// Builds the fight from the recorded seed, fighters and stage without starting it. Player 1 is fed
// its recorded inputs; player 2 is too, unless cpu2 makes a computer player that decides anew.
// Needs fw.config to be set.
std::unique_ptr<Battle> BattleRecord::Replay(Framework& fw) const {
  std::array<std::shared_ptr<InputSource>, 2> sources{
      std::make_shared<ReplayedInput>(inputs[0], draws[0]),
      cpu2 ? cpu2() : std::make_shared<ReplayedInput>(inputs[1], draws[1])};
  return std::make_unique<Battle>(fw, *fw.config, p1, p2, stage, training, seed, std::move(sources));
}

void Framework::StartReplay(const BattleRecord& record) {
  EndGame();
  battle_ = record.Replay(*this);
  battle_->Begin();
}

void Framework::StartBattle(float fadeTime) {
  // Checked before EndGame, so a refused start leaves a running battle alone.
  if (!config || !players_[0] || !players_[1] || !stage_) {
    rt_->log().Error("The battle cannot start without both fighters and a stage");
    return;
  }
  EndGame();
  if (fadeTime < 0) fadeTime = config->fades.gameFadeTime;
  // The GUI goes up before the battle is made, so it is the current screen when Begin runs.
  // Without a GUI template the old screen still has to go, and listeners are told that none
  // follows.
  if (HasScreen(ScreenKind::BattleGUI)) {
    ShowScreen(ScreenKind::BattleGUI, fadeTime);
  } else if (Screen* old = current_.Get()) {
    HideScreens();
    OnScreenChanged.Raise(old, nullptr);
  }
  std::array<std::shared_ptr<InputSource>, 2> inputs;
  const double step = rt_->fixedDeltaTime();
  for (int i = 0; i < 2; ++i) {
    // An override comes first, then the computer, then touch for player 1. A player with none of
    // these keeps a null source, which is passed on as it is and not recorded.
    if (input_override_[i]) {
      inputs[i] = input_override_[i];
    } else if (cpu_[i]) {
      const DifficultySettings* d = GetAIDifficulty();
      const PlayStyle style = d ? PlayStyle::From(*d, step) : PlayStyle{};
      if (config->aiEngine == AIEngine::FuzzyAI) {
        inputs[i] = std::make_shared<FuzzyAI>(style);
      } else {
        inputs[i] = std::make_shared<RandomAI>(style);
      }
    } else if (i == 0 && config->inputs.touchControls) {
      inputs[i] = std::make_shared<TouchInput>(*this);
    }
  }
  const std::uint64_t seed = rt_->app().random()();
  if (records_) {
    BattleRecord& r = records_->emplace_back(BattleRecord{*players_[0], *players_[1], *stage_,
                                                          game_mode_ == GameMode::TrainingRoom, seed, nullptr, {}, {}});
    // The style is captured by value, so a later change of difficulty or AI engine does not alter
    // the replay.
    if (!input_override_[1] && cpu_[1]) {
      const DifficultySettings* d = GetAIDifficulty();
      const PlayStyle style = d ? PlayStyle::From(*d, step) : PlayStyle{};
      const bool fuzzy = config->aiEngine == AIEngine::FuzzyAI;
      r.cpu2 = [style, fuzzy]() -> std::shared_ptr<InputSource> {
        if (fuzzy) return std::make_shared<FuzzyAI>(style);
        return std::make_shared<RandomAI>(style);
      };
    }
    // Wrapped after the new record was added, so size() - 1 is its index.
    for (std::size_t i = 0; i < 2; ++i)
      if (inputs[i]) inputs[i] = std::make_shared<RecordingInput>(std::move(inputs[i]), records_, records_->size() - 1, i);
  }
  battle_ = std::make_unique<Battle>(*this, *config, *players_[0], *players_[1], *stage_,
                                     game_mode_ == GameMode::TrainingRoom, seed, std::move(inputs));
  PlayMusic(stage_->music);
  battle_->Begin();
}

void Framework::StartNewRound() {
  if (battle_) battle_->RequestNewRound();
}

void Framework::EndGame() {
  paused_ = false;
  if (!battle_) return;
  battle_->Stop();
  // Stopped but not destroyed: this may run inside the battle's own step, for instance from an
  // event handler. FixedStep frees retired battles at the start of the next step.
  retired_.push_back(std::move(battle_));
}

void Framework::PauseGame(bool pause) {
  // No event without a battle or a change. A pause holds back only the fight and its camera;
  // delayed actions and screens go on, so a pause menu keeps working.
  if (!battle_ || pause == paused_) return;
  paused_ = pause;
  if (BattleGUI* gui = battleGUI()) gui->OnGamePaused(pause);
  OnGamePaused.Raise(pause);
}

// ---------------------------------------------------------------- touch controls

engine::GameObject* Framework::touchControlObject() const {
  const FrameworkHost* h = host();
  return h ? h->touchControls.Get() : nullptr;
}

// The one found last while it is still the first of its object's live components of its type:
// components are only ever added after it, and a destroyed one leaves the handle empty.
TouchController* Framework::touchController() const {
  engine::GameObject* o = touchControlObject();
  if (!o) return nullptr;
  if (TouchController* c = touch_.Get(); c && c->gameObject() == o && !c->destroying()) return c;
  TouchController* c = o->GetComponent<TouchController>();
  touch_ = c;
  return c;
}

// ---------------------------------------------------------------- notifications

void Framework::Announce(const std::string& message, Fighter* fighter) {
  // The GUI hears first, here and in the Notify methods that call it, so outside handlers run
  // after it. With another screen showing, the event is raised all the same.
  if (BattleGUI* gui = battleGUI()) gui->OnNewAlert(message, fighter);
  OnNewAlert.Raise(message, fighter);
}

void Framework::NotifyGameBegin(Fighter* f1, Fighter* f2) {
  if (BattleGUI* gui = battleGUI()) gui->OnGameBegin(f1, f2, stage_);
  OnGameBegin.Raise(f1, f2, stage_);
}

void Framework::NotifyGameEnds(Fighter* winner, Fighter* loser) {
  if (BattleGUI* gui = battleGUI()) gui->OnGameEnd(winner, loser);
  OnGameEnds.Raise(winner, loser);
  if (!battle_ || battle_->phase() != Battle::Phase::Over) return;  // a handler moved on
  // With 3 selectable characters the story index goes 0, 1, 2; a win at 2 falls through to the
  // after-battle screen, as does a defeat. Clearing player 2 and the stage makes
  // StartLoadingBattleScreen draw the next ones.
  if (game_mode_ == GameMode::StoryMode && winner && winner->playerNum == 1 &&
      story_index_ + 1 < GetStoryModeSelectableCharacters().size()) {
    ++story_index_;
    players_[1] = nullptr;
    stage_ = nullptr;
    StartLoadingBattleScreen();
    return;
  }
  if (HasScreen(ScreenKind::AfterBattle)) StartAfterBattleScreen();
}

void Framework::NotifyRoundBegins(int round) {
  if (BattleGUI* gui = battleGUI()) gui->OnRoundBegin(round);
  OnRoundBegins.Raise(round);
}

void Framework::NotifyRoundEnds(Fighter* winner, Fighter* loser) {
  if (BattleGUI* gui = battleGUI()) gui->OnRoundEnd(winner, loser);
  OnRoundEnds.Raise(winner, loser);
}

void Framework::NotifyLifePoints(float value, Fighter* fighter) {
  if (BattleGUI* gui = battleGUI()) gui->OnLifePointsChange(value, fighter);
  OnLifePointsChange.Raise(value, fighter);
}

void Framework::NotifyHit(const HitInfo& hit) { OnHit.Raise(hit); }

// ---------------------------------------------------------------- driving

void Framework::Attach(FrameworkHost* host) { host_ = host; }

void Framework::Detach(FrameworkHost* host) {
  // If a new host attaches before the old one detaches, the late call must not tear down its
  // successor's state.
  if (host_.Get() != host) return;
  host_.Reset();
  // The scene goes with everything on it: the fight, the screens, what they asked for.
  EndGame();
  current_.Reset();
  delayed_.clear();
  menu_input_.clear();
  fade_length_ = 0;
}

FrameworkHost* Framework::host() const { return host_.Get(); }

void Framework::FixedStep() {
  if (!retired_.empty()) retired_.clear();
  ++fixed_steps_;
  // 1: delayed actions due now; ones they ask for wait for the next step at the earliest.
  if (!delayed_.empty() && delayed_.front().due <= fixed_steps_) {
    // Due actions are moved out before they run, because one may add to delayed_ or clear it,
    // which would break a loop over it.
    auto end = std::find_if(delayed_.begin(), delayed_.end(), [&](const Delayed& d) { return d.due > fixed_steps_; });
    std::vector<Delayed> due(std::make_move_iterator(delayed_.begin()), std::make_move_iterator(end));
    delayed_.erase(delayed_.begin(), end);
    for (Delayed& d : due) {
      // An action without an owner runs regardless.
      if (d.owner && (!*d.owner || (*d.owner)->destroy_requested())) continue;  // its owner is going
      try {
        d.action();
      } catch (const std::exception& e) {
        rt_->log().Error(std::string("Exception in a delayed action: ") + e.what());
      }
    }
  }
  // 2: screens, the top one first so it gets the menu input
  if (BattleGUI* gui = battleGUI())
    if (Screen* pause = gui->pauseScreenInstance()) pause->DoFixedUpdate();
  if (Screen* s = current_.Get()) s->DoFixedUpdate();
  // Menu input lasts one step: what the screens did not take is dropped and cannot reach a later
  // one.
  if (!menu_input_.empty()) menu_input_.clear();
  // 3: the fight
  if (battle_ && !paused_) {
    battle_->Step();
    // battle_ is tested again because the step may have ended the fight. With a minimum of 40
    // degrees, a maximum of 70 and 5 per metre, fighters 4 metres apart give 60, and from 6 metres
    // on it stays 70. A maximum of 0 or less leaves the camera alone.
    if (Camera* cam = mainCamera(); cam && battle_ && config->camera.maxFieldOfView > 0) {
      const float distance = std::fabs(battle_->fighter(2).position - battle_->fighter(1).position);
      cam->fieldOfView = std::clamp(config->camera.minFieldOfView + distance * config->camera.fieldOfViewPerMetre,
                                    config->camera.minFieldOfView, config->camera.maxFieldOfView);
    }
  }
}

// Changes only the alpha of the fade image and keeps its colour. True while the fade is under way;
// once it is over, the alpha written is 0.
bool Framework::FrameUpdate() {
  const FrameworkHost* h = host();
  if (engine::Image* i = h ? h->fadeImage.Get() : nullptr) {
    engine::Color c = i->color();
    c.a = fadeAlpha();
    i->set_color(c);
  }
  return fade_length_ > 0 && rt_->unscaledTime() - fade_start_ < fade_length_;
}

}  // namespace ringside::fighting
