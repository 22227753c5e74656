// The campaign's rules inside the framework's own steps: the fighter draw, the hit power on
// player 2, and the stage step with its interstitial.
#include <gtest/gtest.h>

#include <set>

#include "campaign/campaign_world.h"
#include "flow/default_stage_selection_screen.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/fighter.h"
#include "platform/fighting/scripted_input.h"

namespace {

using namespace ringside;
using fighting::InputButton;
using fighting::ScreenKind;
using fighting::ScriptedInput;
using ringside::testing::CampaignWorld;

// One scripted press that begins at 0 and carries only `b`, so a test gets its attack without
// timing the input to the fight.
std::shared_ptr<ScriptedInput> Holding(InputButton b) {
  return std::make_shared<ScriptedInput>(std::vector<ScriptedInput::Press>{{0, 1000, ScriptedInput::Buttons({b})}});
}

// The same portrait is pressed in every pass, so a pick that followed the pointer would put a
// single id in the set; eleven different ids show that the choice ignores it.
TEST(CampaignRules, TheFighterIsDrawnWhateverThePlayerPointsAt) {
  CampaignWorld w;
  std::set<std::string> drawn;
  for (int i = 0; i < 60; ++i) {
    // Showing the screen again has to clear the previous pass's picks. Otherwise this press would
    // count as the second pick and fill player 2, which the check below rules out.
    w.ShowCharacterSelection();
    w.OpenGrid();
    w.Press("Characters/Character3");
    ASSERT_NE(w.fw().GetPlayer(1), nullptr);
    EXPECT_EQ(w.fw().GetPlayer(2), nullptr) << "one pick, one fighter";
    drawn.insert(w.fw().GetPlayer(1)->id);
  }
  EXPECT_EQ(drawn.size(), 11u) << "every one of the eleven comes up";

  // The second pick goes to player 2 and the choice is complete: on to stage selection.
  w.Press("Characters/Character3");
  // The screen was not shown again after the last pass, so player 1 still holds that pick and this
  // press falls to player 2.
  EXPECT_NE(w.fw().GetPlayer(2), nullptr);
  w.rt.AdvanceFrames(2);
  EXPECT_EQ(w.screen()->kind(), ScreenKind::StageSelection);
}

TEST(CampaignRules, ADrawOutsideTheSelectableCharactersChoosesNobody) {
  CampaignWorld w;
  // Leaves fighter0 as the only selectable character, so index 0 is the only draw that can name
  // somebody.
  for (auto& c : w.fw().config->characters) c.lockedInVersusMode = c.id != "fighter0";
  w.ShowCharacterSelection();
  w.OpenGrid();
  int refused = 0;
  // A refused draw leaves player 1 empty, so the next press is again player 1's pick; the loop
  // ends at the first accepted draw.
  for (int i = 0; i < 40 && !w.fw().GetPlayer(1); ++i) {
    w.Press("Characters/Character0");
    if (!w.fw().GetPlayer(1)) ++refused;
  }
  // At least one refusal proves that the draw is not narrowed to the selectable characters. Each
  // refusal must also log exactly one line.
  EXPECT_GT(refused, 0);
  EXPECT_EQ(w.LoggedStartingWith("Character selection: drawn character "), refused);
  ASSERT_NE(w.fw().GetPlayer(1), nullptr) << "index 0 is drawn sooner or later";
  EXPECT_EQ(w.fw().GetPlayer(1)->id, "fighter0");
}

// The level's hit power is added to the attack's own damage, and only when player 2 is hit. Level
// 3 against enemy 0 gives 10 + 100 = 110 and leaves 890; level 4 against enemy 6 gives 10 + 60 =
// 70. The power comes after the throw's cut to 999, so at level 3 the throw takes the whole 1000
// and knocks out, while at level 4 against enemy 0 nothing is added and 1 life remains. Player 2's
// own jab stays at 10.
TEST(CampaignRules, PlayerTwoTakesTheHitPowerOfTheLevelOnEveryHit) {
  struct Case {
    int level, enemy;
    InputButton attack;
    int attacker;
    float damage, lifeAfter;
  };
  // Life 1000; the jab does 10, the throw 5000 but may not knock out (cut to 999).
  for (const Case& c : {Case{3, 0, InputButton::Light, 1, 110, 890}, Case{4, 6, InputButton::Light, 1, 70, 930},
                        Case{4, 0, InputButton::Light, 1, 10, 990}, Case{3, 2, InputButton::Special, 1, 1000, 0},
                        Case{4, 0, InputButton::Special, 1, 999, 1}, Case{3, 0, InputButton::Light, 2, 10, 990}}) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << " enemy " << c.enemy << " attacker " << c.attacker);
    CampaignWorld w;
    w.fw().SetInputSource(c.attacker, Holding(c.attack));
    // `3 - attacker` is the other player (1 gives 2, 2 gives 1). Its empty script keeps it idle,
    // so the first hit recorded belongs to the attacker under test.
    w.fw().SetInputSource(3 - c.attacker, std::make_shared<ScriptedInput>(std::vector<ScriptedInput::Press>{}));
    w.ShowCharacterSelection();
    // Level and enemy must be in place before the fighters are picked, because the hit power is
    // fixed at player 1's pick and not read again later.
    w.campaign().currentLevel = c.level;
    w.campaign().currentEnemy = c.enemy;
    std::vector<fighting::HitInfo> hits;
    struct Sink {
      std::vector<fighting::HitInfo>* out;
      void On(const fighting::HitInfo& h) { out->push_back(h); }
    } sink{&hits};
    w.fw().OnHit.Subscribe(&sink, &Sink::On);
    w.ReachBattle();
    ASSERT_NE(w.fw().battle(), nullptr);
    w.rt.AdvanceSeconds(1.5);
    ASSERT_FALSE(hits.empty());
    // Only the first hit is compared: the button stays held, and a later hit would start from a
    // life bar already lowered.
    EXPECT_EQ(hits.front().defender->playerNum, 3 - c.attacker);
    EXPECT_FLOAT_EQ(hits.front().damage, c.damage);
    EXPECT_FLOAT_EQ(hits.front().lifeAfter, c.lifeAfter);
    if (c.lifeAfter == 0) {
      EXPECT_EQ(hits.front().defender->state, fighting::FighterState::KnockedOut);
    }
    // `sink` is declared after the world and so is destroyed before it; the subscription has to
    // end while both exist.
    w.fw().OnHit.Unsubscribe(&sink, &Sink::On);
  }
}

