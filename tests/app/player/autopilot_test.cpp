// The autopilot player's eyes (ReadScreen, PressButton), its choices by profile, its thumbs in a
// fight, and the payout rule it is audited by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/player/autopilot_player.h"
#include "app/player/screen_reader.h"
#include "app/run/play_observer.h"
#include "platform/engine/canvas.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/text.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/fighter.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/main_menu_screen.h"
#include "scenes/fighting_scene.h"
#include "scenes/fighting_settings.h"

namespace {

using namespace ringside;
using app::PressResult;
using engine::GameObject;

// A button with a label, laid out at `x` on a 100 x 40 rectangle.
GameObject* AddButton(engine::Runtime& rt, GameObject* parent, const char* name, const char* label, float x) {
  GameObject* b = rt.CreateObject(name, parent);
  auto* r = b->AddComponent<engine::RectTransform>();
  r->anchoredPosition = {x, 0};
  r->sizeDelta = {100, 40};
  b->AddComponent<engine::Button>();
  GameObject* t = rt.CreateObject("Text", b);
  t->AddComponent<engine::Text>()->set_text(label);
  return b;
}

// A main menu with two buttons of the same name, one switched off, one hidden, and a blocking
// overlay on a higher canvas over the button at x = 600.
struct MenuWorld : ::testing::Test {
  engine::Runtime rt;
  void SetUp() override {
    fighting::ScreenTemplates templates;
    templates[static_cast<std::size_t>(fighting::ScreenKind::MainMenu)] = [this](GameObject* parent) {
      GameObject* o = rt.CreateObject("MainMenu", parent);
      o->SetActive(false);
      o->AddComponent<engine::RectTransform>();
      auto* screen = o->AddComponent<fighting::MainMenuScreen>();
      GameObject* panel = rt.CreateObject("Panel", o);
      panel->AddComponent<engine::RectTransform>()->sizeDelta = {1920, 1080};
      AddButton(rt, panel, "Play", "PLAY", 0);
      AddButton(rt, panel, "Play", "PLAY AGAIN", 200);
      AddButton(rt, panel, "Options", "OPTIONS", 400)->GetComponent<engine::Button>()->interactable = false;
      AddButton(rt, panel, "Hidden", "HIDDEN", -200)->SetActive(false);
      AddButton(rt, panel, "Covered", "COVERED", 600);
      return screen;
    };
    scenes::FightingScene::Build(rt, std::move(templates));
    GameObject* cover = rt.CreateObject("Cover");
    cover->AddComponent<engine::Canvas>()->sortingOrder = 100;
    auto* r = cover->AddComponent<engine::RectTransform>();
    r->anchoredPosition = {600, 0};
    r->sizeDelta = {50, 50};
    cover->AddComponent<engine::Image>();
    rt.AdvanceFrames(2);
  }
};

TEST_F(MenuWorld, ReadsTheButtonsATapReachesByPathWithLabels) {
  const std::optional<app::ScreenView> view = app::ReadScreen(rt);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->name, "main menu");
  std::vector<std::string> seen;
  for (const app::UiButton& b : view->buttons) seen.push_back(b.path + " " + b.label);
  EXPECT_EQ(seen, (std::vector<std::string>{"Panel/Play PLAY", "Panel/Play#2 PLAY AGAIN"}));

  const struct {
    const char* path;
    PressResult result;
  } cases[] = {{"Panel/Play#2", PressResult::Pressed},
               {"Panel/Nothing", PressResult::NotFound},
               {"Panel", PressResult::NotFound},
               {"Panel/Options", PressResult::NotInteractable},
               {"Panel/Hidden", PressResult::NotInteractable},
               {"Panel/Covered", PressResult::Covered}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(app::PressButton(rt, *view, c.path), c.result);
  }
}

