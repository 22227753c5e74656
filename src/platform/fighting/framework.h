#pragma once
// The fighting framework: screen system, matches and rounds, fighters and their AI, events,
// sounds and its own options. One per runtime, reached with Framework::Of(rt); the game scene
// holds its object (FrameworkHost: canvas, camera, touch controls, screen templates), which
// drives it on fixed updates.
//
//   auto& fw = fighting::Framework::Of(rt);
//   fw.OnRoundBegins.Subscribe(this, &managergame::SetupGame);
//   fw.SetPlayer(1, fw.GetVersusModeSelectableCharacters()[3]);
//   fw.StartLoadingBattleScreen();
//
// What the game asks of the framework, and where it lives:
//
// | the game's words                              | what the game expects                                  | here |
// |-----------------------------------------------|--------------------------------------------------------|------------------------------------------------|
// | SCREEN SYSTEM                                 |                                                        | | | a
// screen of the screen system                 | shown and hidden by the framework; show, hide and      | Screen
// (screen.h): OnShow, OnHide,             | |                                               | fixed-update
// notifications; derived runs base first    | DoFixedUpdate, all virtual                     | | show a screen (with a
// fade / its default fade)| replaces the current screen: created from the scene's  | ShowScreen(kind, fade),
// Start*Screen(fade);    | |                                               | template on show, destroyed on hide |
// templates: FrameworkHost::screens              | | main menu "created each time the framework    | a fresh object per
// entry                               | StartMainMenuScreen; the host shows it (or the | | enters" it | | intro screen)
// when the scene starts            | | screen changed (old screen, new screen)       | event after every switch; either
// may be null           | OnScreenChanged                                | | highlight the first selectable option |
// the first interactable control of the screen           | Screen::HighlightOption(FindFirstSelectable())  | | default
// menu navigation (select, move-cursor, | menu input moves the highlight, presses it, cancels    |
// Screen::DefaultNavigationSystem; input:        | | cancel sounds, optional cancel action)        | | PressMenuButton
// | | the framework's UI canvas, its render mode    | overlay, or screen-space camera with the main camera   |
// canvas(), SetCanvasRenderMode                  | | the main camera's field of view               | set to 60 on
// restart; the battle camera moves it       | mainCamera()->fieldOfView (camera.h)           | | canvas-preview flag of
// a screen               | the after-battle screen is created with it set         | Screen::canvasPreview | | "the
// framework has no versus-mode screen"     | no template authored for it                            |
// HasScreen(ScreenKind::VersusMode)              | | base classes the game's screens derive from   | main menu, versus
// mode, game-mode selection, character | MainMenuScreen, VersusModeScreen,              | | | selection, stage
// selection, loading battle, battle     | GameModeSelectionScreen, CharacterSelection-   | | | display, pause, after
// battle, options, intro, credits, | Screen, StageSelectionScreen, LoadingBattle-   | | | network, host game, join
// game, connection lost         | Screen, BattleGUI, PauseScreen, VersusMode-    | | | | AfterBattleScreen,
// OptionsScreen, IntroScreen, | |                                               | | CreditsScreen, NetworkScreen,
// HostGameScreen,  | |                                               | | JoinGameScreen, ConnectionLostScreen | |
// isLevelComplete, isRoundComplete              | class-wide flags shared by the screens                 |
// Framework::isLevelComplete / isRoundComplete   | | MATCHES                                       | | | | start player
// vs CPU / player vs player /      | set the mode and the controls, go to character         | StartPlayerVersusCpu,
// StartPlayerVersusPlayer, | | CPU vs CPU / training / story mode            | selection | StartCpuVersusCpu,
// StartTrainingMode,          | |                                               | | StartStoryMode (fade each) | |
// network play                                  | the network screen; nothing connects                   |
// StartNetworkGameScreen, Host/Join screens      | | the current game mode (versus, story,         | read by the
// screens                                    | gameMode(); GameMode                           | | training room,
// network game)                  |                                                        | | | start the
// loading-battle screen (same battle  | the versus splash, then the battle                     |
// StartLoadingBattleScreen                       | | again)                                        | | | | start the
// battle with a fade time             | battle display up, game begins, round 1                | StartBattle(fade) | |
// start the next round                          | requested now, begins on the next fixed update         |
// StartNewRound                                  | | end the game                                  | the fight stops;
// screens stay until replaced           | EndGame                                        | | pause / continue the
// paused game              | freezes the fight whatever the time scale; the battle  | PauseGame(bool), ContinueGame,
// isPaused        | |                                               | display's pause screen when configured | | | quit
// | the application quits                                  | Quit                                           | |
// CHARACTERS AND STAGES                         |                                                        | | |
// selectable characters: story mode, training   | lists of characters from the configuration             |
// GetStoryModeSelectableCharacters,              | | room, versus mode                             | |
// GetTrainingRoomSelectableCharacters,           | |                                               | |
// GetVersusModeSelectableCharacters              | | a character: large profile picture, name,     | | CharacterInfo
// (global_config.h):               | | selection sound                               | | profilePictureBig,
// characterName,              | |                                               | | selectionSound | | set the fighter
// of player 1 or 2; the chosen  |                                                        | SetPlayer(player,
// character), GetPlayer        | | character of each                             | | | | the stages of the
// configuration; the selected | screenshot picture, music                              | config->stages, SetStage,
// selectedStage;       | | stage                                         | | StageOptions | | AI difficulty table; set
// the AI difficulty to | entry applied to the CPU, stored under                 | config->difficultySettings,
// SetAIDifficulty,   | | entry k                                       | "DifficultyLevel" | GetAIDifficulty | |
// damage: hits that may not knock out           | cut to the fighter's remaining life - 1, then the      | Battle
// (battle.h), then damageHook             | |                                               | game's rule | | | the
// configured total number of rounds         |                                                        |
// config->rounds.totalRounds                     | | a fighter: won rounds, life, life bar         | | Fighter
// (fighter.h); BattleGUI::PlayerGUI      | | EVENTS (Event<> rules, engine/event.h)        | | | | round begins (round)
// |                                                        | OnRoundBegins(int)                             | | round
// ends (winner, loser)                    |                                                        |
// OnRoundEnds(Fighter*, Fighter*)                | | life points changed (new value, fighter)      | |
// OnLifePointsChange(float, Fighter*)            | | game begins (fighter 1, fighter 2, stage)     | |
// OnGameBegin(Fighter*, Fighter*, const Stage-   | |                                               | | Options*) | |
// game ends (winner, loser)                     |                                                        |
// OnGameEnds(Fighter*, Fighter*)                 | | game paused (flag)                            | |
// OnGamePaused(bool)                             | | announcement (message, fighter)               | fighter null: a
// main message; announce own messages    | OnNewAlert(const std::string&, Fighter*),      | | | | Announce(message,
// fighter)                     | | battle display handlers                       | called by the framework, before the
// event's subscribers| BattleGUI::OnGameBegin ... OnNewAlert          | | SOUNDS AND MUSIC | | | | play music / play a
// sound / stop all sounds   | written to the audio log                               | PlayMusic, PlaySound,
// StopSounds; audio()      | | the configured victory music                  | | PlayVictoryMusic | | delayed local
// action, synchronized delayed    | run after the delay, counted in the framework's fixed  | DelayLocalAction,
// DelaySynchronizedAction      | | action                                        | updates | | | sound-effects switch
// (kept by the ad layer)   |                                                        | config->soundfx (and
// config->music)            | | TOUCH CONTROLS                                | | | | the touch-control object, its
// touch controller| enable / disable; deactivate the object; player 1's    | touchControlObject(), touchController(); |
// |                                               | input goes through it                                  |
// TouchController (touch_controller.h)           | | OPTIONS (own preference keys)                 | | | | music and
// sound-effect volumes                | "MusicVolume", "SoundsVolume" (floats)                 | SetMusicVolume,
// SetSoundsVolume                | | music and sounds switches                     | "MusicEnabled", "SoundsEnabled" |
// SetMusic, SetSoundFX                           | | difficulty                                    | "DifficultyLevel"
// | SetAIDifficulty                                | | AI engine: random (0) / fuzzy (1)             | "AIEngine" |
// SetAIEngine; AIEngine                          | | debug mode                                    | "DebugMode" |
// SetDebugMode                                   | | unlocked characters of story / versus mode    | "UCSM", "UCVM"
// (strings)                               | UnlockCharacterInStoryMode / ...VersusMode     | | input configuration
// (controls screen offered) |                                                        |
// config->inputs.allowChangeControls             | | network options: port; the device's address   | |
// config->network.port, deviceAddress()          |
//
// Frame order inside the framework (each fixed update of the engine, FrameworkHost::FixedUpdate):
//   1. delayed actions that fell due, in (due, order of request);
//   2. the screens' DoFixedUpdate: the battle display's pause screen (on top, so its navigation
//      gets the menu input first), then the current screen; then unread menu input is dropped;
//   3. one frame of the battle, unless the framework is paused (battle.h has its own order).
// Screen fades run on real time, in the host's Update, which sleeps from a fade's last alpha to
// the next screen's fade.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/canvas.h"
#include "platform/engine/event.h"
#include "platform/engine/runtime.h"
#include "platform/fighting/audio_log.h"
#include "platform/fighting/global_config.h"
#include "platform/fighting/input_source.h"
#include "platform/fighting/screen_kind.h"

