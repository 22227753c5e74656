#include <gtest/gtest.h>

#include "battle/battle_world.h"
#include "platform/fighting/camera.h"
#include "platform/fighting/touch_controller.h"

namespace {

using namespace ringside;
using ringside::testing::BattleWorld;
using ringside::testing::Tap;

// Fight frames advanced over `seconds` of real time.
std::int64_t FramesOver(BattleWorld& w, double seconds) {
  const std::int64_t before = w.fight()->frame();
  w.Advance(seconds);
  return w.fight()->frame() - before;
}

// The panel freezes the fight whether an interstitial comes or not: the ad layer's own freeze
// does not hold (after a shown ad the facade restores the time scale it saved, after its 0.01 s
// freeze already ran), and resume lets the fight run again with the small banner back.
TEST(PausePanel, FreezesTheFightWithOrWithoutAnAdAndResumeRunsItAgain) {
  for (bool fills : {true, false}) {
    SCOPED_TRACE(fills ? "an interstitial fills" : "no interstitial");
    BattleWorld w({}, [fills](maxsdk::SimulatedSdk& sdk) {
      if (!fills) sdk.unit("inter-1").fill = maxsdk::UnitConfig::Fill::Never;
    });
    w.StartBattle(4);
    w.Advance(0.6);
    ASSERT_TRUE(w.PauseButtonShown());
    auto* m = w.manager();
    EXPECT_TRUE(w.PressInterface("Controls/PauseButton"));
    EXPECT_TRUE(m->pausepanel.Get()->activeSelf());
    EXPECT_FALSE(w.PauseButtonShown());
    EXPECT_EQ(m->pausecanvas.Get()->sortingOrder, 3);
    EXPECT_FALSE(w.fw().touchController()->enabled());
    EXPECT_EQ(w.analytics->Names().back(), "Level_Paused");
    EXPECT_FALSE(w.gui()->bannerPanel.Get()->activeSelf());

    EXPECT_EQ(FramesOver(w, 8), 0);
    EXPECT_TRUE(w.MRecVisible()) << "the large banner is up under the panel";
    EXPECT_EQ(w.sdk->Count("Show", "inter-1"), fills ? 1 : 0);
    EXPECT_TRUE(m->objectsToToggle[0].Get()->activeSelf()) << "back after the interstitial notification";
    EXPECT_EQ(w.fw().battleGUI()->pauseScreenInstance(), nullptr) << "not the framework's pause screen too";

    EXPECT_TRUE(w.PressInterface("PauseCanvas/PausePanel/ResumeButton"));
    EXPECT_FALSE(m->pausepanel.Get()->activeSelf());
    EXPECT_TRUE(w.PauseButtonShown());
    EXPECT_EQ(m->pausecanvas.Get()->sortingOrder, 0);
    EXPECT_TRUE(w.fw().touchController()->enabled());
    EXPECT_GT(FramesOver(w, 0.5), 0);
    EXPECT_EQ(w.rt.timeScale(), 1.0f);
    EXPECT_TRUE(w.SmallBannerVisible());
    EXPECT_TRUE(w.gui()->bannerPanel.Get()->activeSelf());
  }
}

// The interstitial of a pause pauses the game's audio while it covers the game; whichever way
// the player then goes on, the sound is back, with the framework's sound effects on.
TEST(PausePanel, TheSoundComesBackAfterAPauseWithAnAd) {
  struct Case {
    const char* name;
    const char* button;
  };
  for (const Case& k :
       {Case{"resume", "PauseCanvas/PausePanel/ResumeButton"}, Case{"restart", "PauseCanvas/PausePanel/RestartButton"},
        Case{"home", "PauseCanvas/PausePanel/HomeButton"}}) {
    SCOPED_TRACE(k.name);
    BattleWorld w;
    w.StartBattle(4);
    w.p1->on = false;  // no round ends, so no break and no break interstitial
    w.Advance(0.6);
    ASSERT_TRUE(w.PressInterface("Controls/PauseButton"));
    w.Advance(0.5);
    ASSERT_TRUE(w.sdk->fullscreenShowing());
    EXPECT_TRUE(w.rt.app().audio_paused()) << "silent under the ad";
    w.Advance(8);
    ASSERT_FALSE(w.sdk->fullscreenShowing());
    ASSERT_TRUE(w.PressInterface(k.button));
    w.Advance(6);  // far enough for the game scene to be back after home
    EXPECT_FALSE(w.rt.app().audio_paused());
    EXPECT_TRUE(w.fw().config->soundfx);
  }
}

// Each pause adds the three interstitial handlers, each resume removes one copy of them, and a
// resume also drops a freeze that was still waiting its 0.01 s, so the game cannot stay frozen
// once the panel is gone.
TEST(PausePanel, HandlersPerPauseAndNoFreezeAfterResume) {
  // No ad covers the game here, so the time scale is the manager's alone.
  BattleWorld w({}, [](maxsdk::SimulatedSdk& sdk) { sdk.unit("inter-1").fill = maxsdk::UnitConfig::Fill::Never; });
  w.StartBattle(4);
  w.Advance(0.6);
  auto* m = w.manager();
  auto& closed = mediation::_ads_manager::Instance()->ClosedInterstitial;
  const std::size_t base = closed.size();
  m->Pause();
  m->Pause();
  EXPECT_EQ(closed.size(), base + 6);
  m->resume();
  EXPECT_EQ(closed.size(), base + 3);
  m->resume();
  EXPECT_EQ(closed.size(), base);

  // Removed before the time scale is raised: a late notification no longer freezes the game.
  m->Pause();
  m->resume();
  closed.Raise();
  w.Advance(0.5);
  EXPECT_EQ(w.rt.timeScale(), 1.0f);

  // A freeze already on its way when the player resumes is dropped with the handlers.
  m->Pause();
  closed.Raise();
  m->resume();
  w.Advance(0.5);
  EXPECT_EQ(w.rt.timeScale(), 1.0f);
  EXPECT_GT(FramesOver(w, 0.5), 0);
}

// An interstitial still loading when the player pauses is not shown and raises no notification;
// the panel's buttons come 2 s later all the same, or the player could never leave the pause.
TEST(PausePanel, ButtonsComeTwoSecondsLaterWhenNoInterstitialIsReady) {
  BattleWorld w({}, [](maxsdk::SimulatedSdk& sdk) { sdk.unit("inter-1").loadLatencySeconds = 1000; });
  w.StartBattle(4);
  w.Advance(0.6);
  auto* m = w.manager();
  m->Pause();
  w.Advance(1.9);
  EXPECT_EQ(w.sdk->Count("Show", "inter-1"), 0);
  EXPECT_FALSE(m->objectsToToggle[0].Get()->activeSelf());
  w.Advance(0.2);
  EXPECT_TRUE(m->objectsToToggle[0].Get()->activeSelf());

  // A resume drops the call: a pause soon after keeps its buttons hidden while its ad may come.
  m->resume();
  m->Pause();
  w.Advance(1.0);
  m->resume();
  m->Pause();
  w.Advance(1.5);
  EXPECT_FALSE(m->objectsToToggle[0].Get()->activeSelf());
}

// The pause button: shown at each round's start, hidden by a knockout of either fighter, and
// kept hidden for 5 s of game time after a restart.
TEST(PausePanel, PauseButtonFollowsRoundsKnockoutsAndRestart) {
  BattleWorld w;
  w.settings.campaign.delayBeforeLoadingNextScreen = 6;  // the restart's battle starts after 6 s
  w.StartBattle(4);
  w.gui()->completepanel_counter = 2;  // no break
  w.Advance(0.1);
  EXPECT_TRUE(w.PauseButtonShown());
  w.PlayRound(2);
  EXPECT_FALSE(w.PauseButtonShown()) << "player 1 knocked out";
  w.Advance(1.1);
  EXPECT_EQ(w.fight()->round(), 2);
  EXPECT_TRUE(w.PauseButtonShown());
  w.PlayRound(1);
  EXPECT_FALSE(w.PauseButtonShown()) << "player 2 knocked out";
  w.Advance(1.1);
  ASSERT_TRUE(w.PauseButtonShown());

  w.manager()->Pause();
  w.Advance(6);  // the interstitial shows and closes; the panel's buttons come back
  w.fw().mainCamera()->fieldOfView = 45;
  EXPECT_TRUE(w.PressInterface("PauseCanvas/PausePanel/RestartButton"));
  EXPECT_EQ(w.fw().mainCamera()->fieldOfView, 60);
  EXPECT_EQ(w.rt.timeScale(), 1.0f);
  EXPECT_FALSE(w.manager()->holdsPause());
  w.Advance(4.9);
  EXPECT_FALSE(w.PauseButtonShown());
  w.Advance(0.2);
  EXPECT_TRUE(w.PauseButtonShown());
  w.Advance(1.5);
  ASSERT_NE(w.fight(), nullptr);
  EXPECT_EQ(w.fight()->round(), 1) << "the same battle again";
  EXPECT_GT(FramesOver(w, 0.5), 0);
}

// The framework's own pause: the back key opens its pause screen, which freezes the fight at time
// scale 1, and its resume button lets the fight run again with the stage music and the plate.
TEST(PauseScreen, BackKeyOpensTheFrameworksPauseScreenAndResumeCloses) {
  BattleWorld w;
  w.StartBattle(2);
  w.Advance(0.6);
  w.fw().PressMenuButton(fighting::MenuButton::Cancel);
  w.Advance(0.1);
  fighting::Screen* pause = w.fw().battleGUI()->pauseScreenInstance();
  ASSERT_NE(pause, nullptr);
  EXPECT_TRUE(w.fw().isPaused());
  EXPECT_FALSE(w.fw().touchController()->enabled());
  EXPECT_FALSE(w.gui()->bannerPanel.Get()->activeSelf());
  EXPECT_FALSE(w.SmallBannerVisible());
  EXPECT_EQ(FramesOver(w, 3), 0);
  EXPECT_EQ(w.rt.timeScale(), 1.0f);

  w.fw().audio().Clear();
  auto* resume = pause->gameObject()->FindChild("ResumeButton")->GetComponent<engine::Button>();
  EXPECT_TRUE(Tap(w.rt, resume));
  EXPECT_EQ(w.fw().battleGUI()->pauseScreenInstance(), nullptr);
  EXPECT_EQ(w.fw().audio().music(), "music_stage1");
  EXPECT_TRUE(w.gui()->bannerPanel.Get()->activeSelf());
  EXPECT_TRUE(w.fw().touchController()->enabled());
  EXPECT_GT(FramesOver(w, 0.5), 0);
}

// Both ways home end the game before the scene transition starts, and reach the loading scene.
TEST(PausePanel, HomeFromEitherPauseEndsTheGameThenLoadsTheLoadingScene) {
  for (bool framework : {false, true}) {
    SCOPED_TRACE(framework ? "framework's pause screen" : "game's pause panel");
    BattleWorld w;
    w.StartBattle(2);
    w.Advance(0.6);
    if (framework) {
      w.fw().PauseGame(true);
      w.Advance(2.1);  // its buttons hide while an ad may come, for 2 s
      engine::GameObject* p = w.fw().battleGUI()->pauseScreenInstance()->gameObject();
      EXPECT_TRUE(Tap(w.rt, p->FindChild("HomeButton")->GetComponent<engine::Button>()));
      EXPECT_TRUE(p->FindChild("ConfirmationDialog")->activeSelf());
      EXPECT_TRUE(Tap(w.rt, p->FindChild("ConfirmationDialog")->FindChild("YesButton")->GetComponent<engine::Button>()));
    } else {
      w.manager()->Pause();
      w.Advance(6);  // the interstitial shows and closes; the panel's buttons come back
      EXPECT_TRUE(w.PressInterface("PauseCanvas/PausePanel/HomeButton"));
      EXPECT_EQ(w.rt.timeScale(), 1.0f);
    }
    EXPECT_EQ(w.fight(), nullptr);
    EXPECT_FALSE(w.fw().touchControlObject()->activeSelf());
    EXPECT_EQ(w.rt.activeSceneIndex(), scenes::GameScenes::kGame);
    w.Advance(0.5);
    EXPECT_EQ(w.rt.activeSceneIndex(), scenes::GameScenes::kLoading);
  }
}

}  // namespace