// The hit power is worked out once, at player 1's pick: level 4 with enemy 6 gives 60. Neither a
// new enemy nor player 2's pick works it out again.
TEST(CampaignRules, TheNextLevelKeepsTheHitPowerItWasGiven) {
  CampaignWorld w;
  w.ShowCharacterSelection();
  w.OpenGrid();
  w.campaign().currentLevel = 4;
  w.campaign().currentEnemy = 6;
  w.Press("Characters/Character0");
  EXPECT_EQ(w.campaign().currentHitPower, 60);
  w.campaign().currentEnemy = 2;  // as the after-battle screen's next level does
  EXPECT_EQ(w.campaign().currentHitPower, 60);
  w.Press("Characters/Character0");  // player 2's pick leaves it as it is
  EXPECT_EQ(w.campaign().currentHitPower, 60);
}

struct StageStep {
  int level;
  int notFirstSession;  // -1: absent
  bool interstitial;
};

class StageStepTest : public ::testing::TestWithParam<StageStep> {};

// Both conditions are needed: level 1 gets no ad even with the flag at 1, and level 2 gets none
// while the flag is 0 or absent. Every row ends with the flag at 1, so the step itself opens the
// way for the next battle's ad.
TEST_P(StageStepTest, AnInterstitialFromLevelTwoOnceTheFirstBattleWasPlayed) {
  const StageStep s = GetParam();
  CampaignWorld w([&](engine::PreferenceStore& p) {
    if (s.notFirstSession >= 0) p.SetInt("NotFirstSession", s.notFirstSession);
  });
  w.ShowCharacterSelection();
  w.campaign().currentLevel = s.level;
  w.PickFighters();
  ASSERT_EQ(w.screen()->kind(), ScreenKind::StageSelection);
  // Counted just before the press, so that interstitials shown on the way here do not matter.
  const int shows = w.sdk->Count("Show", "inter-1");
  ASSERT_TRUE(w.Press("Stages/Stage2"));
  EXPECT_EQ(w.Logged("here1"), s.interstitial);
  if (s.interstitial) {
    EXPECT_EQ(w.screen()->kind(), ScreenKind::StageSelection) << "waits for the ad";
    EXPECT_EQ(w.fw().selectedStage(), &w.fw().config->stages[2]);
    EXPECT_EQ(w.rt.prefs().GetInt("NotFirstSession", 0), 1);
    w.rt.AdvanceSeconds(0.3);  // the overlay's 0.2 s, then the hand-over raises ClosedInterstitial
    EXPECT_EQ(w.sdk->Count("Show", "inter-1"), shows + 1);
  } else {
    EXPECT_EQ(w.sdk->Count("Show", "inter-1"), shows);
  }
  ASSERT_NE(w.screen(), nullptr);
  EXPECT_EQ(w.screen()->kind(), ScreenKind::LoadingBattle);
  EXPECT_EQ(w.rt.prefs().GetInt("NotFirstSession", 0), 1);
  // The fallback's message must be absent: with an ad the step went on through the notification,
  // not because the wait ran out.
  EXPECT_FALSE(w.Logged("Stage selection: no interstitial was shown; going on to the battle"));
}

