#pragma once
// The fighting framework's configuration file (config/fighting.toml): roster, stages, the AI
// difficulty table, rounds, timings, fades, network and input options, and the defaults of the
// framework's own options. Every value lives in the file; a key it lacks is an error, as are a
// wrong type, a value out of range and a key nobody reads, each naming the file, the line and
// the key:
//   config/fighting.toml:41: characters.kaito.walkSpeed: expected a number from 0 to 20
//
//   fighting::GlobalConfig config = FightingSettings::Load("config/fighting.toml");
//   fighting::Framework::Of(rt).LoadConfig(config);
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fighting/global_config.h"
#include "scenes/settings_file.h"

namespace ringside::scenes {

class FightingSettings {
 public:
  // Throws SettingsError.
  static fighting::GlobalConfig Load(const std::filesystem::path& file);
  static fighting::GlobalConfig Parse(std::string_view text, std::string name);
  static fighting::GlobalConfig Read(SettingsFile file);
};

}  // namespace ringside::scenes
