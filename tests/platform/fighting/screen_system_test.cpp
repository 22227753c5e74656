#include <gtest/gtest.h>

#include "platform/engine/button.h"
#include "platform/fighting/battle_gui.h"
#include "platform/fighting/fighting_fixture.h"
#include "platform/fighting/main_menu_screen.h"
#include "platform/fighting/network_screen.h"
#include "platform/fighting/pause_screen.h"

namespace ringside::testing {
namespace {

using fighting::ScreenKind;

// A screen that notes its notifications, with two buttons.
template <class Base>
class Noting : public Base {
 public:
  std::shared_ptr<std::vector<std::string>> out;  // shared: screens outlive the fixture's fields
  void OnShow() override {
    Base::OnShow();
    Note("show");
  }
  void OnHide() override {
    Base::OnHide();
    Note("hide");
  }

 protected:
  void OnEnable() override { Note("enable"); }
  void OnDisable() override { Note("disable"); }
  void OnDestroy() override { Note("destroy"); }

 private:
  void Note(const char* what) {
    if (out) out->push_back(std::string(fighting::ScreenKindName(this->kind())) + " " + what);
  }
};

template <class Base>
fighting::ScreenTemplate Template(std::shared_ptr<std::vector<std::string>> out, int buttons = 0) {
  return [out, buttons](engine::GameObject* parent) -> fighting::Screen* {
    engine::Runtime& rt = parent->runtime();
    engine::GameObject* o = rt.CreateObject("Screen", parent);
    o->SetActive(false);
    for (int i = 0; i < buttons; ++i) rt.CreateObject("Button" + std::to_string(i), o)->AddComponent<engine::Button>();
    auto* s = o->AddComponent<Noting<Base>>();
    s->out = out;
    return s;
  };
}

class ScreenSystemTest : public FightingTest {
 protected:
  void SetUp() override {
    fighting::ScreenTemplates t;
    t[static_cast<std::size_t>(ScreenKind::MainMenu)] = Template<fighting::MainMenuScreen>(notes_, 3);
    t[static_cast<std::size_t>(ScreenKind::Options)] = Template<fighting::Screen>(notes_);
    t[static_cast<std::size_t>(ScreenKind::Network)] = Template<fighting::NetworkScreen>(notes_);
    t[static_cast<std::size_t>(ScreenKind::BattleGUI)] = [this](engine::GameObject* parent) -> fighting::Screen* {
      engine::GameObject* o = parent->runtime().CreateObject("Battle", parent);
      o->SetActive(false);
      auto* gui = o->AddComponent<fighting::BattleGUI>();
      gui->pauseScreen = Template<fighting::PauseScreen>(notes_);
      return gui;
    };
    Build(t);
  }
  std::shared_ptr<std::vector<std::string>> notes_ = std::make_shared<std::vector<std::string>>();
  std::vector<std::string>& notes = *notes_;
};

// The host's start shows the main menu; each switch creates the new screen from its template
// and destroys the old one, with screen changed (old, new) after the new one is shown.
TEST_F(ScreenSystemTest, ScreensAreCreatedOnShowAndDestroyedOnHide) {
  fighting::Screen* menu = fw.currentScreen();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->kind(), ScreenKind::MainMenu);
  EXPECT_EQ(menu->gameObject()->parent(), fw.canvas()->gameObject());
  engine::Weak<fighting::Screen> first = menu;

  fw.StartOptionsScreen();
  EXPECT_EQ(notes, (std::vector<std::string>{"main menu enable", "main menu show", "main menu hide",
                                             "main menu disable", "options enable", "options show"}));
  EXPECT_TRUE(first);  // freed at the end of the frame
  rt.Step();
  EXPECT_FALSE(first);
  EXPECT_EQ(notes.back(), "main menu destroy");