INSTANTIATE_TEST_SUITE_P(CampaignRules, StageStepTest,
                         ::testing::Values(StageStep{1, 1, false}, StageStep{2, 0, false}, StageStep{2, -1, false},
                                           StageStep{2, 1, true}, StageStep{20, 1, true}));

TEST(CampaignRules, TheStageStepGoesOnWhenTheAdLayerRaisesNothing) {
  // An interstitial that is not ready is loaded on the show request; the adapter's gate refuses
  // that load offline or short of memory, and a placeholder network serves nothing: no load
  // failure, no hand-over, no callback. A player who taps the stage again while the screen
  // waits does not make the wait start over (it did, and a tapping player stayed there).
  struct Way {
    const char* name;
    // Whether the ad unit can still fill. It stays true for the placeholder case, so that nothing
    // is shown because of the network choice and not for lack of an ad.
    bool filled;
    std::function<void(CampaignWorld&)> spoil;
  };
  const Way ways[] = {
      {"network lost", false,
       [](CampaignWorld& w) { w.rt.app().set_reachability(engine::NetworkReachability::NotReachable); }},
      {"memory low", false,
       [](CampaignWorld& w) {
         applovin::AdsManager_Applovin::Instance()->isMemoryThreshold = true;
         std::ofstream(w.dir.path() / "meminfo") << "MemTotal: 8000000 kB\nMemAvailable: 100000 kB\n";
       }},
      {"placeholder first", true,
       [](CampaignWorld& w) {
         // What an automatic load through a placeholder-first list leaves behind.
         w.facade()->interstitialList = {mediation::NetworkType::Admob};
         w.facade()->currentNetworkTypeInterstitial = mediation::NetworkType::UTM;
       }},
      {"interstitials off", false,
       [](CampaignWorld&) { applovin::AdsManager_Applovin::Instance()->isInterstitial = false; }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    CampaignWorld w([](engine::PreferenceStore& p) { p.SetInt("NotFirstSession", 1); },
                    [&](maxsdk::SimulatedSdk& sdk) {
                      // Without this an interstitial loaded during the setup could be ready, and
                      // the press would show it without needing the load that `spoil` blocks.
                      if (!way.filled) sdk.unit("inter-1").fill = maxsdk::UnitConfig::Fill::Never;
                    });
    w.ShowCharacterSelection();
    w.campaign().currentLevel = 5;
    w.PickFighters();
    int closed = 0;
    struct Count {
      int* n;
      void On() { ++*n; }
    } counter{&closed};
    mediation::_ads_manager::Instance()->ClosedInterstitial.Subscribe(&counter, &Count::On);
    // Spoiled only now, so the screens before the stage step ran under normal conditions.
    way.spoil(w);
    ASSERT_TRUE(w.Press("Stages/Stage0"));
    // The extra taps come 0.5, 1.0 and 1.5 s after the first press. The screen still waits at 1.9
    // s and has moved on at 2.1 s, so the wait is counted from the first press; a wait restarted
    // by the last tap would run well past that.
    for (int tap = 0; tap < 3; ++tap) {
      w.rt.AdvanceSeconds(0.5);
      ASSERT_TRUE(w.Press("Stages/Stage0"));
    }
    w.rt.AdvanceSeconds(0.4);
    // Rules out the ordinary way onward: the move to the battle below can only come from the
    // screen's own time limit.
    EXPECT_EQ(closed, 0) << "the ad layer said nothing";
    EXPECT_EQ(w.LoggedStartingWith("here1"), 1) << "one request for one stage";
    EXPECT_EQ(w.screen()->kind(), ScreenKind::StageSelection);
    w.rt.AdvanceSeconds(0.2);
    EXPECT_EQ(w.screen()->kind(), ScreenKind::LoadingBattle);
    EXPECT_TRUE(w.Logged("Stage selection: no interstitial was shown; going on to the battle"));
    mediation::_ads_manager::Instance()->ClosedInterstitial.Unsubscribe(&counter, &Count::On);
  }
}

// The notification is shared by the whole game, so the stage screen may act on it only after a
// stage was pressed and its request is pending. Here no stage has been pressed yet.
TEST(CampaignRules, AClosedInterstitialNobodyWaitsForLeavesTheStageScreenAlone) {
  CampaignWorld w;
  w.ShowCharacterSelection();
  w.PickFighters();
  mediation::_ads_manager::Instance()->ClosedInterstitial.Raise();  // a load failing elsewhere
  // Two frames are also what the move from character to stage selection is given above, so a wrong
  // move would have time to show.
  w.rt.AdvanceFrames(2);
  EXPECT_EQ(w.screen()->kind(), ScreenKind::StageSelection);
}

}  // namespace

