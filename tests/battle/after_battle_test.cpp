#include <gtest/gtest.h>

#include "battle/battle_world.h"
#include "battle/reward_panel.h"
#include "services/saved_keys.h"

namespace {

using namespace ringside;
using ringside::testing::BattleWorld;
using Screen = battle::DefaultVersusModeAfterBattleScreen;

std::string TextOf(const engine::Weak<engine::Text>& t) { return t.Get() ? t.Get()->text() : "<none>"; }
bool Active(const engine::Weak<engine::GameObject>& o) { return o.Get() && o.Get()->activeSelf(); }

// The after-battle screen of a battle of `level` that ended `won`, started (its first frame ran).
// A battle under way stays undecided behind it.
Screen* ShowResult(BattleWorld& w, int level, bool won) {
  w.p1->on = w.p2->on = false;
  w.campaign().currentLevel = level;
  w.fw().isLevelComplete = won;
  w.fw().StartAfterBattleScreen(0);
  w.rt.Step();
  return w.after();
}

TEST(AfterBattlePayout, FirstWinReplayAndTheLabels) {
  struct Case {
    const char* name;
    int level, levels, cash;
    int paid, levelsAfter;
  };
  for (const Case& k :
       {Case{"first win of level 1, no coins", 1, 0, 0, 100, 1}, Case{"replay of level 1 at levels 5", 1, 5, 0, 50, 5},
        Case{"first win of level 7", 7, 6, 30, 700, 7},
        Case{"coins at the top stay there", 3, 5, INT32_MAX - 10, 150, 5}}) {
    SCOPED_TRACE(k.name);
    BattleWorld w([&](engine::PreferenceStore& p) {
      p.SetInt("levels", k.levels);
      p.SetInt("cash", k.cash);
      p.SetInt("RateUs", 1);
    });
    Screen* s = ShowResult(w, k.level, true);
    ASSERT_NE(s, nullptr);
    const std::int32_t cash = k.cash > INT32_MAX - k.paid ? INT32_MAX : k.cash + k.paid;
    EXPECT_EQ(w.rt.prefs().GetInt("levels"), k.levelsAfter);
    EXPECT_EQ(w.rt.prefs().GetInt("cash"), cash);
    EXPECT_EQ(TextOf(s->RText), std::to_string(k.paid));
    EXPECT_EQ(TextOf(s->R2Text), std::to_string(k.paid));
    EXPECT_EQ(TextOf(s->Ttext), std::to_string(cash));
    EXPECT_EQ(TextOf(s->reward2Text), std::to_string(2 * k.paid));
    EXPECT_EQ(TextOf(s->rewardText), "\" " + std::to_string(2 * k.paid) + " \" REWARD");
    EXPECT_TRUE(w.Logged("LevelSelection.currentLevel = " + std::to_string(k.level) +
                         " || Level = " + std::to_string(k.levels)));
    EXPECT_TRUE(Active(s->LevelCompletePanel));
    EXPECT_FALSE(Active(s->LevelFailPanel));
  }
}

TEST(AfterBattlePayout, ALossWritesNothingAndSchedulesTheInterstitial) {
  BattleWorld w([](engine::PreferenceStore& p) {
    p.SetInt("cash", 40);
    p.SetInt("levels", 3);
  });
  w.StartBattle(4);
  w.Advance(0.2);
  ASSERT_TRUE(w.PauseButtonShown());
  Screen* s = ShowResult(w, 4, false);
  EXPECT_EQ(w.rt.prefs().GetInt("levels"), 3);
  EXPECT_EQ(w.rt.prefs().GetInt("cash"), 40);
  EXPECT_FALSE(w.rt.prefs().HasKey("RateUs"));
  EXPECT_TRUE(Active(s->LevelFailPanel));
  EXPECT_FALSE(Active(s->LevelCompletePanel));
  EXPECT_FALSE(w.PauseButtonShown());
  EXPECT_FALSE(w.fw().touchController()->enabled());
  w.Advance(0.1);
  EXPECT_TRUE(w.Logged("here6"));
  EXPECT_FALSE(w.Logged("here7"));
}

// The rate-us prompt after the first win of level 2 holds the interstitial back until answered;
// level 20 shows the interstitial at once and the promotion prompt half a second later.
TEST(AfterBattlePrompts, RateUsAndPromotion) {
  struct Case {
    const char* name;
    int level, rateUs;
    bool prompt;
  };
  for (const Case& k : {Case{"level 2, not rated", 2, 0, true}, Case{"level 2, rated", 2, 1, false},
                        Case{"level 3, not rated", 3, 0, false}}) {
    SCOPED_TRACE(k.name);
    BattleWorld w([&](engine::PreferenceStore& p) { p.SetInt("RateUs", k.rateUs); });
    Screen* s = ShowResult(w, k.level, true);
    w.Advance(0.1);
    EXPECT_EQ(Active(s->rateUspanel), k.prompt);
    EXPECT_EQ(Active(s->LevelCompletePanel), !k.prompt);
    EXPECT_EQ(w.Logged("here7"), !k.prompt);
    if (!k.prompt) continue;
    s->RateUsShow();
    EXPECT_EQ(w.rt.app().opened_urls().back(), w.settings.pages.store);
    EXPECT_EQ(w.rt.prefs().GetInt("RateUs"), 1);
    EXPECT_TRUE(Active(s->LevelCompletePanel));
    w.Advance(0.1);
    EXPECT_TRUE(w.Logged("here7"));
  }

  BattleWorld w;
  Screen* s = ShowResult(w, 20, true);
  w.Advance(0.1);
  EXPECT_TRUE(w.Logged("here7"));
  EXPECT_FALSE(Active(s->promotionPanel));
  w.Advance(8);  // the interstitial shows and closes; the large banner comes back with it
  // Half a second of game time: the ad froze the game meanwhile, so the prompt comes after it.
  EXPECT_TRUE(Active(s->promotionPanel));
  EXPECT_FALSE(w.MRecVisible()) << "the prompt replaces the large banner";
  EXPECT_FALSE(Active(s->largeBannerPanelForLevelComplete));
  s->tryitNow_Link();
  EXPECT_EQ(w.rt.app().opened_urls().back(), w.settings.pages.promotion);
  EXPECT_FALSE(Active(s->promotionPanel));
  EXPECT_TRUE(w.MRecVisible());
}

// One watched video pays once, whatever order and number of notifications the ad layer sends;
// every notification closes the wait panel and brings the large banner back.
TEST(AfterBattleVideo, OnePayoutPerVideoInEveryOrder) {
  using Order = maxsdk::UnitConfig::RewardOrder;
  struct Case {
    const char* name;
    Order order;
    bool fills;
    std::vector<bool> heard;  // what the ad layer reports for the one press
    int cashAfter;            // first win of level 1 pays 100
  };
  for (const Case& k : {Case{"reward then hidden", Order::RewardThenHidden, true, {true, true}, 200},
                        Case{"hidden then reward", Order::HiddenThenReward, true, {true, true}, 200},
                        Case{"hidden alone", Order::NoReward, true, {true}, 200},
                        Case{"the video fails to load", Order::RewardThenHidden, false, {false}, 100}}) {
    SCOPED_TRACE(k.name);
    BattleWorld w({}, [&](maxsdk::SimulatedSdk& sdk) {
      sdk.unit("reward-1").rewardOrder = k.order;
      if (!k.fills) sdk.unit("reward-1").fill = maxsdk::UnitConfig::Fill::Never;
    });
    w.StartBattle(1);
    Screen* s = ShowResult(w, 1, true);
    w.Advance(6);  // past the interstitial that follows the battle
    ASSERT_EQ(w.rt.prefs().GetInt("cash"), 100);
    std::vector<bool> heard;
    struct Ear {
      std::vector<bool>* out;
      void On(bool r) { out->push_back(r); }
    } ear{&heard};
    mediation::_ads_manager::Instance()->UserEarnedReward.Subscribe(&ear, &Ear::On);
    EXPECT_TRUE(ringside::testing::Tap(w.rt, s->_2xButton.Get()->GetComponent<engine::Button>()));
    EXPECT_TRUE(mediation::_ads_manager::Instance()->adWaitCanvas.Get()->activeSelf());
    w.Advance(8);
    mediation::_ads_manager::Instance()->UserEarnedReward.Unsubscribe(&ear, &Ear::On);
    EXPECT_EQ(heard, k.heard);
    EXPECT_EQ(w.rt.prefs().GetInt("cash"), k.cashAfter);
    EXPECT_EQ(TextOf(s->Ttext), std::to_string(k.cashAfter));
    EXPECT_EQ(TextOf(s->RText), k.fills ? "200" : "100");
    EXPECT_EQ(Active(s->_2xButton), !k.fills);
    EXPECT_FALSE(mediation::_ads_manager::Instance()->adWaitCanvas.Get()->activeSelf());
    EXPECT_TRUE(w.MRecVisible());
  }
}

// A second video after the first pays again, once, on the doubled amount; notifications without
// a press pay nothing.
TEST(AfterBattleVideo, TwoVideosInARowPayOnceEach) {
  BattleWorld w;
  Screen* s = ShowResult(w, 1, true);
  auto& reward = mediation::_ads_manager::Instance()->UserEarnedReward;
  reward.Raise(true);
  EXPECT_EQ(w.rt.prefs().GetInt("cash"), 100) << "no press, no payout";
  s->rewardVideo();
  reward.Raise(true);
  reward.Raise(true);
  EXPECT_EQ(w.rt.prefs().GetInt("cash"), 200);
  s->rewardVideo();
  reward.Raise(false);
  reward.Raise(true);
  reward.Raise(true);
  EXPECT_EQ(w.rt.prefs().GetInt("cash"), 400);
  EXPECT_EQ(TextOf(s->RText), "400");
}

// The video's notifications come late (every SDK event lagged, as on a bad network day, some by
// more than the wait panel's 6 s) and the player goes on as soon as a tap reaches the buttons
// again: the doubling is paid all the same, once, whichever way the player left; the wait panel
// is down either way.
TEST(AfterBattleVideo, LateNotificationsPayOnceAfterThePlayerHasGoneOn) {
  struct Case {
    const char* name;
    const char* way;  // pressed as soon as the video has closed
    bool fills;
    int cashAfter;  // first win of level 1 pays 100
  };
  for (const Case& k : {Case{"next level", "LevelCompletePanel/NextButton", true, 200},
                        Case{"home", "LevelCompletePanel/HomeButton", true, 200},
                        Case{"repeat", "LevelCompletePanel/RepeatButton", true, 200},
                        Case{"the video fails to load", "LevelCompletePanel/NextButton", false, 100}}) {
    SCOPED_TRACE(k.name);
    BattleWorld w([](engine::PreferenceStore& p) { p.SetInt("RateUs", 1); },
                  [&](maxsdk::SimulatedSdk& sdk) {
                    if (!k.fills) sdk.unit("reward-1").fill = maxsdk::UnitConfig::Fill::Never;
                  });
    w.StartBattle(1);
    ShowResult(w, 1, true);
    w.Advance(6);  // past the interstitial that follows the battle
    maxsdk::ChaosConfig lagOnly;
    lagOnly.enabled = true;
    lagOnly.lagProbability = 1;
    lagOnly.maxLagSeconds = 20;
    lagOnly.swapRewardOrder = lagOnly.dropReward = lagOnly.displayFails = lagOnly.noFillStreak = 0;
    lagOnly.networkDrop = lagOnly.backgroundInShowDelay = 0;
    w.sdk->config().chaos = lagOnly;
    std::vector<double> heard;  // when a true came, on the real clock
    struct Ear {
      engine::Runtime* rt;
      std::vector<double>* out;
      void On(bool r) {
        if (r) out->push_back(rt->unscaledTime());
      }
    } ear{&w.rt, &heard};
    mediation::_ads_manager::Instance()->UserEarnedReward.Subscribe(&ear, &Ear::On);

    ASSERT_TRUE(w.Press("LevelCompletePanel/2xButton"));
    if (k.fills) {
      for (int i = 0; i < 2000 && !w.sdk->fullscreenShowing(); ++i) w.rt.Step();
      ASSERT_TRUE(w.sdk->fullscreenShowing());
      while (w.sdk->fullscreenShowing()) w.rt.Step();
    }
    // The wait panel covers the buttons until its time is up.
    for (int i = 0; i < 3000 && ringside::testing::TapBlockOf(w.rt, w.ButtonAt(k.way)) != engine::TapBlock::None; ++i)
      w.rt.Step();
    const double left = w.rt.unscaledTime();
    ASSERT_TRUE(w.Press(k.way));
    w.Advance(25);
    mediation::_ads_manager::Instance()->UserEarnedReward.Unsubscribe(&ear, &Ear::On);

    if (k.fills) {
      ASSERT_EQ(heard.size(), 2u) << "reward and hidden";
      EXPECT_GT(heard[0], left) << "both came after the player had left";
    }
    EXPECT_EQ(w.rt.prefs().GetInt("cash"), k.cashAfter);
    EXPECT_EQ(w.rt.prefs().GetInt("levels"), 1);
    EXPECT_EQ(mediation::_ads_manager::Instance()->rewardAwaited(), !k.fills) << "a false keeps it waiting";
    EXPECT_FALSE(mediation::_ads_manager::Instance()->adWaitCanvas.Get()->activeSelf());
  }
}

TEST(AfterBattleFlow, NextLevelLevelsAndStages) {
  struct Case {
    int from, to;
    bool stageDrawn;
  };
  for (const Case& k : {Case{1, 2, false}, Case{2, 3, true}, Case{19, 20, true}, Case{20, 20, true}}) {
    SCOPED_TRACE("from level " + std::to_string(k.from));
    BattleWorld w([](engine::PreferenceStore& p) { p.SetInt("RateUs", 1); });
    w.StartBattle(k.from);
    const fighting::StageOptions* stage = w.fw().selectedStage();
    Screen* s = ShowResult(w, k.from, true);
    w.rt.log().Clear();
    s->Next_Level();
    EXPECT_EQ(w.campaign().currentLevel, k.to);
    EXPECT_GE(w.campaign().currentEnemy, 1);
    EXPECT_LE(w.campaign().currentEnemy, 8);
    EXPECT_EQ(w.Logged("this"), k.stageDrawn);
    if (!k.stageDrawn) {
      EXPECT_EQ(w.fw().selectedStage(), stage);
    }
    EXPECT_EQ(w.screen()->kind(), fighting::ScreenKind::LoadingBattle);
  }
}

TEST(AfterBattleFlow, WhichWaysOnEndTheGame) {
  struct Case {
    const char* name;
    void (Screen::*action)();
    bool ends;
    fighting::ScreenKind next;
  };
  for (const Case& k :
       {Case{"stage selection", &Screen::GoToStageSelectionScreen, true, fighting::ScreenKind::StageSelection},
        Case{"character selection", &Screen::GoToCharacterSelectionScreen, false,
             fighting::ScreenKind::CharacterSelection},
        Case{"repeat", &Screen::RepeatBattle, true, fighting::ScreenKind::LoadingBattle}}) {
    SCOPED_TRACE(k.name);
    BattleWorld w;
    w.StartBattle(1);
    Screen* s = ShowResult(w, 1, false);
    ASSERT_NE(w.fight(), nullptr);
    (s->*k.action)();
    EXPECT_EQ(w.fight() == nullptr, k.ends);
    EXPECT_EQ(w.screen()->kind(), k.next);
  }
  // The main menu: the game ends first, the scene transition follows.
  BattleWorld w;
  w.StartBattle(1);
  Screen* s = ShowResult(w, 1, false);
  w.Advance(6);  // past the loss interstitial
  s->GoToMainMenu();
  EXPECT_EQ(w.fight(), nullptr);
  EXPECT_EQ(w.rt.activeSceneIndex(), scenes::GameScenes::kGame);
  w.Advance(0.5);
  EXPECT_EQ(w.rt.activeSceneIndex(), scenes::GameScenes::kLoading);
}

TEST(AfterBattleFlow, QuittingOnTheScreenKillsTheProcessAndARewardPanelClosesItsWholeTree) {
  BattleWorld w;
  ShowResult(w, 1, false);
  bool killed = false;
  const engine::Subscription kill = w.rt.app().process_killed().Listen([&] { killed = true; });
  w.rt.NotifyApplicationQuit();
  EXPECT_TRUE(killed);
  EXPECT_TRUE(w.rt.app().kill_requested());

  engine::GameObject* popup = w.rt.CreateObject("Popup");
  auto* panel = w.rt.CreateObject("Inner", w.rt.CreateObject("Frame", popup))->AddComponent<battle::rewardPanel>();
  panel->Close();
  w.rt.Step();
  EXPECT_EQ(w.rt.Find("Popup"), nullptr);
}

}  // namespace
