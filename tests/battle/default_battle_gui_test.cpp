#include <gtest/gtest.h>

#include <set>

#include "battle/battle_world.h"

namespace {

using namespace ringside;
using ringside::testing::BattleWorld;
using ringside::testing::Tap;

bool Active(const engine::Weak<engine::GameObject>& o) { return o.Get() && o.Get()->activeSelf(); }

// Player 1 takes round 1 of three: the break opens once, with its interstitial and freeze, and
// round 2 waits for the continue control; winning round 2 opens no second break.
TEST(BattleBreak, FirstRoundPlayerOneWinsOpensTheBreakOnceAndWaitsForContinue) {
  BattleWorld w;
  w.StartBattle(3);
  auto* gui = w.gui();
  w.PlayRound(1);
  EXPECT_TRUE(w.fw().isRoundComplete);
  EXPECT_TRUE(Active(gui->roundcompletepanel));
  EXPECT_FALSE(w.fw().touchController()->enabled());
  EXPECT_FALSE(Active(gui->bannerPanel));
  w.Advance(0.1);
  EXPECT_TRUE(w.Logged("here3"));
  w.Advance(8);  // the ad shows and closes
  EXPECT_EQ(w.sdk->Count("Show", "inter-1"), 1);
  EXPECT_EQ(w.rt.timeScale(), 0.0f) << "frozen under the break";
  EXPECT_TRUE(Active(gui->largeBannerPanel));
  EXPECT_TRUE(w.MRecVisible());
  EXPECT_TRUE(Active(gui->objectsToToggle[0]));
  EXPECT_EQ(w.fight()->round(), 1) << "round 2 waits for the continue control";

  auto* cont = gui->objectsToToggle[0].Get()->GetComponent<engine::Button>();
  EXPECT_TRUE(Tap(w.rt, cont));
  EXPECT_EQ(w.rt.timeScale(), 1.0f);
  EXPECT_FALSE(w.fw().isRoundComplete);
  EXPECT_FALSE(Active(gui->roundcompletepanel));
  EXPECT_FALSE(Active(gui->largeBannerPanel));
  EXPECT_FALSE(w.MRecVisible());
  w.Advance(0.1);
  EXPECT_EQ(w.fight()->round(), 2);
  EXPECT_TRUE(w.SmallBannerVisible()) << "back with the round's start";
  EXPECT_TRUE(w.fw().touchController()->enabled());

  w.PlayRound(1);
  EXPECT_FALSE(w.fw().isRoundComplete);
  EXPECT_EQ(w.sdk->Count("Show", "inter-1"), 1);
  EXPECT_EQ(w.fw().currentScreen()->gameObject()->FindChild("MainAlert")->GetComponent<engine::Text>()->text(),
            "You Win");
}

// Player 2 takes round 1: no break, round 2 at once; the break comes with player 1's first round.
TEST(BattleBreak, PlayerTwoWinningRoundOneOpensNoBreak) {
  BattleWorld w;
  w.StartBattle(3);
  w.PlayRound(2);
  EXPECT_FALSE(w.fw().isRoundComplete);
  w.Advance(0.1);
  EXPECT_EQ(w.fight()->round(), 2);
  EXPECT_FALSE(w.Logged("here3"));
  w.PlayRound(1);
  EXPECT_TRUE(w.fw().isRoundComplete);
  EXPECT_TRUE(Active(w.gui()->roundcompletepanel));
}

// Leaving from the pause panel in the middle of the break does not leave the flag raised for
// the next battle.
TEST(BattleBreak, LeavingMidBreakLowersTheFlag) {
  BattleWorld w;
  w.StartBattle(3);
  w.PlayRound(1);
  ASSERT_TRUE(w.fw().isRoundComplete);
  w.manager()->restartGame();
  w.Advance(0.1);
  EXPECT_FALSE(w.fw().isRoundComplete);
}

// The decision looks at fighter 1's displayed life bar only, so a time-out lost with life left
// counts as won; the level's events go out with the level either way, and both names come from
// fighter 1's list.
TEST(BattleDecision, YouWinYouLoseAndTheLevelsEvents) {
  struct Case {
    const char* name;
    int roundWinner;  // who attacks each round
    int p2Hits;       // time-out case: player 2 lands one kick, then both wait
    const char* announced;
    bool complete;
  };
  for (const Case& k :
       {Case{"knockout by player 1", 1, -1, "You Win", true}, Case{"knockout by player 2", 2, -1, "You Lose", false},
        Case{"time-out, player 2 ahead, player 1 alive", 0, 1, "You Win", true}}) {
    SCOPED_TRACE(k.name);
    BattleWorld w({}, {}, [](fighting::GlobalConfig& c) { c.rounds.roundTime = 3; });
    w.StartBattle(7);
    auto* gui = w.gui();
    gui->completepanel_counter = 2;
    std::vector<std::string> alerts;
    struct Catch {
      std::vector<std::string>* out;
      void Alert(const std::string& m, fighting::Fighter* f) {
        if (!f) out->push_back(m);
      }
    } c{&alerts};
    w.fw().OnNewAlert.Subscribe(&c, &Catch::Alert);
    for (int round = 0; round < 2; ++round) {
      if (k.roundWinner == 0) {
        w.p2->hits = 1;
        w.PlayRound(2, 10);
      } else {
        w.PlayRound(k.roundWinner);
      }
      w.Advance(0.05);
    }
    w.fw().OnNewAlert.Unsubscribe(&c, &Catch::Alert);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back(), k.announced);
    EXPECT_EQ(w.fw().isLevelComplete, k.complete);
    w.Advance(1.5);
    EXPECT_NE(w.after(), nullptr) << "the game ended";
    EXPECT_TRUE(w.Logged("Game Ended... "));
    const auto names = w.analytics->Names();
    EXPECT_EQ(names.front(), "Level_Start");
    EXPECT_EQ(names.back(), "Level_Complete");
    EXPECT_EQ(w.analytics->events.front().second.at("level"), 7);
    EXPECT_EQ(w.analytics->events.back().second.at("level"), 7);
  }
}

// Both panels' names are drawn (independently) from fighter 1's list, never fighter 2's.
TEST(BattleDecision, BothNamesComeFromFighterOnesList) {
  std::set<std::string> seen;
  for (int battle = 0; battle < 20; ++battle) {
    BattleWorld w;
    w.rt.app().random().seed(static_cast<std::uint64_t>(battle));
    w.StartBattle(1);
    auto* gui = w.gui();
    const auto& list = gui->player1Name_Player;
    const std::string a = gui->player1GUI.name.Get()->text(), b = gui->player2GUI.name.Get()->text();
    EXPECT_NE(std::find(list.begin(), list.end(), a), list.end()) << a;
    EXPECT_NE(std::find(list.begin(), list.end(), b), list.end()) << b;
    seen.insert(a);
    seen.insert(b);
  }
  EXPECT_GT(seen.size(), 5u) << "drawn, not fixed";
}

}  // namespace