namespace {

// Walks the whole path twice in one world, so the second pass depends on what the first stored:
// the stage step of level 1 sets the flag that lets level 2 show its ad.
TEST(CampaignRules, FromLevelOneThroughTheStageStepIntoABattleAndOnToLevelTwosAd) {
  CampaignWorld w;
  w.ShowCharacterSelection();
  ASSERT_TRUE(w.Press(std::string("LevelSelctionPanel/Page1/Level1")));
  ASSERT_TRUE(w.Press("LevelSelctionPanel/FightButton"));
  EXPECT_EQ(w.fw().config->selectedDifficulty, 0);
  w.rt.AdvanceSeconds(3.1);  // the fight cover
  // The first press picks for player 1, the second for player 2, which completes the choice.
  ASSERT_TRUE(w.Press("Characters/Character4"));
  ASSERT_TRUE(w.Press("Characters/Character4"));
  EXPECT_EQ(w.campaign().currentHitPower, 100);
  w.rt.AdvanceFrames(2);
  ASSERT_EQ(w.screen()->kind(), ScreenKind::StageSelection);
  const int shows = w.sdk->Count("Show", "inter-1");
  ASSERT_TRUE(w.Press("Stages/Stage1"));
  EXPECT_EQ(w.screen()->kind(), ScreenKind::LoadingBattle) << "level 1: no ad";
  EXPECT_EQ(w.rt.prefs().GetInt("NotFirstSession", 0), 1);
  w.rt.AdvanceSeconds(3.1);
  fighting::Battle* battle = w.fw().battle();
  ASSERT_NE(battle, nullptr);
  EXPECT_EQ(&battle->stage(), &w.fw().config->stages[1]);
  EXPECT_TRUE(w.fw().IsCpuControl(2));
  EXPECT_EQ(w.sdk->Count("Show", "inter-1"), shows);

  // Level 2 after the first battle: the stage step shows the interstitial and goes on with it.
  w.rt.prefs().SetInt("levels", 1);
  w.ShowCharacterSelection();
  ASSERT_TRUE(w.Press(std::string("LevelSelctionPanel/Page1/Level2")));
  ASSERT_TRUE(w.Press("LevelSelctionPanel/FightButton"));
  w.PickFighters();
  ASSERT_TRUE(w.Press("Stages/Stage0"));
  EXPECT_EQ(w.screen()->kind(), ScreenKind::StageSelection);
  w.rt.AdvanceSeconds(0.3);
  // Compared with the count taken before level 1's stage press: level 1 added none, so the single
  // new show belongs to level 2.
  EXPECT_EQ(w.sdk->Count("Show", "inter-1"), shows + 1);
  EXPECT_EQ(w.screen()->kind(), ScreenKind::LoadingBattle);
  EXPECT_FALSE(w.AnyBannerVisible());
  w.rt.AdvanceSeconds(12);  // the ad runs and closes, then the splash's 3 s
  ASSERT_NE(w.fw().battle(), nullptr);
  EXPECT_EQ(&w.fw().battle()->stage(), &w.fw().config->stages[0]);
  EXPECT_EQ(w.campaign().currentHitPower, 100);
}

}  // namespace
