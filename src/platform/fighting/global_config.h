#pragma once
// The framework's configuration: the roster, the stages, the AI difficulty table, rounds and
// timings, fades, network and input options, and the current values of the framework's own
// options. Everything here comes from the configuration file (config/fighting.toml, read by
// scenes::FightingSettings); a default-constructed GlobalConfig is empty and only fit for tests
// that need the switches alone.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fighting/audio_log.h"

namespace ringside::fighting {

// A picture with its size in pixels.
struct Texture {
  std::string name;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Which guard stops an attack: a crouching fighter ducks high attacks, an airborne one clears
// low attacks; mid attacks reach both. Blocking stops all three.
enum class AttackHeight : std::int32_t { High = 0, Mid = 1, Low = 2 };

// One attack of a move set. Frames are fixed-update frames.
struct MoveInfo {
  std::string name;
  std::int32_t startUpFrames = 0;
  std::int32_t activeFrames = 0;
  std::int32_t recoveryFrames = 0;
  float range = 0;  // reach in metres, from the attacker's position towards its facing
  float damage = 0;
  std::int32_t hitStunFrames = 0;
  std::int32_t blockStunFrames = 0;
  float chipDamage = 0;  // taken through a block; chip damage never knocks out
  float pushBack = 0;    // metres the defender slides back
  AttackHeight height = AttackHeight::Mid;
  bool canKnockOut = true;  // false: the framework's non-knockout rule cuts the damage
  AudioClip hitSound;

  std::int32_t totalFrames() const { return startUpFrames + activeFrames + recoveryFrames; }
};

struct CharacterInfo {
  std::string id;             // the configuration's name for it
  std::string characterName;  // shown on screen
  Texture profilePictureBig;
  AudioClip selectionSound;
  float walkSpeed = 0;      // metres per second forwards
  float backWalkSpeed = 0;  // and backwards
  std::int32_t jumpFrames = 0;
  float jumpDistance = 0;  // metres covered by a forward or backward jump
  MoveInfo light, heavy, special;
  // Locked characters are selectable only once unlocked (stored under "UCSM" / "UCVM").
  bool lockedInStoryMode = false;
  bool lockedInVersusMode = false;
};

struct StageOptions {
  std::string id;
  std::string stageName;
  Texture screenshot;
  AudioClip music;
  float halfWidth = 0;  // the fighters stay within [-halfWidth, halfWidth]
};

// One entry of the AI difficulty table. Both AI engines read these; higher entries react
// faster, block more and choose better.
struct DifficultySettings {
  std::string difficultyName;
  float reactionTime = 0;  // seconds between a change on the screen and the answer
  float aggression = 0;    // 0..1: how readily it attacks when in reach
  float blockChance = 0;   // 0..1: chance to block an attack it has seen coming
  float accuracy = 0;      // 0..1: chance to pick the move that fits the distance
};

enum class AIEngine : std::int32_t { RandomAI = 0, FuzzyAI = 1 };

struct RoundOptions {
  std::int32_t totalRounds = 0;  // the match goes to whoever wins more than half
  float roundTime = 0;           // seconds; 0: no time limit
  float lifePoints = 0;
  float introTime = 0;       // "Round n" to "Fight": the fighters wait
  float endRoundDelay = 0;   // KO or time-out to the round's end
  float endGameDelay = 0;    // deciding round's end to the game's end
  float nextRoundDelay = 0;  // round end to the next round when no battle display runs it
  float startDistance = 0;   // metres between the fighters at a round's start
};

struct AnnouncerOptions {
  std::string round;  // "{round}" in it stands for the round number
  std::string fight, ko, perfect, timeOver;
  AudioClip roundSound, fightSound, koSound, perfectSound, timeOverSound;
};

struct FadeOptions {
  float screenFadeTime = 0;  // default fade of a screen switch
  float gameFadeTime = 0;    // default fade of a battle start
};

struct NetworkOptions {
  std::int32_t port = 0;
};

struct InputOptions {
  bool touchControls = false;        // player 1 plays through the touch controller
  bool allowChangeControls = false;  // whether the options screen offers a controls screen
};

struct CameraOptions {
  float minFieldOfView = 0;  // the battle camera frames both fighters between these
  float maxFieldOfView = 0;
  float fieldOfViewPerMetre = 0;
};

struct GlobalConfig {
  // The framework's sound-effect and music switches ("SoundsEnabled", "MusicEnabled").
  bool soundfx = true;
  bool music = true;
  float musicVolume = 1;
  float soundsVolume = 1;
  bool debugMode = false;
  AIEngine aiEngine = AIEngine::RandomAI;
  std::int32_t selectedDifficulty = 0;  // index into difficultySettings

  std::vector<CharacterInfo> characters;           // every character, in file order
  std::vector<std::int32_t> versusModeCharacters;  // indexes into characters, in screen order
  std::vector<std::int32_t> storyModeCharacters;
  std::vector<std::int32_t> trainingModeCharacters;
  std::vector<StageOptions> stages;
  std::vector<DifficultySettings> difficultySettings;
  RoundOptions rounds;
  AnnouncerOptions announcer;
  FadeOptions fades;
  NetworkOptions network;
  InputOptions inputs;
  CameraOptions camera;
  AudioClip victoryMusic;

  const CharacterInfo* FindCharacter(std::string_view id) const;
  const StageOptions* FindStage(std::string_view id) const;
};

}  // namespace ringside::fighting
