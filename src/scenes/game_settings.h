#pragma once
// Everything a deployment sets, read from one TOML file and checked before anything starts.
//
//   GameSettings s = GameSettings::Load("config/ringside.toml");   // throws SettingsError
//   s.ApplyTo(*adapter);  s.ApplyTo(*facade);                      // in the scene builders
//
// `[scenes]`, `[campaign]`, `[battle]`, `[pages]`, `[applovin]`, `[facade]`, `[remote]`, `[network]`,
// `[serviceManager]`,
// `[android]`, `[xr]`, `[feedback]`, `[patience]` and `[simulate]` are described in config/ringside.toml.
// Without a file every value is the game's default.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "ads/mediation/ads_remote_config.h"
#include "platform/android/android_phone.h"
#include "platform/android/user_reporting.h"
#include "platform/android/xr_display_subsystems.h"
#include "platform/fighting/global_config.h"
#include "platform/maxsdk/simulated_sdk.h"
#include "scenes/patience_settings.h"
#include "scenes/settings_file.h"

namespace ringside::applovin {
class AdsManager_Applovin;
}
namespace ringside::mediation {
class AdsManagerGeneral;
}
namespace ringside::services {
class ServiceManager;
}

namespace ringside::scenes {

// What the scenes' author sets on the flow objects.
struct SceneData {
  // `_ads_manager`: the start delay of a loading pass that begins before the run counts as
  // launched, within 1 s of the manager's start. The manager comes with the game scene, so the
  // boot pass never reads it (it finds no manager and waits 2 s); a return to the loading scene
  // that quick reads it.
  std::int32_t adsManagerLoadingTime = 3;
  std::int32_t loadingScreenLoadingTime = 2;  // `LoadingScreen`: start delay once launched
};

// The device the run plays: a desktop one unless `android` is set.
struct DeviceSettings {
  bool android = false;
  android::PhoneConfig phone;
  std::vector<android::XrDisplaySubsystem> xrDisplays;
  android::UserReportingSettings feedback;
};

// What the scenes' author sets on the campaign's screens.
struct CampaignSettings {
  // Coins per store character, in store order; the store has one item per price.
  std::vector<std::int32_t> characterPrices = {0, 500, 1000, 1500, 2000, 3000, 4000, 5000};
  float delayBeforePlayingMusic = 0.1f;       // loading-battle screen: music and sound
  float delayBeforeLoadingNextScreen = 3.0f;  // loading-battle screen: the battle starts
  float interstitialWaitSeconds = 2.0f;       // stage step: longest wait for its interstitial
};

// What the scenes' author sets on the battle's screens.
struct BattleSettings {
  float delayBeforePlayingMusic = 0.1f;  // after-battle screen: music and sound
};

// The pages the game opens; an empty address opens nothing.
struct Pages {
  std::string store;            // the game's own store page (rating)
  std::string privacy;          // the privacy policy
  std::string crossPromoGame1;  // store pages of the two games the main menu promotes
  std::string crossPromoGame2;
  std::string promotedGame;  // the game-mode selection's promotional tile
  std::string promotion;     // the after-battle promotion prompt's game
};

class GameSettings {
 public:
  GameSettings();  // all defaults
  static GameSettings Load(const std::filesystem::path& file);
  static GameSettings Parse(std::string_view text, std::string name);

  SceneData scene;
  CampaignSettings campaign;
  BattleSettings battle;
  Pages pages;
  mediation::RemoteConfigSettings remote;
  maxsdk::SimulatedSdkConfig network;
  DeviceSettings device;
  // The fighting framework's configuration (its own file, fighting_settings.h); without one the
  // framework stays unconfigured.
  std::optional<fighting::GlobalConfig> fighting;
  // The simulated player's patience with interstitials (the autopilot's, not the game's).
  PatienceSettings patience;
  // How a lifetime's runs spread over days, for the figures per player-day.
  SimulateSettings simulate;

  void ApplyTo(applovin::AdsManager_Applovin& adapter) const;
  void ApplyTo(mediation::AdsManagerGeneral& facade) const;
  void ApplyTo(services::ServiceManager& serviceManager) const;

 private:
  explicit GameSettings(SettingsFile file);
  static void BindAdapter(SettingsFile& f, applovin::AdsManager_Applovin& a);
  static void BindFacade(SettingsFile& f, mediation::AdsManagerGeneral& g);
  static void BindServiceManager(SettingsFile& f, services::ServiceManager& s);
  static void BindUnit(SettingsFile& f, const std::string& prefix, maxsdk::UnitConfig& u);
  void BindRest(SettingsFile& f);

  SettingsFile file_;
};

}  // namespace ringside::scenes
