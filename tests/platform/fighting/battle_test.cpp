#include <gtest/gtest.h>

#include <cmath>

#include "platform/fighting/battle_gui.h"
#include "platform/fighting/fighting_fixture.h"
#include "platform/fighting/touch_controller.h"

namespace ringside::testing {
namespace {

using fighting::Battle;
using fighting::InputButton;
using fighting::ScriptedInput;

using BattleTest = FightingTest;

// Without a battle display the framework runs the rounds itself; the record shows the whole
// order of one scripted battle.
TEST_F(BattleTest, ScriptedBattleRaisesItsEventsInOrder) {
  Build();
  Battle& b = StartScripted(HeavyBarrage());
  ASSERT_TRUE(RunUntil([&] { return b.phase() == Battle::Phase::Over; }));

  // Everything but the life lines, which come with every hit.
  std::vector<std::string> flow;
  for (const auto& l : record.lines)
    if (l.rfind("life", 0) != 0) flow.push_back(l);
  const std::vector<std::string> expected = {
      "game begins P1 P2", "round begins 1",    "alert Round 1",     "alert Fight!",   "alert K.O.",
      "round ends P1 P2",  "alert Perfect! P1", "round begins 2",    "alert Round 2",  "alert Fight!",
      "alert K.O.",        "round ends P1 P2",  "alert Perfect! P1", "game ends P1 P2"};
  EXPECT_EQ(flow, expected);
  // Every heavy hit takes 90 of player 2's 600 points; the last one knocks out.
  const auto lives = record.Only("life P2");
  ASSERT_EQ(lives.size(), 14u);
  EXPECT_EQ(lives[0], "life P2 510");
  EXPECT_EQ(lives[6], "life P2 0");
  EXPECT_EQ(b.winner()->roundsWon, 2);
  EXPECT_EQ(fw.audio().music(), "victory_fanfare");
}

struct Decision {
  const char* name;
  float roundTime;
  std::vector<ScriptedInput::Press> p1, p2;
  int winner;
  const char* announcement;
  bool perfect;
};

class DecisionTest : public FightingTest, public ::testing::WithParamInterface<Decision> {};

TEST_P(DecisionTest, FirstRound) {
  const Decision& d = GetParam();
  fighting::GlobalConfig config = ShippedFightingConfig();
  config.rounds.roundTime = d.roundTime;
  Build({}, config);
  Battle& b = StartScripted(d.p1, d.p2);
  ASSERT_TRUE(RunUntil([&] { return !record.Only("round ends").empty(); }));
  EXPECT_EQ(record.Only("round ends")[0], d.winner == 1 ? "round ends P1 P2" : "round ends P2 P1");
  EXPECT_EQ(record.Only("alert " + std::string(d.announcement)).size(), 1u);
  EXPECT_EQ(record.Only("alert Perfect!").size(), d.perfect ? 1u : 0u);
  EXPECT_EQ(b.fighter(d.winner).roundsWon, 1);
}

const auto kLight = ScriptedInput::Buttons({InputButton::Light});
const auto kForward = ScriptedInput::Buttons({InputButton::Forward});

INSTANTIATE_TEST_SUITE_P(
    Fighting, DecisionTest,
    ::testing::Values(
        // Player 2 walks into player 1's barrage: a KO, player 1 untouched.
        Decision{"KnockOutPerfect", 60, HeavyBarrage(), {}, 1, "K.O.", true},
        // One light hit, then both wait for the clock: the time runs out, life decides.
        Decision{"TimeOverOnLife", 4, {{1.5f, 1.1f, kForward}, {2.7f, 0, kLight}}, {}, 1, "Time Over", true},
        // Nobody hits: equal life at time over goes to player 2.
        Decision{"TimeOverTieGoesToPlayerTwo", 3, {}, {}, 2, "Time Over", true},
        // Two light hits against one: player 1 wins on life, but was hit, so not perfect.
        Decision{"TimeOverNotPerfect",
                 5,
                 {{1.5f, 1.1f, kForward}, {2.7f, 0, kLight}, {3.6f, 0, kLight}},
                 {{3.2f, 0, kLight}},
                 1,
                 "Time Over",
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// The non-knockout rule cuts a hit to life - 1; the game's hook comes after the cut, so a bonus
// can still knock out; chip damage through a block never does.
TEST_F(BattleTest, NonKnockoutRuleThenDamageHook) {
  Build();
  struct Case {
    const char* name;
    bool hook;  // +100 on every hit player 2 takes
    bool p2Blocks;
    float p2Life;
    float expectedLife;
  };
  const Case cases[] = {
      {"light hit cut to life - 1", false, false, 30, 1},
      {"hook after the cut knocks out", true, false, 30, 0},
      {"hook on a full hit", true, false, 600, 600 - (38 + 100)},  // the first character's light: 38
      {"chip through a block cut too", false, true, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fw.damageHook = nullptr;
    if (c.hook) fw.damageHook = [](const fighting::Fighter& f, float d) { return f.playerNum == 2 ? d + 100 : d; };
    Battle& b = StartScripted(
        {{1.5f, 1.1f, kForward}, {2.7f, 0, kLight}},
        c.p2Blocks ? std::vector<ScriptedInput::Press>{{0, 10, ScriptedInput::Buttons({InputButton::Block})}}
                   : std::vector<ScriptedInput::Press>{});
    ASSERT_TRUE(RunUntil([&] { return b.phase() == Battle::Phase::Fight; }));
    b.fighter(2).currentLifePoints = c.p2Life;
    ASSERT_TRUE(RunUntil([&] { return b.frame() > 150; }));
    EXPECT_FLOAT_EQ(b.fighter(2).currentLifePoints, c.expectedLife);
    fw.EndGame();
  }
}

// The framework's pause freezes the fight at any time scale; continuing picks up where it was.
TEST_F(BattleTest, PauseFreezesTheFightAtAnyTimeScale) {
  Build();
  for (float scale : {0.5f, 1.0f, 3.0f}) {
    SCOPED_TRACE(scale);
    rt.set_timeScale(1);
    Battle& b = StartScripted(HeavyBarrage());
    ASSERT_TRUE(RunUntil([&] { return b.fighter(2).currentLifePoints < 600; }));
    rt.set_timeScale(scale);
    fw.PauseGame(true);
    const auto frame = b.frame();
    const float life = b.fighter(2).currentLifePoints, pos = b.fighter(1).position;
    rt.AdvanceFrames(200);
    EXPECT_EQ(b.frame(), frame);
    EXPECT_EQ(b.fighter(2).currentLifePoints, life);
    EXPECT_EQ(b.fighter(1).position, pos);
    fw.ContinueGame();
    rt.AdvanceFrames(10);
    EXPECT_GT(b.frame(), frame);
    fw.EndGame();
  }
  EXPECT_EQ(record.Only("paused").size(), 3u);
  EXPECT_EQ(record.Only("continued").size(), 3u);
}

// A seeded CPU battle replays frame for frame; another seed plays another battle.
TEST(BattleDeterminism, SameSeedSameBattle) {
  auto play = [](std::uint64_t seed) {
    engine::RuntimeOptions o;
    o.seed = seed;
    o.frame_seconds = 0.02;
    engine::Runtime rt(o);
    scenes::FightingScene::Build(rt, {}, false);
    auto& fw = fighting::Framework::Of(rt);
    fw.LoadConfig(ShippedFightingConfig());
    fw.SetCpuControl(1, true);
    fw.SetCpuControl(2, true);
    const auto roster = fw.GetVersusModeSelectableCharacters();
    fw.SetPlayer(1, roster[2]);
    fw.SetPlayer(2, roster[5]);
    fw.SetStage(&fw.config->stages[1]);
    fw.StartBattle(0);
    std::vector<float> trace;
    for (int i = 0; i < 6000 && fw.battle()->phase() != Battle::Phase::Over; ++i) {
      rt.Step();
      const Battle& b = *fw.battle();
      trace.insert(trace.end(), {b.fighter(1).position, b.fighter(2).position, b.fighter(1).currentLifePoints,
                                 b.fighter(2).currentLifePoints});
    }
    return trace;
  };
  const auto a = play(7);
  EXPECT_EQ(a, play(7));
  EXPECT_NE(a, play(8));
}

// The display's timer label shows the seconds left rounded up on every fixed step: across
// whole rounds, the jump back to a full timer at each new round, a pause, fixed steps that do
// not divide a second, and rounds with no time limit (an empty label).
TEST(BattleTimerLabel, ShowsTheSecondsLeftRoundedUpOnEveryStep) {
  struct Case {
    double step;
    float roundTime;
  };
  for (const Case c : {Case{0.02, 4}, Case{1.0 / 60, 3.5f}, Case{0.07, 2.3f}, Case{0.7, 5}, Case{0.02, 0}}) {
    SCOPED_TRACE(::testing::Message() << "step " << c.step << ", round time " << c.roundTime);
    engine::RuntimeOptions o;
    o.seed = 5;
    o.frame_seconds = c.step;
    o.fixed_step_seconds = c.step;
    engine::Runtime rt(o);
    engine::Text* label = nullptr;
    fighting::ScreenTemplates t;
    t[static_cast<std::size_t>(fighting::ScreenKind::BattleGUI)] = [&label](engine::GameObject* parent) -> fighting::Screen* {
      engine::GameObject* obj = parent->runtime().CreateObject("Battle", parent);
      obj->SetActive(false);
      auto* gui = obj->AddComponent<fighting::BattleGUI>();
      gui->timer = label = parent->runtime().CreateObject("Timer", obj)->AddComponent<engine::Text>();
      return gui;
    };
    scenes::FightingScene::Build(rt, std::move(t), false);
    auto& fw = fighting::Framework::Of(rt);
    fighting::GlobalConfig config = ShippedFightingConfig();
    config.rounds.roundTime = c.roundTime;
    fw.LoadConfig(std::move(config));
    // Nobody moves: with a time limit every round runs out.
    fw.SetInputSource(1, std::make_shared<ScriptedInput>(std::vector<ScriptedInput::Press>{}));
    fw.SetInputSource(2, std::make_shared<ScriptedInput>(std::vector<ScriptedInput::Press>{}));
    const auto roster = fw.GetVersusModeSelectableCharacters();
    fw.SetPlayer(1, roster[0]);
    fw.SetPlayer(2, roster[1]);
    fw.SetStage(&fw.config->stages[0]);
    fw.StartBattle(0);
    ASSERT_NE(label, nullptr);
    int rounds_seen = 0, labels_seen = 0;
    std::string last;
    for (int i = 0; i < 4000 && fw.battle()->phase() != Battle::Phase::Over; ++i) {
      if (fw.battle()->phase() == Battle::Phase::BetweenRounds) fw.StartNewRound();
      if (i == 150) fw.PauseGame(true);
      if (i == 170) fw.PauseGame(false);
      // The display steps before the fight does: it shows the timer the step starts with.
      const Battle& b = *fw.battle();
      const std::string expected =
          b.timerFrames() < 0 ? "" : std::to_string(static_cast<int>(std::ceil(b.secondsLeft())));
      const std::int64_t steps = fw.fixedSteps();
      rt.Step();
      if (fw.fixedSteps() != steps + 1) continue;  // a frame with no fixed step (or two)
      ASSERT_EQ(label->text(), expected) << "step " << i << ", round " << b.round();
      rounds_seen = b.round();
      if (label->text() != last) ++labels_seen;
      last = label->text();
    }
    if (c.roundTime > 0) {
      EXPECT_GE(rounds_seen, 2);  // the timer went back up at least once
      EXPECT_GT(labels_seen, 3);
    }
  }
}

// Player 1's touch controller drives it; disabled, it drives nothing.
TEST_F(BattleTest, TouchControllerIsPlayerOnesInput) {
  Build();
  const auto roster = fw.GetVersusModeSelectableCharacters();
  fw.SetPlayer(1, roster[0]);
  fw.SetPlayer(2, roster[1]);
  fw.SetStage(&fw.config->stages[0]);
  fw.SetInputSource(2, std::make_shared<ScriptedInput>(std::vector<ScriptedInput::Press>{}));
  fw.StartBattle(0);
  Battle& b = *fw.battle();
  ASSERT_TRUE(RunUntil([&] { return b.phase() == Battle::Phase::Fight; }));
  fighting::TouchController* pad = fw.touchController();
  ASSERT_NE(pad, nullptr);
  pad->Press(fighting::TouchButton::Left);  // away from player 2
  const float start = b.fighter(1).position;
  rt.AdvanceFrames(10);
  EXPECT_LT(b.fighter(1).position, start);
  pad->SetEnabled(false);
  const float held = b.fighter(1).position;
  rt.AdvanceFrames(10);
  EXPECT_EQ(b.fighter(1).position, held);
  // One put in its place drives player 1 from then on.
  rt.Destroy(pad);
  rt.Step();
  auto* next = fw.touchControlObject()->AddComponent<fighting::TouchController>();
  EXPECT_EQ(fw.touchController(), next);
  next->Press(fighting::TouchButton::Left);
  rt.AdvanceFrames(10);
  EXPECT_LT(b.fighter(1).position, held);
}

// A recorded battle fought again alone in another runtime is the same fight: the record keeps
// the set-up, the seed, player 2's AI and what player 1 pressed (here the AI too, so a record
// that missed a frame of player 1's input, or replayed player 2 from the wrong difficulty,
// would part ways).
TEST(BattleRecord, ReplayedAloneItIsTheSameFight) {
  auto runtimeOptions = [] {
    engine::RuntimeOptions o;
    o.seed = 11;
    o.frame_seconds = 0.02;
    return o;
  };
  auto trace = [](engine::Runtime& rt, std::vector<float>& out) {
    auto& fw = fighting::Framework::Of(rt);
    for (int i = 0; i < 20000 && fw.battle()->phase() != Battle::Phase::Over; ++i) {
      if (fw.battle()->phase() == Battle::Phase::BetweenRounds) fw.StartNewRound();
      rt.Step();
      const Battle& b = *fw.battle();
      out.insert(out.end(), {b.fighter(1).position, b.fighter(2).position, b.fighter(1).currentLifePoints,
                             b.fighter(2).currentLifePoints});
    }
  };
  std::vector<fighting::BattleRecord> records;
  std::vector<float> played, replayed;
  {
    engine::Runtime rt(runtimeOptions());
    scenes::FightingScene::Build(rt, {}, false);
    auto& fw = fighting::Framework::Of(rt);
    fw.LoadConfig(ShippedFightingConfig());
    fw.SetCpuControl(1, true);
    fw.SetCpuControl(2, true);
    fw.SetAIDifficulty(4);
    const auto roster = fw.GetVersusModeSelectableCharacters();
    fw.SetPlayer(1, roster[1]);
    fw.SetPlayer(2, roster[4]);
    fw.SetStage(&fw.config->stages[2]);
    fw.RecordBattles(&records);
    fw.StartBattle(0);
    trace(rt, played);
  }
  ASSERT_EQ(records.size(), 1u);
  ASSERT_TRUE(records[0].cpu2);
  EXPECT_FALSE(records[0].inputs[0].empty());
  {
    engine::Runtime rt(runtimeOptions());
    scenes::FightingScene::Build(rt, {}, false);
    auto& fw = fighting::Framework::Of(rt);
    fw.LoadConfig(ShippedFightingConfig());
    fw.SetAIDifficulty(0);  // the record's difficulty counts, not the replaying framework's
    fw.StartReplay(records[0]);
    trace(rt, replayed);
  }
  EXPECT_GT(played.size(), 400u);
  EXPECT_EQ(played, replayed);
}

}  // namespace
}  // namespace ringside::testing
