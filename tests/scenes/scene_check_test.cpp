/*
 * Breaks the authored game scene in one place at a time and expects the load to fail with a
 * SceneError naming the object, the component and the field. A hook passed to GameScenes::Register
 * makes the damage, either directly on scene objects or by wrapping a screen template so that the
 * screens it builds come out damaged. LoadError runs one such load in a fresh Runtime and returns
 * the error text. Further tests cover the undamaged scene and an error raised during an
 * asynchronous load.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "battle/default_battle_gui.h"
#include "battle/default_pause_screen.h"
#include "battle/default_versus_mode_after_battle_screen.h"
#include "battle/managergame.h"
#include "campaign/level_selection.h"
#include "flow/default_main_menu_screen.h"
#include "platform/engine/runtime.h"
#include "platform/engine/scene_error.h"
#include "platform/fighting/framework_host.h"
#include "platform/fighting/screen.h"
#include "scenes/game_scenes.h"
#include "scenes/game_settings.h"
#include "tutorial/tutorial_manager.h"

namespace {

using namespace ringside;
using engine::GameObject;
using engine::Runtime;
using fighting::ScreenKind;
using scenes::GameScenes;

// Dereferences the search result unchecked, so it may be called only once the scene holds a
// FrameworkHost, as it does when a hook runs.
fighting::FrameworkHost& Host(Runtime& rt) { return *rt.FindObjectOfType<fighting::FrameworkHost>(); }

// A hook that edits every screen the template of `kind` builds from now on.
template <class S>
GameScenes::BuiltHook EditScreen(ScreenKind kind, std::function<void(S&)> edit) {
  // kind and edit are captured by value because the hook runs after EditScreen has returned.
  return [kind, edit](Runtime& rt) {
    fighting::ScreenTemplate& slot = Host(rt).screen(kind);
    // make is a copy of the old template, taken before slot is overwritten. Capturing slot by
    // reference instead would make the new template call itself without end.
    slot = [make = slot, edit](GameObject* parent) {
      fighting::Screen* s = make(parent);
      // The cast gives null if the template builds a screen that is not an S, and the dereference
      // would then crash. S must therefore match what the slot of this kind builds.
      edit(*dynamic_cast<S*>(s));
      return s;
    };
  };
}

// Takes a child out of its parent (a root of the scene now), as an author deleting it would.
void TakeAway(GameObject* o) { o->SetParent(nullptr); }

// The game scene's load with `hook` run on it first: the error it fails with, or "".
std::string LoadError(const GameScenes::BuiltHook& hook) {
  // A new Runtime for each call keeps one case's damage from showing up in the next.
  Runtime rt;
  const scenes::GameSettings settings;
  GameScenes::Register(rt, settings, hook);
  try {
    rt.LoadScene(GameScenes::kGame);
  } catch (const engine::SceneError& e) {
    return e.what();
  }
  // An undamaged load ends here. Since each case expects a non-empty message, a check that misses
  // the damage shows up as a mismatch.
  return "";
}

TEST(SceneCheck, AMissingAuthoredObjectFailsTheGameSceneNamingIt) {
  using LS = campaign::LevelSelection;
  struct Case {
    const char* what;
    GameScenes::BuiltHook hook;
    const char* error;
  };
  // The expected texts are compared whole, not as prefixes. They follow one pattern: the scene,
  // the object, its component in brackets, the field with an index where it is a list, then what
  // is wrong. Indices count from 0, so level 4 is levelBtns[3].
  const Case cases[] = {
      {"the main menu's quit panel",
       EditScreen<flow::DefaultMainMenuScreen>(ScreenKind::MainMenu, [](auto& s) { s.QuitPanel = nullptr; }),
       "game scene: MainMenuScreen (DefaultMainMenuScreen).QuitPanel: not set"},
      {"the after-battle screen's reward panel",
       EditScreen<battle::DefaultVersusModeAfterBattleScreen>(ScreenKind::AfterBattle,
                                                              [](auto& s) { s.LevelCompletePanel = nullptr; }),
       "game scene: AfterBattleScreen (DefaultVersusModeAfterBattleScreen).LevelCompletePanel: not set"},
      {"level 4's lock and won marks",
       EditScreen<fighting::Screen>(ScreenKind::CharacterSelection,
                                    [](auto& s) {
                                      GameObject* button =
                                          s.gameObject()->template GetComponent<LS>()->levelBtns[3]->gameObject();
                                      // Child 2 goes first because taking a child out moves the
                                      // later ones down. Removing child 1 first would leave the
                                      // old child 2 at index 1, and child(2) would no longer mean
                                      // the same object. Both are gone afterwards, and the error
                                      // names the lower index.
                                      TakeAway(button->child(2));
                                      TakeAway(button->child(1));
                                    }),
       "game scene: CharacterSelectionScreen (LevelSelection).levelBtns[3]: child 1 (the lock mark) is missing"},
      {"the price of store item 2",
       EditScreen<fighting::Screen>(ScreenKind::CharacterSelection,
                                    [](auto& s) {
                                      GameObject* content =
                                          s.gameObject()->template GetComponent<LS>()->playerContentGUI.Get();
                                      // The path goes from the store item at index 2 to its child
                                      // 1, the controls, and then to child 8 of those, which is
                                      // the index the message reports.
                                      TakeAway(content->child(2)->child(1)->child(8));
                                    }),
       "game scene: CharacterSelectionScreen (LevelSelection).playerContentGUI[2]: child 8 of the controls "
       "(shown while not owned) is missing"},
      {"the last store item",
       EditScreen<fighting::Screen>(ScreenKind::CharacterSelection,
                                    [](auto& s) {
                                      GameObject* content =
                                          s.gameObject()->template GetComponent<LS>()->playerContentGUI.Get();
                                      // Removing a whole item leaves the remaining ones intact, so
                                      // the fault can be seen only by comparing counts: 7 items
                                      // against 8 prices.
                                      TakeAway(content->children().back().get());
                                    }),
       "game scene: CharacterSelectionScreen (LevelSelection).playerContentGUI: 7 store items for 8 prices"},
      {"the battle display's pause screen's toggled buttons",
       EditScreen<battle::DefaultBattleGUI>(ScreenKind::BattleGUI,
                                            [](auto& s) {
                                              // The pause screen has a template of its own, held
                                              // by the battle display, so the damage is wrapped
                                              // twice: the edited display carries a changed
                                              // template, and that template clears the button. The
                                              // error can appear only if the check also builds
                                              // this nested screen.
                                              s.pauseScreen = [make = s.pauseScreen](GameObject* p) {
                                                fighting::Screen* pause = make(p);
                                                dynamic_cast<battle::DefaultPauseScreen*>(pause)->objectsToToggle[1] =
                                                    nullptr;
                                                return pause;
                                              };
                                            }),
       "game scene: PauseScreen (DefaultPauseScreen).objectsToToggle[1]: not set"},
      {"the options template", [](Runtime& rt) { Host(rt).screen(ScreenKind::Options) = {}; },
       "game scene: FightingFramework (FrameworkHost).screens[options]: not set"},
      {"the touch controller", [](Runtime& rt) { Host(rt).touchControls = rt.CreateObject("NotTouchControls"); },
       "game scene: FightingFramework (FrameworkHost).touchControls: no TouchController on it"},
      {"the tutorial's blocking panel",
       [](Runtime&) { tutorial::TutorialManager::Instance()->raycastBlockingPanel = nullptr; },
       "game scene: TutorialManager (TutorialManager).raycastBlockingPanel: not set"},
      {"the battle interface's pause panel",
       [](Runtime& rt) { rt.FindObjectOfType<battle::managergame>()->pausepanel = nullptr; },
       "game scene: BattleInterface (managergame).pausepanel: not set"},
      {"the battle interface", [](Runtime& rt) { rt.Find("BattleInterface")->SetActive(false); },
       "game scene: BattleInterface (managergame): missing"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.hook), c.error) << c.what;
}

TEST(SceneCheck, TheAuthoredSceneLeavesNothingOfTheCheckBehind) {
  Runtime rt;
  const scenes::GameSettings settings;
  GameScenes::Register(rt, settings);
  rt.LoadScene(GameScenes::kGame);
  rt.Step();
  // Looks at root objects only, after one frame has run on the loaded scene.
  for (const auto& root : rt.roots()) EXPECT_NE(root->name(), "SceneCheck");
  ASSERT_NE(rt.FindObjectOfType<fighting::Screen>(), nullptr) << "the main menu is up";
}

// The game scene comes from the loading scene's asynchronous load, in the middle of a frame:
// the error leaves that frame for the caller, where any other builder error is only logged.
TEST(SceneCheck, TheErrorLeavesTheFrameWhileOtherBuilderErrorsAreLogged) {
  Runtime rt;
  const scenes::GameSettings settings;
  // This hook edits the scene object directly, with no template involved. It takes effect when the
  // loading scene brings in the game scene, not at the LoadScene call below.
  GameScenes::Register(rt, settings, [](Runtime& r) { r.FindObjectOfType<battle::managergame>()->Pausebtn = nullptr; });
  rt.LoadScene(GameScenes::kLoading);
  // Stays empty if no SceneError arrives within 30 seconds of unscaled time. The bound ends the
  // loop in that case, and the comparison after it then fails instead of the test hanging.
  std::string error;
  try {
    while (rt.unscaledTime() < 30) rt.Step();
  } catch (const engine::SceneError& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "game scene: BattleInterface (managergame).Pausebtn: not set");

  Runtime other;
  other.log().SetCapture(true);
  other.RegisterScene(0, [](Runtime&) { throw std::runtime_error("a builder slipped"); });
  // Called without a try block: a runtime_error that got out of the builder would fail the test
  // here, before the log is examined.
  other.LoadScene(0);
  EXPECT_TRUE(other.log().Contains("Exception in scene builder: a builder slipped"));
}

}  // namespace
