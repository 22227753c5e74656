/*
 * Builds the game settings from a file or from defaults, and checks for options placed before the
 * wrong subcommand, with its messages going to standard error.
 */
#include "app/common/command.h"

#include <CLI/CLI.hpp>

#include <cstdio>

#include "ads/mediation/ads_remote_config.h"
#include "scenes/fighting_settings.h"

namespace ringside::app {

std::optional<scenes::GameSettings> LoadSettings(const char* command, const std::string& file,
                                                 const std::string& fightingFile) {
  try {
    std::optional<scenes::GameSettings> settings;
    if (!file.empty()) {
      settings = scenes::GameSettings::Load(file);
    } else {
      std::fprintf(stderr,
                   "%s: no ad network is configured (no --settings: the built-in defaults, which serve no ad); "
                   "--settings config/ringside.toml configures one\n",
                   command);
      // The optional starts empty, so the defaults must be built before the lines below
      // dereference it.
      settings.emplace();
      mediation::LoadPasswordsFromEnvironment(settings->remote);
    }
    // Runs after both branches; a SettingsError from here discards the settings already loaded, so
    // the caller gets both parts or nothing.
    settings->fighting = scenes::FightingSettings::Load(fightingFile);
    return settings;
  } catch (const scenes::SettingsError& e) {
    std::fprintf(stderr, "ringside: %s\n", e.what());
    return std::nullopt;
  }
}

bool RunOptionsGiven(const CLI::App& cli, const char* subcommand) {
  // Stops at the first such option, so two misplaced ones give one message.
  for (const CLI::Option* option : cli.get_options())
    if (option->count() > 0 && option->get_name() != "--help") {
      std::fprintf(stderr, "ringside: %s belongs to `run`; give %s's options after `%s`\n", option->get_name().c_str(),
                   subcommand, subcommand);
      return true;
    }
  return false;
}

}  // namespace ringside::app