namespace ringside::fighting {

class Battle;
class Framework;
class BattleGUI;
class Camera;
class Fighter;
// A battle as it was set up and what its players pressed, frame by frame: enough to fight it
// again with no screen, ad or store around it (Replay).
struct BattleRecord {
  CharacterInfo p1, p2;
  StageOptions stage;
  bool training = false;
  std::uint64_t seed = 0;
  // Player 2's AI as the battle got it, made afresh; null when player 2 was not the AI, and its
  // recorded input is replayed instead.
  std::function<std::shared_ptr<InputSource>()> cpu2;
  std::array<std::vector<InputFrame>, 2> inputs;
  // Per frame of `inputs`, the numbers the source drew from the battle's generator: a replayed
  // input draws as many, so the AI on the other side sees the same numbers. Recording compares
  // the generator before and after each read, which is dear: record in a run apart.
  std::array<std::vector<std::uint8_t>, 2> draws;

  // A battle of `fw` (which must hold a configuration) set up as this one, player 1 pressing
  // what was recorded (nothing once the record runs out).
  std::unique_ptr<Battle> Replay(Framework& fw) const;
};

class FrameworkHost;
class InputSource;
class Screen;
class TouchController;
struct HitInfo;

enum class GameMode : std::int32_t { VersusMode = 0, StoryMode = 1, TrainingRoom = 2, NetworkGame = 3 };
enum class MenuButton : std::int32_t { Up, Down, Left, Right, Confirm, Cancel };

class Framework {
 public:
  static constexpr float kDefaultFade = -1;  // "the screen's default fade" (config->fades)