  fw.StartMainMenuScreen();  // a fresh main menu each time
  EXPECT_NE(fw.currentScreen(), nullptr);
  EXPECT_EQ(record.Only("screen"), (std::vector<std::string>{"screen none -> main menu", "screen main menu -> options",
                                                             "screen options -> main menu"}));
  // No template: no switch, a warning.
  fw.StartCreditsScreen();
  EXPECT_EQ(fw.currentScreen()->kind(), ScreenKind::MainMenu);
  EXPECT_TRUE(rt.log().Contains("The framework has no credits screen"));
}

// A faded switch covers the new screen and clears over the fade time of real time, also with
// the game frozen; fade 0 shows it at once.
TEST_F(ScreenSystemTest, FadesRunOnRealTime) {
  rt.set_timeScale(0);
  fw.StartOptionsScreen(1.0f);
  rt.Step();
  EXPECT_NEAR(fw.fadeAlpha(), 0.98f, 1e-3);
  EXPECT_NEAR(host->fadeImage->color().a, 0.98f, 1e-3);
  rt.AdvanceFrames(24);
  EXPECT_NEAR(fw.fadeAlpha(), 0.5f, 1e-3);
  rt.AdvanceFrames(30);
  EXPECT_EQ(fw.fadeAlpha(), 0.0f);
  EXPECT_EQ(host->fadeImage->color().a, 0.0f);
  fw.StartMainMenuScreen(0);
  EXPECT_EQ(fw.fadeAlpha(), 0.0f);
  fw.StartOptionsScreen();  // the configured default
  EXPECT_NEAR(fw.fadeAlpha(), 1.0f, 1e-3);
  rt.Step();  // the overlay covers the new screen again after frames with no fade
  EXPECT_GT(host->fadeImage->color().a, 0.9f);
  rt.set_timeScale(1);
  rt.AdvanceFrames(static_cast<int>(fw.config->fades.screenFadeTime / 0.02f) + 1);
  EXPECT_EQ(fw.fadeAlpha(), 0.0f);
}

// Menu input moves the highlight, presses it and cancels, with the navigation's sounds.
TEST_F(ScreenSystemTest, DefaultMenuNavigation) {
  fighting::Screen* menu = fw.currentScreen();
  const auto options = menu->Selectables();
  ASSERT_EQ(options.size(), 3u);
  int pressed = -1, cancelled = 0;
  for (int i = 0; i < 3; ++i) static_cast<engine::Button*>(options[i])->onClick.AddListener([&, i] { pressed = i; });
  menu->HighlightOption(menu->FindFirstSelectable());
  for (auto b : {fighting::MenuButton::Down, fighting::MenuButton::Down, fighting::MenuButton::Down,
                 fighting::MenuButton::Up, fighting::MenuButton::Confirm, fighting::MenuButton::Cancel})
    fw.PressMenuButton(b);
  menu->DefaultNavigationSystem({"select"}, {"move"}, [&] { ++cancelled; }, {"cancel"});
  EXPECT_EQ(menu->highlightedOption(), options[2]);  // down thrice wraps to the first, up goes to the last
  EXPECT_EQ(pressed, 2);
  EXPECT_EQ(cancelled, 1);
  std::vector<std::string> sounds;
  for (const auto& e : fw.audio().entries())
    if (e.kind == fighting::AudioKind::Sound) sounds.push_back(e.clip);
  EXPECT_EQ(sounds, (std::vector<std::string>{"move", "move", "move", "move", "select", "cancel"}));
}

// The battle display's pause screen exists while the framework's game is paused.
TEST_F(ScreenSystemTest, BattleDisplayShowsThePauseScreenWhilePaused) {
  StartScripted({});
  auto* gui = fw.battleGUI();
  ASSERT_NE(gui, nullptr);
  fw.PauseGame(true);
  engine::Weak<fighting::Screen> pause = gui->pauseScreenInstance();
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->gameObject()->parent(), fw.canvas()->gameObject());
  fw.ContinueGame();
  EXPECT_EQ(gui->pauseScreenInstance(), nullptr);
  rt.Step();
  EXPECT_FALSE(pause);
  EXPECT_EQ(record.Only("paused").size(), 1u);
}

TEST_F(ScreenSystemTest, NetworkScreenReportsAddressAndPort) {
  fw.set_deviceAddress("10.0.0.5");
  fw.StartNetworkGameScreen();
  auto* net = dynamic_cast<fighting::NetworkScreen*>(fw.currentScreen());
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->GetIp(), "10.0.0.5");
  EXPECT_EQ(net->port(), 7777);
  EXPECT_EQ(fw.gameMode(), fighting::GameMode::NetworkGame);
}

// Delayed actions count fixed updates and die with their owner.
TEST_F(ScreenSystemTest, DelayedActionsCountFixedUpdatesAndDieWithTheirOwner) {
  std::vector<int> ran;
  engine::GameObject* owner = rt.CreateObject("Owner");
  fw.DelayLocalAction([&] { ran.push_back(1); }, 0.1f);
  fw.DelaySynchronizedAction([&] { ran.push_back(2); }, 0.1f, owner);
  fw.DelaySynchronizedAction([&] { ran.push_back(3); }, 0.04f);
  rt.AdvanceFrames(4);
  EXPECT_EQ(ran, (std::vector<int>{3}));
  rt.Destroy(owner);
  rt.AdvanceFrames(1);
  EXPECT_EQ(ran, (std::vector<int>{3, 1}));
}

}  // namespace
}  // namespace ringside::testing
