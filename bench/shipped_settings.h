#pragma once
// The shipped settings with the fighting framework's configuration, as the program loads them:
// without the latter the game has no fighters and no campaign to play.
#include "scenes/fighting_settings.h"
#include "scenes/game_settings.h"

namespace ringside::bench {

inline const scenes::GameSettings& ShippedSettings() {
  static const scenes::GameSettings settings = [] {
    scenes::GameSettings s = scenes::GameSettings::Load(RINGSIDE_SOURCE_DIR "/config/ringside.toml");
    s.fighting = scenes::FightingSettings::Load(RINGSIDE_SOURCE_DIR "/config/fighting.toml");
    return s;
  }();
  return settings;
}

}  // namespace ringside::bench