  static Framework& Of(engine::Runtime& rt);
  Framework();
  ~Framework();
  Framework(const Framework&) = delete;
  Framework& operator=(const Framework&) = delete;

  engine::Runtime& runtime() const { return *rt_; }

  // ---- shared state
  std::optional<GlobalConfig> config;  // empty until LoadConfig
  bool isLevelComplete = false;
  bool isRoundComplete = false;
  // The game's rule on damage, after the framework's own: gets the fighter hit and the damage
  // so far, returns the damage taken. Empty: the damage stands.
  std::function<float(const Fighter& target, float damage)> damageHook;

  // ---- events: everyone subscribes, only the framework raises them
  engine::Signal<Framework, Screen*, Screen*> OnScreenChanged;
  engine::Signal<Framework, Fighter*, Fighter*, const StageOptions*> OnGameBegin;
  engine::Signal<Framework, Fighter*, Fighter*> OnGameEnds;
  engine::Signal<Framework, int> OnRoundBegins;
  engine::Signal<Framework, Fighter*, Fighter*> OnRoundEnds;
  engine::Signal<Framework, float, Fighter*> OnLifePointsChange;
  engine::Signal<Framework, bool> OnGamePaused;
  engine::Signal<Framework, const std::string&, Fighter*> OnNewAlert;
  engine::Signal<Framework, const HitInfo&> OnHit;  // every hit or block, for logs and tests

