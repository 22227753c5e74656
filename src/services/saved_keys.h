#pragma once
// The one index of what the game keeps in the preference store: key names, types and what an
// absent key reads as. Every screen goes through here so that names and formats agree and stored
// data stays readable from one version to the next.
//
//   SavedKeys keys(rt.prefs());
//   keys.set_cash(keys.cash() + 100);
//   if (!keys.HasTutorialStarted()) ...
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/preference_store.h"

namespace ringside::services {

namespace keys {
inline constexpr std::string_view kLevels = "levels";
inline constexpr std::string_view kCash = "cash";
inline constexpr std::string_view kPlayerPrefix = "player";
inline constexpr std::string_view kRateUs = "RateUs";
inline constexpr std::string_view kNotFirstSession = "NotFirstSession";
inline constexpr std::string_view kTutorialStarted = "TutorialStarted";
inline constexpr std::string_view kIsLowTotalRAM = "IsLowTotalRAM";
inline constexpr std::string_view kIsResessionApplovin = "isResessionApplovin";

// Names the fighting framework keeps its own options under; no key of the game may use them.
inline constexpr std::array<std::string_view, 8> kFrameworkKeys = {
    "MusicEnabled", "SoundsEnabled", "DifficultyLevel", "DebugMode", "MusicVolume", "SoundsVolume", "UCSM", "UCVM"};

// "player" followed by the index in plain decimal digits: "player3", "player12".
std::string Player(std::int32_t index);
bool IsFrameworkKey(std::string_view key);
}  // namespace keys

class SavedKeys {
 public:
  explicit SavedKeys(engine::PreferenceStore& prefs) : prefs_(prefs) {}

  bool HasLevels() const { return prefs_.HasKey(keys::kLevels); }
  std::int32_t levels() const { return prefs_.GetInt(keys::kLevels, 0); }
  void set_levels(std::int32_t v) { prefs_.SetInt(keys::kLevels, v); }

  std::int32_t cash() const { return prefs_.GetInt(keys::kCash, 0); }
  void set_cash(std::int32_t v) { prefs_.SetInt(keys::kCash, v); }
  // "levels" and "cash" in one write: after a crash the store holds both or neither.
  void set_progress(std::int32_t levels, std::int32_t cash) {
    prefs_.SetInts({{keys::kLevels, levels}, {keys::kCash, cash}});
  }

  bool HasPlayer(std::int32_t index) const { return prefs_.HasKey(keys::Player(index)); }
  bool OwnsPlayer(std::int32_t index) const { return prefs_.GetInt(keys::Player(index), 0) == 1; }
  void set_player_owned(std::int32_t index) { prefs_.SetInt(keys::Player(index), 1); }

  std::int32_t rateUs() const { return prefs_.GetInt(keys::kRateUs, 0); }
  void set_rateUs(std::int32_t v) { prefs_.SetInt(keys::kRateUs, v); }

  bool HasNotFirstSession() const { return prefs_.HasKey(keys::kNotFirstSession); }
  std::int32_t notFirstSession() const { return prefs_.GetInt(keys::kNotFirstSession, 0); }
  void set_notFirstSession(std::int32_t v) { prefs_.SetInt(keys::kNotFirstSession, v); }

  bool HasTutorialStarted() const { return prefs_.HasKey(keys::kTutorialStarted); }
  void set_tutorialStarted() { prefs_.SetInt(keys::kTutorialStarted, 1); }

  bool HasIsLowTotalRAM() const { return prefs_.HasKey(keys::kIsLowTotalRAM); }
  bool isLowTotalRAM() const { return prefs_.GetInt(keys::kIsLowTotalRAM, 0) == 1; }
  void set_isLowTotalRAM(bool low) { prefs_.SetInt(keys::kIsLowTotalRAM, low ? 1 : 0); }

  std::int32_t isResessionApplovin() const { return prefs_.GetInt(keys::kIsResessionApplovin, 0); }
  void set_isResessionApplovin(std::int32_t v) { prefs_.SetInt(keys::kIsResessionApplovin, v); }

 private:
  engine::PreferenceStore& prefs_;
};

}  // namespace ringside::services
