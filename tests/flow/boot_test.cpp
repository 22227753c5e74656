/*
 * Runs the start of the game on a virtual clock, from splash through loading to the game scene,
 * and then its parts alone: the loading transition, the loading screen's delay, timed destruction
 * and the menu's random backdrop. The tests step a runtime and compare scene indices and elapsed
 * time, with tolerances of a few frames. Small scenes and objects built on the spot stand in for
 * the real ones where a single part is under test.
 */
#include <gtest/gtest.h>

#include "ads/mediation/ads_manager.h"
#include "flow/destroy_script.h"
#include "flow/destroyer.h"
#include "flow/loading_screen.h"
#include "flow/main_menu.h"
#include "platform/engine/runtime.h"
#include "scenes/game_scenes.h"
#include "scenes/game_settings.h"

namespace {

using namespace ringside;
using engine::Runtime;
using flow::LoadingScreenTransition;

// Steps until the active scene changes; returns the real time at which it did.
double TimeOfNextScene(Runtime& rt, double limit = 30) {
  // The limit is a reading of the runtime's clock, not a span from this call. Running into it
  // returns normally, so callers check the scene index themselves.
  const int start = rt.activeSceneIndex();
  while (rt.activeSceneIndex() == start && rt.unscaledTime() < limit) rt.Step();
  return rt.unscaledTime();
}

TEST(Boot, SplashThenLoadingThenGameOnTheVirtualClock) {
  Runtime rt;
  scenes::GameSettings settings;
  // The manager's 3 s, the screen's 1 s and the fixed 2 s all differ, so the measured time tells
  // which delay was used.
  settings.scene.adsManagerLoadingTime = 3;
  settings.scene.loadingScreenLoadingTime = 1;
  scenes::GameScenes::Register(rt, settings);
  rt.LoadScene(scenes::GameScenes::kSplash);
  EXPECT_EQ(rt.activeSceneIndex(), 0);

  const double loading_at = TimeOfNextScene(rt);
  EXPECT_EQ(rt.activeSceneIndex(), 1);
  EXPECT_NEAR(loading_at, 4.0, 2.0 / 60);

  // The ad wait panel manager lives in the game scene, so the boot pass finds none and waits
  // 2 s, then the transition's 0.1 s and a few frames of loading.
  const double game_at = TimeOfNextScene(rt);
  EXPECT_EQ(rt.activeSceneIndex(), 2);
  // About 2.18 s, give or take three frames.
  EXPECT_NEAR(game_at - loading_at, 2.0 + 0.1 + 5.0 / 60, 3.0 / 60);
  EXPECT_EQ(rt.backgroundLoadingPriority(), engine::ThreadPriority::High)
      << "the routine that would lower it again died with the loading scene";

  ASSERT_NE(mediation::_ads_manager::Instance(), nullptr);
  // Gives the manager time to mark itself launched, which the later pass through the loading scene
  // depends on.
  rt.AdvanceSeconds(1.1);
  EXPECT_TRUE(mediation::_ads_manager::statics().isLaunched);

  // A later pass through the loading scene waits the screen's own delay; the reloaded game
  // scene's duplicate manager destroys itself.
  auto* first = mediation::_ads_manager::Instance();
  rt.LoadScene(scenes::GameScenes::kLoading);
  // Lets the load take effect before the clock is read and the loading scene becomes the starting
  // index.
  rt.Step();
  const double again_at = rt.unscaledTime();
  const double game_again = TimeOfNextScene(rt);
  EXPECT_NEAR(game_again - again_at, 1.0 + 0.1 + 5.0 / 60, 3.0 / 60);
  rt.Step();
  EXPECT_EQ(mediation::_ads_manager::Instance(), first);
  int managers = 0;
  // Instance yields one manager even if two exist, so the root objects are counted.
  for (auto& root : rt.roots()) managers += root->GetComponent<mediation::_ads_manager>() != nullptr;
  EXPECT_EQ(managers, 1);
}

TEST(Boot, ScaledWaitsStandStillAtTimeScaleZero) {
  Runtime rt;
  scenes::GameSettings settings;
  scenes::GameScenes::Register(rt, settings);
  rt.LoadScene(scenes::GameScenes::kSplash);
  rt.set_timeScale(0);
  // Well past the roughly 4 s the splash takes in the test above.
  rt.AdvanceSeconds(10);
  EXPECT_EQ(rt.activeSceneIndex(), 0);
}

// Has no behaviour of its own; it is there to own the transition's routine.
struct TransitionOwner : engine::Component {};

TEST(Transition, StepsAndTargetsOfBothForms) {
  Runtime rt;
  std::vector<int> built;
  for (int i = 0; i < 4; ++i)
    rt.RegisterScene(i, [&built, i](Runtime& r) {
      built.push_back(i);
      if (i == 3) r.DontDestroyOnLoad(r.CreateObject("kept"));
    });
  // Starting at index 2 makes 3 the next scene.
  rt.LoadScene(2);
  auto* owner = rt.CreateObject("owner")->AddComponent<TransitionOwner>();
  rt.DontDestroyOnLoad(owner->gameObject());  // lives on, so every step is visible

  auto next = LoadingScreenTransition::Start(*owner, LoadingScreenTransition::Form::NextScene);
  // The routine runs as far as its first wait within Start, before any frame has passed.
  EXPECT_EQ(next->step, 0);
  rt.AdvanceSeconds(0.1);
  EXPECT_EQ(next->step, 2);
  // The load has begun but is held back, so the old scene stays until the routine lets the new one
  // in.
  EXPECT_FALSE(next->load->allowSceneActivation);
  EXPECT_EQ(rt.backgroundLoadingPriority(), engine::ThreadPriority::High);
  while (next->step < 5) rt.Step();
  EXPECT_EQ(rt.activeSceneIndex(), 3);
  // The owner outlives the scene change, so the routine gets to lower the priority again; in the
  // boot test it dies before that.
  EXPECT_EQ(rt.backgroundLoadingPriority(), engine::ThreadPriority::BelowNormal);

  auto back = LoadingScreenTransition::Start(*owner, LoadingScreenTransition::Form::BackToLoading);
  while (back->step < 5) rt.Step();
  EXPECT_EQ(rt.activeSceneIndex(), 1) << "back-to-loading always targets build index 1";
  // Scene 0 was registered but never built: the way back from 3 goes straight to 1.
  EXPECT_EQ(built, (std::vector<int>{2, 3, 1}));
}

TEST(Transition, Approximately) {
  EXPECT_TRUE(LoadingScreenTransition::Approximately(0.9f, 0.9f));
  // The tolerance takes up float rounding: 0.0000001 off still counts as equal, 0.01 does not.
  EXPECT_TRUE(LoadingScreenTransition::Approximately(0.9f, 0.9000001f));
  EXPECT_FALSE(LoadingScreenTransition::Approximately(0.89f, 0.9f));
  EXPECT_FALSE(LoadingScreenTransition::Approximately(1.0f, 0.9f));
}

TEST(LoadingScreenDelay, TwoSecondsThenTheManagersThenItsOwn) {
  struct Case {
    const char* name;
    bool manager, launched;
    float delay;
  };
  // The manager is given 3 s and the screen 7 s, so the result names its source: 2 without a
  // manager, 3 before the launch, 7 after it.
  for (Case k : {Case{"no _ads_manager", false, false, 2.0f}, Case{"boot pass", true, false, 3.0f},
                 Case{"later pass", true, true, 7.0f}}) {
    SCOPED_TRACE(k.name);
    Runtime rt;
    if (k.manager) rt.CreateObject("_ads_manager")->AddComponent<mediation::_ads_manager>()->loadingTime = 3;
    // Set before the screen exists, because its delay depends on this flag.
    mediation::_ads_manager::statics().isLaunched = k.launched;
    auto* screen = rt.CreateObject("L")->AddComponent<flow::LoadingScreen>();
    screen->loadingTime = 7;
    EXPECT_FLOAT_EQ(screen->StartDelay(), k.delay);
    const double started = rt.unscaledTime();
    while (!screen->transition() && rt.unscaledTime() < 10) rt.Step();
    // StartDelay gives the figure; this measures the real wait, which ends when the transition
    // appears.
    EXPECT_NEAR(rt.unscaledTime() - started, k.delay, 1.5 / 60) << "the screen waits that long";
  }
}

TEST(SceneComponents, DestroyerAndDestroyScript) {
  Runtime rt;
  auto* kept = rt.CreateObject("kept")->AddComponent<flow::Destroyer>();
  kept->DestroyAfter = 0.5f;  // not destructable: never by itself
  auto* timed = rt.CreateObject("timed")->AddComponent<flow::Destroyer>();
  timed->isDestructable = true;
  timed->DestroyAfter = 1.0f;
  rt.CreateObject("script")->AddComponent<flow::DestroyScript>();
  // Weak references turn empty once their object is destroyed, so they can be tested afterwards
  // where a plain pointer would dangle.
  engine::Weak<engine::GameObject> kept_obj = kept->gameObject(), timed_obj = timed->gameObject();
  // Past the script's 0.5 s but short of the 1 s of the timed object.
  rt.AdvanceSeconds(0.55);
  EXPECT_EQ(rt.Find("script"), nullptr) << "default 0.5 s";
  EXPECT_TRUE(timed_obj);
  rt.AdvanceSeconds(0.5);
  EXPECT_FALSE(timed_obj);
  rt.AdvanceSeconds(5);
  ASSERT_TRUE(kept_obj);
  // An explicit call destroys the object even though isDestructable is off; the removal shows
  // after the next step.
  kept->Destruct();
  rt.Step();
  EXPECT_FALSE(kept_obj);
}

TEST(SceneComponents, MainMenuShowsExactlyOneModelAndOneBackdrop) {
  // Several seeds, so that the rule is tried on more than one random draw.
  for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
    engine::RuntimeOptions o;
    o.seed = seed;
    Runtime rt(o);
    auto* menu_obj = rt.CreateObject("Menu");
    auto* models = rt.CreateObject("Models", menu_obj);
    auto* stages = rt.CreateObject("Stages", menu_obj);
    // The children start hidden, so one found active was switched on by the menu.
    for (int i = 0; i < 5; ++i) rt.CreateObject("m", models)->SetActive(false);
    for (int i = 0; i < 3; ++i) rt.CreateObject("s", stages)->SetActive(false);
    auto* menu = menu_obj->AddComponent<flow::MainMenu>();
    // The sizes match the five models and three stages made above.
    menu->maxCharacterSize = 5;
    menu->maxStageSize = 3;
    rt.Step();
    auto active = [](engine::GameObject* g) {
      int n = 0;
      for (auto& c : g->children()) n += c->activeSelf();
      return n;
    };
    EXPECT_EQ(active(models), 1);
    EXPECT_EQ(active(stages), 1);
  }
}

}  // namespace