  // ---- configuration and options
  // Takes the configuration and reads the stored options over its defaults.
  void LoadConfig(GlobalConfig cfg);
  void SetMusicVolume(float volume);  // clamped to 0..1
  void SetSoundsVolume(float volume);
  void SetMusic(bool on);
  void SetSoundFX(bool on);
  void SetDebugMode(bool on);
  void SetAIEngine(AIEngine engine);
  // Entry `index` of the difficulty table for the CPU; an index outside the table is refused
  // (logged) and changes nothing.
  void SetAIDifficulty(std::int32_t index);
  const DifficultySettings* GetAIDifficulty() const;
  void UnlockCharacterInStoryMode(const CharacterInfo& c);
  void UnlockCharacterInVersusMode(const CharacterInfo& c);
  std::vector<const CharacterInfo*> GetStoryModeSelectableCharacters() const;
  std::vector<const CharacterInfo*> GetTrainingRoomSelectableCharacters() const;
  std::vector<const CharacterInfo*> GetVersusModeSelectableCharacters() const;
  // The list of the current game mode: story, training room, else versus.
  std::vector<const CharacterInfo*> GetSelectableCharacters() const;
  // Entry `index` of `selectable` becomes `player`'s fighter with its selection sound; false
  // (nothing done) when the index is outside the list.
  bool PickCharacter(const std::vector<const CharacterInfo*>& selectable, int index, int player);

  // ---- sounds and music (audio.h: the log)
  AudioLog& audio() { return audio_; }
  void PlayMusic(const AudioClip& clip);
  void PlaySound(const AudioClip& clip);
  void StopSounds();
  void StopMusic();
  void PlayVictoryMusic();
  // `action` runs after `seconds`, counted in fixed updates; dropped if `owner` is destroyed
  // (or its destruction requested) first, or when the framework's scene goes. A network game would hold the
  // synchronized one for the peer; network play connects to nothing, so both behave alike here.
  void DelayLocalAction(std::function<void()> action, float seconds, const engine::Object* owner = nullptr);
  void DelaySynchronizedAction(std::function<void()> action, float seconds, const engine::Object* owner = nullptr);

