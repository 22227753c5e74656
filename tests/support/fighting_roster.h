#pragma once
// A small framework configuration for tests: eleven versus-mode characters, four stages, six
// difficulty entries, two-round-win matches with long rounds. Every character has the same move
// set: a light attack that reaches across the starting distance (damage 10), a heavy one
// (damage 30) and a special that may not knock out (damage 5000, so the framework's cut decides).
#include <string>

#include "platform/fighting/global_config.h"

namespace ringside::testing {

inline fighting::GlobalConfig FightingRoster() {
  using namespace fighting;
  GlobalConfig c;
  auto move = [](std::string name, float damage, bool canKnockOut) {
    MoveInfo m;
    m.name = std::move(name);
    m.startUpFrames = 2;
    m.activeFrames = 2;
    m.recoveryFrames = 4;
    m.range = 1.5f;
    m.damage = damage;
    m.hitStunFrames = 6;
    m.blockStunFrames = 3;
    m.chipDamage = 1;
    m.canKnockOut = canKnockOut;
    return m;
  };
  for (int i = 0; i < 11; ++i) {
    CharacterInfo ch;
    ch.id = "fighter" + std::to_string(i);
    ch.characterName = "Fighter " + std::to_string(i);
    ch.profilePictureBig = {"portrait_" + ch.id, 512, 256 + 64 * (i % 3)};
    ch.selectionSound = {"pick_" + ch.id};
    ch.walkSpeed = 2;
    ch.backWalkSpeed = 1.5f;
    ch.jumpFrames = 20;
    ch.jumpDistance = 1;
    ch.light = move("jab", 10, true);
    ch.heavy = move("kick", 30, true);
    ch.special = move("throw", 5000, false);
    c.characters.push_back(ch);
    c.versusModeCharacters.push_back(i);
    c.trainingModeCharacters.push_back(i);
    if (i < 4) c.storyModeCharacters.push_back(i);
  }
  for (int i = 0; i < 4; ++i) {
    StageOptions s;
    s.id = "stage" + std::to_string(i);
    s.stageName = "Stage " + std::to_string(i);
    s.screenshot = {"shot_" + s.id, 1280, 720};
    s.music = {"music_" + s.id};
    s.halfWidth = 6;
    c.stages.push_back(s);
  }
  for (int i = 0; i < 6; ++i)
    c.difficultySettings.push_back({"level" + std::to_string(i), 0.5f - 0.08f * static_cast<float>(i),
                                    0.2f + 0.1f * static_cast<float>(i), 0.1f * static_cast<float>(i), 0.5f});
  c.rounds = {3, 99, 1000, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f};
  c.announcer = {"Round {round}", "Fight", "KO", "Perfect", "Time", {}, {}, {}, {}, {}};
  c.fades = {0, 0};
  c.network.port = 7777;
  return c;
}

}  // namespace ringside::testing