// A dialog drawn above the screen lends its buttons by their path from its root; the idle check's
// quick look agrees with the full read, down to a screen whose one button left is covered.
TEST_F(MenuWorld, DialogAboveAndTheQuickLookAgree) {
  GameObject* dialog = rt.CreateObject("Dialog");
  dialog->AddComponent<engine::Canvas>()->sortingOrder = 50;
  dialog->AddComponent<engine::RectTransform>();
  AddButton(rt, dialog, "Ok", "OK", -400);
  auto paths = [&] {
    std::vector<std::string> seen;
    const std::optional<app::ScreenView> view = app::ReadScreen(rt);
    for (const app::UiButton& b : view->buttons) seen.push_back(b.path);
    return seen;
  };
  fighting::Screen& top = *app::TopScreen(rt);
  EXPECT_EQ(paths(), (std::vector<std::string>{"Panel/Play", "Panel/Play#2", "Dialog/Ok"}));
  EXPECT_TRUE(app::OffersButtons(rt, top));

  dialog->SetActive(false);
  GameObject* panel = top.gameObject()->FindChild("Panel");
  for (const auto& child : panel->children())
    if (child->name() == "Play") child->SetActive(false);
  EXPECT_EQ(paths(), std::vector<std::string>{});
  EXPECT_FALSE(app::OffersButtons(rt, top));
}

// In one canvas, what comes later in the tree is drawn over what comes before: a loading veil put
// up over the screen takes the tap, a backdrop laid before the buttons does not.
TEST_F(MenuWorld, LaterInTheSameCanvasIsDrawnOver) {
  fighting::Screen& top = *app::TopScreen(rt);
  auto image = [&](const char* name, GameObject* parent, float x, float size) {
    GameObject* o = rt.CreateObject(name, parent);
    auto* r = o->AddComponent<engine::RectTransform>();
    r->anchoredPosition = {x, 0};
    r->sizeDelta = {size, size};
    o->AddComponent<engine::Image>();
    return o;
  };
  GameObject* panel = top.gameObject()->FindChild("Panel");
  std::vector<GameObject*> buttons;
  for (const auto& child : panel->children()) buttons.push_back(child.get());
  image("Backdrop", panel, 0, 2000);
  for (GameObject* b : buttons) b->SetAsLastSibling();  // the backdrop first, under them all
  image("Veil", top.gameObject(), 0, 60);
  const std::optional<app::ScreenView> view = app::ReadScreen(rt);
  std::vector<std::string> seen;
  for (const app::UiButton& b : view->buttons) seen.push_back(b.path);
  EXPECT_EQ(seen, std::vector<std::string>{"Panel/Play#2"});
  EXPECT_EQ(app::PressButton(rt, *view, "Panel/Play"), PressResult::Covered);
  EXPECT_EQ(app::PressButton(rt, *view, "Panel/Play#2"), PressResult::Pressed);
}

TEST(ScreenReader, NoFrameworkNoScreen) {
  engine::Runtime rt;
  EXPECT_FALSE(app::ReadScreen(rt));
  EXPECT_EQ(app::TopScreen(rt), nullptr);
}