  // ---- screens
  // Hides the current screen (and the battle display's pause screen), creates `kind` from its
  // template under the canvas, shows it, raises OnScreenChanged(old, new), then fades in over
  // `fadeTime` seconds of real time. Without a template the switch does not happen (logged).
  Screen* ShowScreen(ScreenKind kind, float fadeTime = kDefaultFade);
  bool HasScreen(ScreenKind kind) const;
  Screen* currentScreen() const;
  void StartMainMenuScreen(float fadeTime = kDefaultFade) { ShowScreen(ScreenKind::MainMenu, fadeTime); }
  void StartVersusModeScreen(float fadeTime = kDefaultFade) { ShowScreen(ScreenKind::VersusMode, fadeTime); }
  void StartGameModeSelectionScreen(float fadeTime = kDefaultFade) {
    ShowScreen(ScreenKind::GameModeSelection, fadeTime);
  }
  void StartCharacterSelectionScreen(float fadeTime = kDefaultFade) {
    ShowScreen(ScreenKind::CharacterSelection, fadeTime);
  }
  void StartStageSelectionScreen(float fadeTime = kDefaultFade) { ShowScreen(ScreenKind::StageSelection, fadeTime); }
  void StartOptionsScreen(float fadeTime = kDefaultFade) { ShowScreen(ScreenKind::Options, fadeTime); }
  void StartCreditsScreen(float fadeTime = kDefaultFade) { ShowScreen(ScreenKind::Credits, fadeTime); }
  void StartIntroScreen(float fadeTime = kDefaultFade) { ShowScreen(ScreenKind::Intro, fadeTime); }
  void StartNetworkGameScreen(float fadeTime = kDefaultFade);
  void StartHostGameScreen(float fadeTime = kDefaultFade) { ShowScreen(ScreenKind::HostGame, fadeTime); }
  void StartJoinGameScreen(float fadeTime = kDefaultFade) { ShowScreen(ScreenKind::JoinGame, fadeTime); }
  void StartConnectionLostScreen(float fadeTime = kDefaultFade) { ShowScreen(ScreenKind::ConnectionLost, fadeTime); }
  void StartAfterBattleScreen(float fadeTime = kDefaultFade) { ShowScreen(ScreenKind::AfterBattle, fadeTime); }
  // Alpha of the fade overlay: 1 right after a faded switch, 0 once the fade is over.
  float fadeAlpha() const;
  engine::Canvas* canvas() const;
  // Overlay, or screen-space camera drawn by the main camera.
  void SetCanvasRenderMode(engine::RenderMode mode);
  Camera* mainCamera() const;
  // Menu input of a keyboard or pad, read by the navigation of the top screen at the next
  // fixed update.
  void PressMenuButton(MenuButton button) { menu_input_.push_back(button); }
  // The oldest menu input not yet used, if any (screens' navigation).
  // Inline: asked every fixed update by every navigating screen, and nearly always empty.
  std::optional<MenuButton> TakeMenuButton() {
    if (menu_input_.empty()) return std::nullopt;
    const MenuButton b = menu_input_.front();
    menu_input_.pop_front();
    return b;
  }

  // ---- matches
  GameMode gameMode() const { return game_mode_; }
  void SetGameMode(GameMode mode) { game_mode_ = mode; }
  bool IsCpuControl(int player) const;
  void SetCpuControl(int player, bool cpu);
  void StartPlayerVersusCpu(float fadeTime = kDefaultFade);
  void StartPlayerVersusPlayer(float fadeTime = kDefaultFade);
  void StartCpuVersusCpu(float fadeTime = kDefaultFade);
  void StartTrainingMode(float fadeTime = kDefaultFade);
  void StartStoryMode(float fadeTime = kDefaultFade);
  void Quit();

  // Player 1 or 2; other numbers are ignored.
  void SetPlayer(int player, const CharacterInfo* character);
  const CharacterInfo* GetPlayer(int player) const;
  void SetStage(const StageOptions* stage) { stage_ = stage; }
  const StageOptions* selectedStage() const { return stage_; }

  // Ends a battle that runs, shows the loading-battle screen (or starts the battle at once
  // when none is authored).
  void StartLoadingBattleScreen(float fadeTime = kDefaultFade);
  // Needs both fighters and a stage (else logged, nothing happens). Shows the battle display,
  // raises the game's beginning and starts round 1.
  void StartBattle(float fadeTime = kDefaultFade);
  void StartNewRound();
  void EndGame();
  void PauseGame(bool pause);
  void ContinueGame() { PauseGame(false); }
  bool isPaused() const { return paused_; }
  // The battle under way (or over, until EndGame or the next battle); null without one.
  Battle* battle() const { return battle_.get(); }
  // Replaces the input of a player for the next battles (null: back to the touch controller
  // for a human, the AI engine for the CPU). Kept across battles.
  void SetInputSource(int player, std::shared_ptr<InputSource> source);
  std::shared_ptr<InputSource> inputSourceOverride(int player) const;
  // With a list, every battle started from here on appends its record to it (null: no more
  // records). For measuring what the fights alone cost; the battles play as they would.
  void RecordBattles(std::vector<BattleRecord>* into) { records_ = into; }
  // Ends the game under way and begins `record` again as the battle, no screen shown: the
  // fight alone, stepped by the host like any other. `record` must outlive the battle.
  void StartReplay(const BattleRecord& record);
  BattleGUI* battleGUI() const;

