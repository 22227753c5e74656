#pragma once
// The game as the program plays it in tests: a settings file with the shipped fighting
// configuration (without it the game has no fighters and no campaign, and a simulated session
// has no battle to fight), and the small file helpers the program's tests read outputs with.
//
//   const scenes::GameSettings& s = ShippedGame();                      // config/ringside.toml
//   const scenes::GameSettings& pair = ShippedGame(examples + "/compare_b.toml");
//   std::string table = Slurp(out);                                     // a tmpfile(), whole
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "scenes/fighting_settings.h"
#include "scenes/game_settings.h"

namespace ringside::testing {

// A settings file with the shipped fighting configuration; loaded once per path.
inline const scenes::GameSettings& ShippedGame(const std::string& file = RINGSIDE_SOURCE_DIR "/config/ringside.toml") {
  static std::map<std::string, scenes::GameSettings> loaded;
  auto it = loaded.find(file);
  if (it == loaded.end()) {
    scenes::GameSettings s = scenes::GameSettings::Load(file);
    s.fighting = scenes::FightingSettings::Load(RINGSIDE_SOURCE_DIR "/config/fighting.toml");
    it = loaded.emplace(file, std::move(s)).first;
  }
  return it->second;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Everything written to `f` so far.
inline std::string Slurp(std::FILE* f) {
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}

}  // namespace ringside::testing
