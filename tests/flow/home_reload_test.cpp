#include <gtest/gtest.h>

#include "battle/battle_world.h"
#include "platform/fighting/screen_kind.h"

namespace {

using namespace ringside;
using ringside::testing::BattleWorld;

// HOME after a won battle reloads the game scene through the loading scene, and the reloaded
// scene brings a second ad adapter. The main menu's banner stays where the menu asked for it,
// the SDK is started once, and each SDK event is handled once.
TEST(HomeReload, TheReloadedSceneKeepsTheBannerAndHandlesEachSdkEventOnce) {
  BattleWorld w([](engine::PreferenceStore& p) { p.SetInt("RateUs", 1); });
  w.StartBattle(1);
  w.p1->on = false;
  w.campaign().currentLevel = 1;
  w.fw().isLevelComplete = true;
  w.fw().StartAfterBattleScreen(0);
  w.Advance(6);  // past the interstitial that follows the battle
  ASSERT_TRUE(w.Press("LevelCompletePanel/HomeButton"));
  while (w.rt.activeSceneIndex() != scenes::GameScenes::kLoading) w.rt.Step();
  while (w.rt.activeSceneIndex() != scenes::GameScenes::kGame) w.rt.Step();
  w.Advance(3);  // the new scene's adapter has long run its start-up
  ASSERT_EQ(w.screen()->kind(), fighting::ScreenKind::MainMenu);

  const auto* banner = w.sdk->banner(applovin::AdsManager_Applovin::Instance()->BannerID);
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->visible);
  EXPECT_EQ(banner->position, maxsdk::BannerPosition::TopCenter);
  EXPECT_EQ(w.sdk->Count("InitializeSdk"), 1);
  EXPECT_EQ(w.sdk->Count("CreateBanner"), 1);
  EXPECT_EQ(w.LoggedStartingWith("<color=green>Applovin Log :</color> MAX SDK Initialized"), 1);
  // Every interstitial the SDK reported loaded is logged once by the one adapter that handles it.
  EXPECT_GE(w.sdk->Count("OnAdLoadedEvent", "inter-1"), 1);
  EXPECT_EQ(w.LoggedStartingWith("<color=green>Applovin Log :</color> Interstitial loaded"),
            w.sdk->Count("OnAdLoadedEvent", "inter-1"));
}

}  // namespace