// What each profile presses, given the buttons a screen shows.
TEST(AutopilotChoice, FollowsTheScreenTableAndTheProfile) {
  struct Case {
    const char* screen;
    std::vector<std::pair<const char*, const char*>> buttons;  // (path, label)
    const char* profile;
    const char* pressed;  // null: nothing
  };
  const Case cases[] = {
      {"after battle", {{"Win/_2xButton", "2X"}, {"Win/Next", "NEXT"}}, "watcher", "Win/_2xButton"},
      {"after battle", {{"Win/_2xButton", "2X"}, {"Win/Next", "NEXT"}}, "skipper", "Win/Next"},
      {"after battle",
       {{"Rate/RateUs", "RATE"}, {"Rate/Later", "LATER"}, {"Win/Next", "NEXT"}},
       "skipper",
       "Rate/Later"},
      {"character selection",
       {{"Levels/Level1", "1"}, {"Levels/Level2", "2"}, {"Store", "STORE"}},
       "watcher",
       "Levels/Level2"},
      {"character selection", {{"Levels/Level1", "1"}, {"fightbutton", "FIGHT"}}, "watcher", "fightbutton"},
      {"main menu", {{"Privacy", "PRIVACY"}, {"Versus", "VS"}, {"Quit", "QUIT"}}, "watcher", "Versus"},
      {"battle display", {{"Pausebtn", ""}}, "watcher", nullptr},
      {"battle display", {{"Pausebtn", ""}, {"Break/Continue", "CONTINUE"}}, "skipper", "Break/Continue"},
      {"pause", {{"Resume", "RESUME"}, {"MainMenu", "MENU"}}, "watcher", "Resume"},
      {"a screen nobody knows", {{"Whatever", "OK"}}, "watcher", "Whatever"},
      {"main menu", {{"CreditsButton", "CREDITS"}}, "watcher", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + " / " + c.profile);
    engine::Runtime rt;
    app::ScreenView view;
    view.name = c.screen;
    std::vector<std::string> presses;
    for (const auto& [path, label] : c.buttons) {
      auto* b = rt.CreateObject(path)->AddComponent<engine::Button>();
      b->onClick.AddListener([&presses, p = std::string(path)] { presses.push_back(p); });
      view.buttons.push_back({path, label, b});
    }
    app::AutopilotPlayer player(rt, *app::FindProfile(c.profile), 1);
    const app::UiButton* pressed = player.Decide(view);
    if (!c.pressed) {
      EXPECT_EQ(pressed, nullptr);
      EXPECT_TRUE(presses.empty());
    } else {
      ASSERT_NE(pressed, nullptr);
      EXPECT_EQ(pressed->path, c.pressed);
      EXPECT_EQ(presses, std::vector<std::string>{c.pressed}) << "pressed once";
    }
  }
}

// A rule's word is looked for in any case, in the last part of the path and in the label, long
// as either may be.
TEST(AutopilotChoice, WordsAreFoundInTheNameOrTheLabelInAnyCase) {
  struct Case {
    std::string path;
    std::string label;
    app::Intent intent;
    std::size_t rank;
  };
  const Case cases[] = {
      {"Win/_2XBUTTON", "", app::Intent::Offer, 0},
      {"Win/NextLevel", "", app::Intent::Advance, 7},
      {"Next/Store", "", app::Intent::Avoid, 16},  // the path's earlier parts do not count
      {"Prompt/Button", std::string(70, '.') + "Maybe LATER", app::Intent::Decline, 3},
      {"Prompt/" + std::string(70, 'x') + "Home", "", app::Intent::Back, 11},
      {"Prompt/Button", "?", app::Intent::Other, 16},
  };
  const app::ScreenRules* rules = app::RulesFor("after battle");
  ASSERT_NE(rules, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::size_t rank = 99;
    EXPECT_EQ(app::Classify(rules, app::UiButton{c.path, c.label, nullptr}, &rank), c.intent);
    EXPECT_EQ(rank, c.rank);
  }
}

// On the level selection a player picks one level, fights, then picks a fighter on the grid:
// the level buttons (a tutorial's highlighted copy stays up) are not pressed again.
TEST(AutopilotChoice, PicksOneLevelThenTheFightThenAFighter) {
  engine::Runtime rt;
  app::AutopilotPlayer player(rt, *app::FindProfile("skipper"), 1);
  auto button = [&](const char* path, const char* label) {
    return app::UiButton{path, label, rt.CreateObject(path)->AddComponent<engine::Button>()};
  };
  const app::UiButton level1 = button("LevelSelctionPanel/Page1/Level1", "1");
  const app::UiButton level2 = button("LevelSelctionPanel/Page1/Level2", "2");
  const app::UiButton copy = button("TutorialManager/Level1(Clone)", "1");
  const app::UiButton fight = button("LevelSelctionPanel/FightButton", "FIGHT");
  const app::UiButton fighter = button("Characters/Character3", "Yuna Hart");
  const std::vector<std::pair<std::vector<app::UiButton>, const char*>> steps = {
      {{level1, level2, copy, fighter}, "LevelSelctionPanel/Page1/Level2"},
      {{level1, level2, copy, fight, fighter}, "LevelSelctionPanel/FightButton"},
      {{copy, fighter}, "Characters/Character3"},
  };
  for (const auto& [buttons, expected] : steps) {
    SCOPED_TRACE(expected);
    const app::ScreenView view{"character selection", nullptr, buttons};
    const app::UiButton* pressed = player.Decide(view);
    ASSERT_NE(pressed, nullptr);
    EXPECT_EQ(pressed->path, expected);
  }
}

