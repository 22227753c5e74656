/*
 * Checks how a TOML settings text becomes a GameSettings value and how that value reaches a
 * running game. One test loads the example config, hands its network part to the simulated SDK and
 * the whole to the scene registration, then compares fields of the adapter and the facade with the
 * file. The others feed Parse short texts, to pin the wording of its errors and the way ad units
 * inherit from the [network] table.
 */
#include <gtest/gtest.h>

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/mediation/ads_manager_general.h"
#include "ads/mediation/ads_remote_config.h"
#include "platform/maxsdk/simulated_sdk.h"
#include "scenes/game_scenes.h"
#include "scenes/game_settings.h"

namespace {

using namespace ringside;
using scenes::GameSettings;
using scenes::SettingsError;

TEST(GameSettings, TheExampleFileBootsAGameSceneWithItsValues) {
  const GameSettings settings = GameSettings::Load(RINGSIDE_SOURCE_DIR "/config/ringside.toml");
  // Compared exactly with a double literal: 0.8 has no exact binary form, so a value that had
  // passed through single precision would not be equal.
  EXPECT_EQ(settings.network.units.at("inter-1").loadLatencySeconds, 0.8);
  EXPECT_EQ(settings.remote.accounts[0].username, "corvale-publisher");

  engine::Runtime rt;
  rt.app().set_system_memory_mb(4096);
  // The SDK gets the network part and the scenes get the full settings, both before LoadScene, so
  // that the objects built by the load already find them.
  maxsdk::SimulatedSdk::Install(rt, settings.network);
  scenes::GameScenes::Register(rt, settings);
  rt.LoadScene(scenes::GameScenes::kGame);
  // Nothing in this test asks for SDK initialisation. The status checked at the end has to be
  // reached by the scene itself within these two simulated seconds.
  rt.AdvanceSeconds(2);

  auto* adapter = applovin::AdsManager_Applovin::Instance();
  auto* facade = mediation::AdsManagerGeneral::Instance();
  ASSERT_NE(adapter, nullptr);
  ASSERT_NE(facade, nullptr);
  EXPECT_EQ(adapter->BannerID, "banner-1");
  EXPECT_TRUE(adapter->isBannerBG);
  EXPECT_EQ(adapter->NoApplovinBelowTotalRAM, applovin::AdsManager_Applovin::MemoryThreshold::_NoThreshold);
  EXPECT_EQ(facade->smallBannerList, (std::vector<mediation::NetworkType>{mediation::NetworkType::Applovin}));
  EXPECT_EQ(facade->URL, "https://config.example.com/graphql");
  EXPECT_EQ(facade->remoteConfig().settings().accounts[2].username, "oxmere-publisher");
  EXPECT_NE(facade->LoadingAdBG(), nullptr);
  EXPECT_EQ(adapter->initilizeSDKStatus, applovin::AdsManager_Applovin::InitilizeStatus::Initilized)
      << "the example initialises the SDK by itself";
}

TEST(GameSettings, ABrokenFileNamesTheFileTheLineAndTheKey) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Each message is a prefix of the expected error, so a long list of allowed names can be cut
  // short, as after "expected one of Admob". The line number counts blank lines: smallBannerList
  // follows an empty line and is reported at 3. The nan case matters because nan compares false
  // with both limits, so a test for "below 0 or above 10000" alone would accept it.
  const Case cases[] = {
      {"[applovin]\nisBaner = true\n", "s.toml:2: applovin.isBaner: unknown setting"},
      {"[applovin]\nNoBannerBelow = \"250\"\n", "s.toml:2: applovin.NoBannerBelow: expected an integer"},
      {"[facade]\n\nsmallBannerList = [\"Applovin\", \"Mopub\"]\n",
       "s.toml:3: facade.smallBannerList: expected one of Admob"},
      {"[facade]\naccount = \"Nobody\"\n", "s.toml:2: facade.account: expected one of Corvale, Pendrix, Oxmere"},
      {"[network.units.x]\nfillProbability = 1.5\n",
       "s.toml:2: network.units.x.fillProbability: expected a number from 0 to 1"},
      {"[network]\nviewer = \"sleeps\"\n", "s.toml:2: network.viewer: expected one of watches, closes"},
      {"[scenes]\nloadingScreenLoadingTime = -1\n",
       "s.toml:2: scenes.loadingScreenLoadingTime: expected an integer from 0 to 3600"},
      {"[android]\nxdpi = 0\n", "s.toml:2: android.xdpi: expected a number from 1 to 10000"},
      {"[network]\nrefreshSeconds = -5\n", "s.toml:2: network.refreshSeconds: expected a number from 0 to 86400"},
      {"[network.units.b]\nrefreshWhileHidden = 1\n", "s.toml:2: network.units.b.refreshWhileHidden: expected"},
      {"[network.units.b]\necpm = nan\n", "s.toml:2: network.units.b.ecpm: expected a number from 0 to 10000"},
      {"[network]\necpm = -0.5\n", "s.toml:2: network.ecpm: expected a number from 0 to 10000"},
      {"[network]\necpmSpread = 1.5\n", "s.toml:2: network.ecpmSpread: expected a number from 0 to 1"},
  };
  for (const Case& c : cases) {
    try {
      GameSettings::Parse(c.text, "s.toml");
      // Reached only when Parse did not throw. An exception of another type is not caught here and
      // fails the test too.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const SettingsError& e) {
      // rfind with position 0 can match only at the start, so this is a "starts with" test.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

TEST(GameSettings, UnitsStartFromTheNetworkDefaults) {
  const auto s = GameSettings::Parse(
      "[network]\nadDurationSeconds = 9\n[network.units.u]\nfill = \"scripted\"\nscript = [0, 204]\n", "n.toml");
  const auto& u = s.network.units.at("u");
  EXPECT_EQ(u.adDurationSeconds, 9);
  EXPECT_EQ(u.fill, maxsdk::UnitConfig::Fill::Scripted);
  EXPECT_EQ(u.script, (std::vector<std::int32_t>{0, 204}));

  // Refresh and revenue too; a file without an eCPM leaves it unset, so nothing is paid.
  const auto r = GameSettings::Parse(
      "[network]\nrefreshSeconds = 30\necpm = 1.5\n[network.units.m]\nrefreshWhileHidden = true\n"
      "ecpmSpread = 0.2\n",
      "r.toml");
  // Unit m mixes both sources: refreshSeconds 30 and ecpm 1.5 come from [network], while
  // refreshWhileHidden and ecpmSpread 0.2 come from its own table.
  const auto& m = r.network.units.at("m");
  EXPECT_EQ(m.refreshSeconds, 30);
  EXPECT_TRUE(m.refreshWhileHidden);
  EXPECT_EQ(m.ecpm, 1.5);
  EXPECT_EQ(m.ecpmSpread, 0.2);
  EXPECT_FALSE(s.network.defaults.ecpm.has_value());
  EXPECT_EQ(s.network.defaults.refreshSeconds, 0);
}

}  // namespace