  // ---- touch controls and network
  engine::GameObject* touchControlObject() const;
  // The touch controller on the touch-control object, if both exist.
  TouchController* touchController() const;
  const std::string& deviceAddress() const { return device_address_; }
  void set_deviceAddress(std::string address) { device_address_ = std::move(address); }

  // ---- announcements
  void Announce(const std::string& message, Fighter* fighter = nullptr);

  // ---- driven by FrameworkHost
  void Attach(FrameworkHost* host);
  void Detach(FrameworkHost* host);
  FrameworkHost* host() const;
  void FixedStep();
  // Writes the fade's alpha on the host's fade image; false once the fade is over and its last
  // alpha written, until the next screen starts a fade.
  bool FrameUpdate();
  // Fixed updates the framework has run.
  std::int64_t fixedSteps() const { return fixed_steps_; }

  // Called by Battle: runs the display's handler, then the event.
  void NotifyGameBegin(Fighter* f1, Fighter* f2);
  void NotifyGameEnds(Fighter* winner, Fighter* loser);
  void NotifyRoundBegins(int round);
  void NotifyRoundEnds(Fighter* winner, Fighter* loser);
  void NotifyLifePoints(float value, Fighter* fighter);
  void NotifyHit(const HitInfo& hit);

 private:
  // Tests raise screen changes the screen system never makes (to or from no screen at all).
  friend struct FrameworkTestPeer;
  void RaiseScreenChanged(Screen* from, Screen* to) { OnScreenChanged.Raise(from, to); }
  struct Delayed {
    std::int64_t due;  // fixed step
    std::uint64_t order;
    std::function<void()> action;
    std::shared_ptr<engine::Object*> owner;  // null: no owner
  };
  void Delay(std::function<void()> action, float seconds, const engine::Object* owner);
  void Unlock(const char* key, const CharacterInfo& c);
  // The characters of `roster` (indexes into the configuration's characters) that are not
  // `locked`, or are unlocked under `key`; a null `locked` takes them all.
  std::vector<const CharacterInfo*> Selectable(const std::vector<std::int32_t>& roster, bool CharacterInfo::*locked,
                                               const char* key) const;
  // Sets the mode and who the CPU plays, forgets the fighters, goes to character selection.
  void StartMode(GameMode mode, bool p1cpu, bool p2cpu, float fadeTime);
  void ReadOptions();
  void HideScreens();
  engine::PreferenceStore& prefs() const;

  engine::Runtime* rt_ = nullptr;
  engine::Weak<FrameworkHost> host_;
  engine::Weak<Screen> current_;
  // The touch controller found last, asked for every fixed step of a touch-played battle.
  mutable engine::Weak<TouchController> touch_;
  BattleGUI* current_gui_ = nullptr;  // current_ as a battle display, cast once when it is shown
  AudioLog audio_;
  std::vector<Delayed> delayed_;  // small; kept sorted by (due, order)
  std::uint64_t next_order_ = 1;
  std::int64_t fixed_steps_ = 0;
  std::deque<MenuButton> menu_input_;
  double fade_start_ = 0, fade_length_ = 0;

  GameMode game_mode_ = GameMode::VersusMode;
  std::array<bool, 2> cpu_{false, true};
  std::array<const CharacterInfo*, 2> players_{nullptr, nullptr};
  const StageOptions* stage_ = nullptr;
  std::array<std::shared_ptr<InputSource>, 2> input_override_;
  std::vector<BattleRecord>* records_ = nullptr;
  std::unique_ptr<Battle> battle_;
  std::vector<std::unique_ptr<Battle>> retired_;  // ended inside their own frame; freed next step
  bool paused_ = false;
  std::size_t story_index_ = 0;
  std::string device_address_ = "127.0.0.1";
};

}  // namespace ringside::fighting