// Player 1 fought by the autopilot through the touch controller: it lands hits and the battle
// ends; without it, player 1 stands still.
TEST(AutopilotFight, PlaysPlayerOneThroughTheTouchController) {
  const fighting::GlobalConfig config = scenes::FightingSettings::Load(RINGSIDE_SOURCE_DIR "/config/fighting.toml");
  auto fight = [&](bool autopilot) {
    engine::RuntimeOptions o;
    o.seed = 4;
    engine::Runtime rt(o);
    scenes::FightingScene::Build(rt, {}, false);
    fighting::Framework& fw = fighting::Framework::Of(rt);
    fw.LoadConfig(config);
    fw.SetPlayer(1, &config.characters.front());
    fw.SetPlayer(2, &config.characters.back());
    fw.SetStage(&config.stages.front());
    app::AutopilotPlayer player(rt, *app::FindProfile("watcher"), 2);
    player.set_fighting(autopilot);
    fw.StartBattle(0);
    fighting::Battle* b = fw.battle();
    for (int i = 0; i < 60 * 600 && b->phase() != fighting::Battle::Phase::Over; ++i) rt.Step();
    return std::pair{b->fighter(1).hitsLanded, b->phase() == fighting::Battle::Phase::Over};
  };
  const auto [hits, over] = fight(true);
  EXPECT_GT(hits, 0);
  EXPECT_TRUE(over);
  EXPECT_EQ(fight(false).first, 0);
}

// The store's "cash" and "levels" against the ledger, step by step: each case names what the
// store should hold at the end.
TEST(PayoutLedger, TheRuleOfWinsAndDoublings) {
  struct Step {
    char what;  // 'd' decided (a = level, b = levels before, c = won), 's' result shown, 'p' doubling
                // pressed, 't' / 'f' UserEarnedReward(true / false), '$' spent a coins
    int a = 0, b = 0;
    bool c = false;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::int64_t cash;
    int levels;
  } cases[] = {
      {"first win pays 100 x n and raises levels", {{'d', 3, 2, true}, {'s'}}, 300, 3},
      {"replay pays 50 x n", {{'d', 1, 5, true}, {'s'}}, 50, 5},
      {"nothing is owed before the result shows", {{'d', 2, 0, true}}, 0, 0},
      {"a loss pays nothing", {{'d', 4, 1, false}, {'s'}}, 0, 1},
      {"no level chosen pays nothing", {{'d', 0, 4, true}, {'s'}}, 0, 4},
      {"one doubling per press, on the first true", {{'d', 2, 1, true}, {'s'}, {'p'}, {'t'}, {'t'}}, 400, 2},
      {"false pays nothing and keeps it waiting", {{'d', 2, 1, true}, {'s'}, {'p'}, {'f'}, {'t'}}, 400, 2},
      {"a true before any press pays nothing", {{'d', 2, 1, true}, {'s'}, {'t'}}, 200, 2},
      {"a late true pays on the next battle's screen",
       {{'d', 2, 1, true}, {'s'}, {'p'}, {'d', 3, 2, false}, {'s'}, {'t'}},
       400,
       2},
      {"a second press replaces the first", {{'d', 1, 0, true}, {'s'}, {'p'}, {'p'}, {'t'}, {'t'}}, 200, 1},
      {"spending comes off", {{'d', 5, 0, true}, {'s'}, {'$', 500}}, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::PayoutLedger ledger(0, c.steps.front().b);  // the store as the first battle found it
    for (const Step& s : c.steps) {
      if (s.what == 'd') ledger.Decided(s.a, s.b, s.c);
      if (s.what == 's') ledger.ResultShown();
      if (s.what == 'p') ledger.DoublingPressed();
      if (s.what == 't' || s.what == 'f') ledger.RewardCallback(s.what == 't');
      if (s.what == '$') ledger.Spent(s.a);
    }
    EXPECT_EQ(ledger.cash(), c.cash);
    EXPECT_EQ(ledger.levels(), c.levels);
  }
}

}  // namespace
