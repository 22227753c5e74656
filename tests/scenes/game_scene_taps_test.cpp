// Every button the game binds, on the real game scene, in a state where the player is meant to
// press it: a tap at its centre must reach it (nothing drawn over it, switched on, shown), and
// nothing else of that screen may be reachable then (a panel covers what lies under it).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "battle/battle_world.h"
#include "platform/engine/hit_test.h"
#include "support/tap.h"

namespace {

using namespace ringside;
using ringside::testing::BattleWorld;
using ringside::testing::PathOf;
using ringside::testing::Tap;

// Brings the world to the state and answers the object the button paths start from.
using Reach = std::function<engine::GameObject*(BattleWorld&)>;

// One row of the table. The first two fields only label a failure; prefs goes into the world's
// constructor, before reach brings up the screen.
struct State {
  const char* screen;
  const char* state;
  BattleWorld::Prefs prefs;
  Reach reach;
  // The complete list for this state, as paths below the object reach answers. A button that can
  // be tapped but is not listed fails the test just as a listed one out of reach does.
  std::vector<std::string> buttons;
};

// Goes down one name at a time, so "MovePanel/MoveBack" looks for MovePanel and then for MoveBack
// in it. The first name not found ends the walk with null; an empty path gives the base itself.
engine::GameObject* Find(engine::GameObject* base, const std::string& path) {
  std::stringstream in(path);
  for (std::string part; base && std::getline(in, part, '/');) base = base->FindChild(part);
  return base;
}

// Null both when the path leads nowhere and when the object there has no button.
engine::Button* ButtonOf(engine::GameObject* base, const std::string& path) {
  engine::GameObject* o = Find(base, path);
  return o ? o->GetComponent<engine::Button>() : nullptr;
}

// Null when no screen is up, which the test reports through its check on the base.
engine::GameObject* Screen(BattleWorld& w) { return w.screen() ? w.screen()->gameObject() : nullptr; }

// Shows a screen of the framework and lets its first two seconds run (controls that hide while
// an ad may come are back by then).
Reach Shown(void (fighting::Framework::*start)(float)) {
  return [start](BattleWorld& w) {
    (w.fw().*start)(0);
    // A little over the two seconds, so nothing hangs on a control coming back in exactly the last
    // frame.
    w.Advance(2.2);
    return Screen(w);
  };
}

// On character selection, taps `taps` first (a level, a panel's button), each followed by the
// 3 s the fight button's cover stays up.
Reach OnCharacterSelection(std::vector<std::string> taps) {
  // The list is captured by value because the returned function runs long after this call, when
  // the table is walked.
  return [taps](BattleWorld& w) {
    w.ShowCharacterSelection();
    w.Advance(0.5);
    for (const std::string& t : taps) {
      // The screen is looked up again for each tap, since the tap before may have replaced it. A
      // failed tap is reported, and the run goes on.
      EXPECT_TRUE(Tap(w.rt, ButtonOf(Screen(w), t))) << t;
      w.Advance(3.1);
    }
    return Screen(w);
  };
}

// Answers the manager's object and not the current screen's, because the paths to the pause button
// and the pause panel start there.
engine::GameObject* Battle(BattleWorld& w) {
  w.StartBattle(3);
  w.Advance(0.6);
  return w.manager()->gameObject();
}

// The after-battle screen of `level` once its interstitial has come and gone.
Reach Result(int level, bool won) {
  return [level, won](BattleWorld& w) {
    // Level and outcome are in place before the screen starts, so no battle has to be fought to
    // see a win or a loss.
    w.campaign().currentLevel = level;
    w.fw().isLevelComplete = won;
    w.fw().StartAfterBattleScreen(0);
    w.Advance(8);
    return Screen(w);
  };
}

// Both ends are included: from 0 to 10 gives eleven paths. A start above the end gives an empty
// list.
std::vector<std::string> Numbered(const std::string& prefix, int from, int to, const std::string& suffix = "") {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(prefix + std::to_string(i) + suffix);
  return out;
}

// The table of states. Where a panel lies over a screen, only what is still in reach is listed:
// with the quit question open, just its yes and no. States that need a further step first call one
// of the helpers above and then tap or wait.
std::vector<State> States() {
  // An empty Prefs changes no stored value. Only the second-page state passes one: with "levels"
  // at 12 it lists Level11 to Level13, while the first page with nothing stored lists Level1
  // alone.
  const auto none = BattleWorld::Prefs{};
  return {
      {"main menu",
       "up",
       none,
       Shown(&fighting::Framework::StartMainMenuScreen),
       {"VersusMode", "StoryMode", "Training", "NetworkPlay", "Options", "Credits", "Quit", "RateUs", "More",
        "Privacy"}},
      {"main menu",
       "more games open",
       none,
       [](BattleWorld& w) {
         engine::GameObject* s = Shown(&fighting::Framework::StartMainMenuScreen)(w);
         // No time passes after this tap, so the panel has to be open and cover the menu at once.
         EXPECT_TRUE(Tap(w.rt, ButtonOf(s, "More")));
         return s;
       },
       {"MovePanel/CrossPromo1", "MovePanel/CrossPromo2", "MovePanel/MoveBack"}},
      {"main menu",
       "quit asked",
       none,
       [](BattleWorld& w) {
         engine::GameObject* s = Shown(&fighting::Framework::StartMainMenuScreen)(w);
         EXPECT_TRUE(Tap(w.rt, ButtonOf(s, "Quit")));
         w.Advance(6);  // the interstitial it asks for comes and goes
         return s;
       },
       {"QuitPanel/QuitYes", "QuitPanel/QuitNo"}},
      {"versus mode",
       "up",
       none,
       Shown(&fighting::Framework::StartVersusModeScreen),
       {"Fight", "Store", "PlayerVsPlayer", "CpuVsCpu", "Back"}},
      {"game mode selection",
       "up",
       none,
       Shown(&fighting::Framework::StartGameModeSelectionScreen),
       {"Campaign", "QuickFight", "VersusMode", "PromoTile", "Back"}},
      {"character selection",
       "levels, first page",
       none,
       OnCharacterSelection({}),
       {"LevelSelctionPanel/Page1/Level1", "LevelSelctionPanel/RightButton", "LevelSelctionPanel/StoreButton",
        "BackButton"}},
      {"character selection",
       "levels, second page",
       [](engine::PreferenceStore& p) { p.SetInt("levels", 12); },
       OnCharacterSelection({}),
       {"LevelSelctionPanel/Page2/Level11", "LevelSelctionPanel/Page2/Level12", "LevelSelctionPanel/Page2/Level13",
        "LevelSelctionPanel/LeftButton", "LevelSelctionPanel/StoreButton", "BackButton"}},
      {"character selection",
       "a level chosen",
       none,
       OnCharacterSelection({"LevelSelctionPanel/Page1/Level1"}),
       {"LevelSelctionPanel/FightButton", "LevelSelctionPanel/Page1/Level1", "LevelSelctionPanel/RightButton",
        "LevelSelctionPanel/StoreButton", "BackButton"}},
      {"character selection", "fighters after the fight button", none,
       OnCharacterSelection({"LevelSelctionPanel/Page1/Level1", "LevelSelctionPanel/FightButton"}),
       [] {
         // Built in a lambda called on the spot, because a braced list cannot join generated paths
         // with single ones.
         std::vector<std::string> b = Numbered("Characters/Character", 0, 10);
         b.push_back("BackButton");
         return b;
       }()},
      {"character selection",
       "the store closed: no panel, no level",
       none,
       OnCharacterSelection({"LevelSelctionPanel/StoreButton", "StorePanel/CloseButton"}),
       {"BackButton"}},
      {"character store", "open, characters locked", none, OnCharacterSelection({"LevelSelctionPanel/StoreButton"}),
       [] {
         // Items count from 1 here, unlike the characters above, giving paths such as
         // StorePanel/PlayerContent/Item1/Controls/BuyButton. The back button is listed as well,
         // so the open store must not cover it.
         std::vector<std::string> b = Numbered("StorePanel/PlayerContent/Item", 1, 7, "/Controls/BuyButton");
         b.push_back("StorePanel/CloseButton");
         b.push_back("BackButton");
         return b;
       }()},
      {"stage selection",
       "after both fighters",
       none,
       [](BattleWorld& w) {
         // The two character taps choose the fighters and lead on to another screen. What the
         // helper answers is ignored, and the screen is asked for again after the wait.
         OnCharacterSelection({"LevelSelctionPanel/Page1/Level1", "LevelSelctionPanel/FightButton",
                               "Characters/Character0", "Characters/Character1"})(w);
         w.Advance(0.2);
         // Names the real trouble if the screen did not change; otherwise only missing stage
         // buttons would be reported.
         EXPECT_EQ(w.screen()->kind(), fighting::ScreenKind::StageSelection);
         return Screen(w);
       },
       {"Stages/Stage0", "Stages/Stage1", "Stages/Stage2", "Stages/Stage3", "BackButton"}},
      {"options",
       "up",
       none,
       Shown(&fighting::Framework::StartOptionsScreen),
       {"AIEngine", "Credits", "Privacy", "Back"}},  // the controls button is the framework's to show
      {"options",
       "credits open",
       none,
       [](BattleWorld& w) {
         engine::GameObject* s = Shown(&fighting::Framework::StartOptionsScreen)(w);
         EXPECT_TRUE(Tap(w.rt, ButtonOf(s, "Credits")));
         return s;
       },
       {"CreditsPanel/Close"}},
      {"credits", "up", none, Shown(&fighting::Framework::StartCreditsScreen), {"Back"}},
      {"network", "up", none, Shown(&fighting::Framework::StartNetworkGameScreen), {"Host", "Join", "Back"}},
      {"host game", "up", none, Shown(&fighting::Framework::StartHostGameScreen), {"Host", "Back"}},
      {"join game", "up", none, Shown(&fighting::Framework::StartJoinGameScreen), {"Join", "Back"}},
      {"connection lost", "up", none, Shown(&fighting::Framework::StartConnectionLostScreen), {"Back"}},
      {"battle", "a round under way", none, Battle, {"Controls/PauseButton"}},
      {"battle",
       "paused, after its ad",
       none,
       [](BattleWorld& w) {
         engine::GameObject* m = Battle(w);
         EXPECT_TRUE(Tap(w.rt, ButtonOf(m, "Controls/PauseButton")));
         // Lets the ad that comes with pausing run its course, as the panel's buttons are only
         // expected in reach after it.
         w.Advance(6);
         return m;
       },
       {"PauseCanvas/PausePanel/ResumeButton", "PauseCanvas/PausePanel/RestartButton",
        "PauseCanvas/PausePanel/HomeButton"}},
      {"battle",
       "the break after a won round",
       none,
       [](BattleWorld& w) {
         w.StartBattle(3);
         w.PlayRound(1);
         w.Advance(8);
         // Unlike the other two battle states, this one starts from the current screen, since the
         // round-complete panel hangs below that.
         return Screen(w);
       },
       {"RoundCompletePanel/ContinueButton", "RoundCompletePanel/PromoTile"}},
      {"pause",
       "the framework's pause screen",
       none,
       [](BattleWorld& w) {
         Battle(w);
         // Pauses through the framework and not through the button, which brings up another pause
         // screen than the panel above, owned by the battle GUI.
         w.fw().PauseGame(true);
         w.Advance(2.1);
         return w.fw().battleGUI()->pauseScreenInstance()->gameObject();
       },
       {"ResumeButton", "RestartButton", "HomeButton"}},
      {"pause",
       "going home asked",
       none,
       [](BattleWorld& w) {
         Battle(w);
         w.fw().PauseGame(true);
         w.Advance(2.1);
         engine::GameObject* p = w.fw().battleGUI()->pauseScreenInstance()->gameObject();
         EXPECT_TRUE(Tap(w.rt, ButtonOf(p, "HomeButton")));
         // The dialog lies below the same pause screen, so the base stays as it was. The resume
         // and restart buttons are not listed: the dialog has to cover them.
         return p;
       },
       {"ConfirmationDialog/YesButton", "ConfirmationDialog/NoButton"}},
      {"after battle",
       "a win",
       none,
       Result(3, true),
       {"LevelCompletePanel/2xButton", "LevelCompletePanel/NextButton", "LevelCompletePanel/RepeatButton",
        "LevelCompletePanel/HomeButton"}},
      {"after battle",
       "the rate-us prompt",
       none,
       Result(2, true),
       {"RateUsPanel/RateButton", "RateUsPanel/LaterButton"}},
      // The prompt is a box over the win layout, whose buttons below it stay in reach.
      {"after battle",
       "the promotion after level 20",
       none,
       Result(20, true),
       {"PromotionPanel/TryButton", "PromotionPanel/LaterButton", "LevelCompletePanel/NextButton",
        "LevelCompletePanel/RepeatButton", "LevelCompletePanel/HomeButton"}},
      {"after battle",
       "a loss",
       none,
       Result(3, false),
       {"LevelFailPanel/RetryButton", "LevelFailPanel/StageButton", "LevelFailPanel/CharacterButton",
        "LevelFailPanel/HomeButton"}},
  };
}

// The buttons under `o` that a tap reaches, by their paths below `base`.
void Reachable(const engine::TapMap& map, const engine::GameObject& o, const std::string& path,
               std::vector<std::string>& out) {
  // Goes through every descendant but not the base itself, and carries on below buttons and hidden
  // objects as well; whether a tap gets through is left to the map. Paths come out in the form the
  // table uses: "Back" for a direct child, "StorePanel/CloseButton" one level further down.
  for (const auto& child : o.children()) {
    const std::string at = path.empty() ? child->name() : path + "/" + child->name();
    if (const auto* b = child->GetComponent<engine::Button>(); b && map.Reach(*b).block == engine::TapBlock::None)
      out.push_back(at);
    Reachable(map, *child, at, out);
  }
}

TEST(GameSceneTaps, EveryBoundButtonIsReachableWhereThePlayerIsMeantToPressIt) {
  for (const State& s : States()) {
    SCOPED_TRACE(std::string(s.screen) + ", " + s.state);
    // A new world for each state, so taps, preferences and ads of one row cannot leak into the
    // next.
    BattleWorld w(s.prefs);
    engine::GameObject* base = s.reach(w);
    // An ASSERT ends the whole test, not just this state, so the rows after it do not run until it
    // is mended.
    ASSERT_NE(base, nullptr);
    // Made only after reach has finished, so it is asked about the screen as the player would find
    // it.
    const engine::TapMap map(w.rt);
    for (const std::string& path : s.buttons) {
      const engine::Button* b = ButtonOf(base, path);
      ASSERT_NE(b, nullptr) << path;
      const engine::TapReach r = map.Reach(*b);
      // Looks at the listed buttons one by one, because a failure here can say why the tap is
      // stopped and what covers the button. The comparison below could only say that a path is
      // missing.
      EXPECT_EQ(r.block, engine::TapBlock::None)
          << path << ": " << engine::TapBlockText(r.block) << (r.cover ? " by " + PathOf(r.cover) : "");
    }
    std::vector<std::string> reachable;
    Reachable(map, *base, "", reachable);
    // Sorted copies, since the table is ordered for reading and the walk follows the object tree.
    // Comparing whole lists also catches two buttons under one path, which would turn up twice.
    std::vector<std::string> listed = s.buttons;
    std::sort(listed.begin(), listed.end());
    std::sort(reachable.begin(), reachable.end());
    EXPECT_EQ(reachable, listed) << "what else a tap reaches there";
  }
}

}  // namespace
