/*
 * Drives TutorialManager through its whole course: the start decision from the stored key,
 * highlighting by copies, delayed arrows, removal on a screen change, and finishing. A test makes
 * an Overlay, which installs the analytics recorder and then builds the manager, places buttons
 * and marker spots under a separate screen object, hands them to the manager and advances the
 * runtime until the timed parts have run. The button counter lives in TutorialManager::statics(),
 * outside any one Overlay, so the tests that check its numbers set it first.
 */
#include "tutorial/tutorial_manager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/image.h"
#include "platform/engine/preference_store.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"
#include "support/analytics_recorder.h"

namespace {

using namespace ringside;
using engine::GameObject;
using engine::RectTransform;
using engine::Runtime;
using engine::Vector2;
using tutorial::TutorialManager;

constexpr const char* kButton = "tutorialButtonClicked";

// The manager's overlay as the game scene authors it: a full-screen object with the blocking
// panel, the arrow container, the frame and two arrow templates.
struct Overlay {
  // Must stay declared before analytics, whose initializer uses it: members are initialized in
  // declaration order.
  Runtime rt;
  ringside::testing::AnalyticsRecorder& analytics = ringside::testing::AnalyticsRecorder::Install(rt);
  TutorialManager* manager = nullptr;
  engine::Image* panel = nullptr;
  RectTransform* container = nullptr;
  RectTransform* stroke = nullptr;
  GameObject* screen = nullptr;  // where the objects to highlight live

  explicit Overlay(bool keyPresent = false) {
    rt.app().set_screen_size({1000, 500});
    // Has to come before Build, because the manager looks for the key once, when it is created.
    if (keyPresent) rt.prefs().SetInt("TutorialStarted", 1);
    Build();
    screen = rt.CreateObject("Screen");
    FullScreen(screen);
  }

  // Anchors at opposite corners with a zero sizeDelta make the rectangle exactly as large as its
  // parent.
  static RectTransform* FullScreen(GameObject* o) {
    auto* r = o->AddComponent<RectTransform>();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    r->sizeDelta = {0, 0};
    return r;
  }
  // Builds a complete manager with parts of its own, so it can be called again to produce a rival
  // to the first one.
  TutorialManager* Build() {
    GameObject* obj = rt.CreateObject("TutorialManager");
    FullScreen(obj);
    GameObject* p = rt.CreateObject("RaycastBlockingPanel", obj);
    FullScreen(p);
    auto* image = p->AddComponent<engine::Image>();
    GameObject* c = rt.CreateObject("ArrowsContainer", obj);
    auto* crect = c->AddComponent<RectTransform>();
    crect->anchoredPosition = {-300, -100};
    c->SetActive(false);
    GameObject* s = rt.CreateObject("ButtonStroke", obj);
    auto* srect = s->AddComponent<RectTransform>();
    s->SetActive(false);
    std::vector<engine::Weak<GameObject>> templates;
    for (const char* name : {"ArrowA", "ArrowB"}) {
      GameObject* t = rt.CreateObject(name, obj);
      t->AddComponent<RectTransform>()->sizeDelta = {20, 40};
      t->SetActive(false);
      templates.emplace_back(t);
    }
    // The object is off while the component is added and its references are filled in, so the
    // manager wakes at SetActive(true) with everything in place.
    obj->SetActive(false);
    auto* m = obj->AddComponent<TutorialManager>();
    m->arrowsContainerTransform = crect;
    m->buttonStrokeTransform = srect;
    m->raycastBlockingPanel = image;
    m->arrowsTemplateList = templates;
    obj->SetActive(true);
    // A second call leaves the fixture's pointers on the first manager, which is the one expected
    // to survive.
    if (!manager) {
      manager = m;
      panel = image;
      container = crect;
      stroke = srect;
    }
    return m;
  }
  // Both anchors sit at {0, 0}, so `at` is measured from the screen's corner and not from its
  // middle.
  GameObject* Button(const char* name, Vector2 at, Vector2 size = {120, 40}) {
    GameObject* b = rt.CreateObject(name, screen);
    auto* r = b->AddComponent<RectTransform>();
    r->anchorMin = r->anchorMax = {0, 0};
    r->anchoredPosition = at;
    r->sizeDelta = size;
    b->AddComponent<engine::Button>();
    return b;
  }
  // A bare marker without a button, used as a copy's target, an arrow source or an arrow target.
  RectTransform* Spot(const char* name, Vector2 at, Vector2 scale = {1, 1}) {
    auto* r = rt.CreateObject(name, screen)->AddComponent<RectTransform>();
    r->anchorMin = r->anchorMax = {0, 0};
    r->anchoredPosition = at;
    r->localScale = scale;
    return r;
  }
  // Passes no callback and fixes the other flags, so callers vary just the wait and whether the
  // arrows use the target's local position.
  void Add(GameObject* o, RectTransform* target, RectTransform* source, RectTransform* arrowTarget, float wait = 0,
           bool targetLocal = false) {
    manager->AddTutorialObject(o, target, source, arrowTarget, nullptr, wait, false, true, true, false, targetLocal);
  }
  std::vector<RectTransform*> Arrows() const {
    std::vector<RectTransform*> out;
    // The list holds weak references, so arrows already destroyed are skipped.
    for (const auto& a : manager->_arrowsTransformList)
      if (a) out.push_back(a->GetComponent<RectTransform>());
    return out;
  }
};

// The arrow's up direction points at `at` from where the arrow was before it moved.
void ExpectAimedAt(const RectTransform& arrow, Vector2 from, Vector2 at) {
  // The offset is scaled to length 1 before comparing: from {0, 0} to {30, 40} the length is 50
  // and the expected up direction is {0.6, 0.8}. The two points must differ, or the division is by
  // zero.
  const Vector2 d = at - from;
  const float len = std::hypot(d.x, d.y);
  EXPECT_NEAR(arrow.up().x, d.x / len, 1e-4);
  EXPECT_NEAR(arrow.up().y, d.y / len, 1e-4);
}

TEST(TutorialManager, RunsOnlyWithoutTheKeyAndWritesItTwoSecondsAfterStarting) {
  for (bool keyPresent : {false, true}) {
    SCOPED_TRACE(keyPresent ? "second launch" : "first launch");
    Overlay o(keyPresent);
    EXPECT_EQ(TutorialManager::Instance(), o.manager);
    EXPECT_EQ(o.manager->isTutorialStarted, !keyPresent);
    EXPECT_EQ(o.analytics.Count("Tutorial_Started"), keyPresent ? 0 : 1);
    EXPECT_EQ(o.panel->gameObject()->activeSelf(), !keyPresent);
    EXPECT_EQ(o.panel->raycastTarget, !keyPresent);
    // 1.9 s stops just short of the two-second mark, and the further 0.2 s passes it. With the key
    // already present, both checks see it.
    o.rt.AdvanceSeconds(1.9);
    EXPECT_EQ(o.rt.prefs().HasKey("TutorialStarted"), keyPresent);
    o.rt.AdvanceSeconds(0.2);
    EXPECT_TRUE(o.rt.prefs().HasKey("TutorialStarted"));
    EXPECT_EQ(o.manager->isTutorialStarted, !keyPresent) << "decided once, at creation";
  }
}

TEST(TutorialManager, ASecondManagerDestroysItselfAndKeepsTheFirst) {
  Overlay o;
  // Held weakly because this manager is expected to be gone after the next step; a plain pointer
  // could not be tested then.
  engine::Weak<TutorialManager> second = o.Build();
  o.rt.Step();
  EXPECT_FALSE(second);
  EXPECT_EQ(TutorialManager::Instance(), o.manager);
  EXPECT_EQ(o.manager->gameObject()->scene(), Runtime::kKeptScene);
}

TEST(TutorialManager, TheCopyTakesTheTargetsPlaceAndScaleAndStandsInForTheOriginal) {
  Overlay o;
  GameObject* play = o.Button("Play", {200, 100});
  // Differs from the button in both place and scale, so a copy that kept the original's values
  // would fail.
  RectTransform* target = o.Spot("Target", {700, 300}, {1.5f, 1.5f});
  GameObject* seen = nullptr;
  o.manager->AddTutorialObject(
      play, target, nullptr, nullptr, [&](GameObject* c) { seen = c; }, 0, false, true, false, false, false);
  ASSERT_EQ(o.manager->GetTutorialObjectsList().size(), 1u);
  GameObject* copy = o.manager->GetTutorialObjectsList()[0];
  EXPECT_EQ(seen, copy);
  EXPECT_EQ(copy->parent(), o.manager->gameObject()) << "drawn in the overlay";
  EXPECT_NE(copy->GetComponent<engine::Button>(), nullptr);
  auto* r = copy->GetComponent<RectTransform>();
  EXPECT_EQ(r->WorldPosition(), target->WorldPosition());
  EXPECT_EQ(r->localScale, (Vector2{1.5f, 1.5f}));
  EXPECT_EQ(o.stroke->localScale, (Vector2{1.5f, 1.5f}));
  EXPECT_FALSE(play->activeSelf()) << "the copy stands in for it";
  // Blocking and visibility are separate: this call leaves the panel shown but not catching taps,
  // while the next one hides it with raycastTarget on.
  EXPECT_FALSE(o.panel->raycastTarget);
  EXPECT_TRUE(o.panel->gameObject()->activeSelf());

  // Anchored position: the copy keeps the source's layout values instead of its place.
  GameObject* quit = o.Button("Quit", {50, 60});
  o.manager->AddTutorialObject(quit, nullptr, nullptr, nullptr, nullptr, 0, true, true, true, true, true);
  GameObject* copy2 = o.manager->GetTutorialObjectsList()[1];
  EXPECT_EQ(copy2->GetComponent<RectTransform>()->anchoredPosition, (Vector2{50, 60}));
  EXPECT_FALSE(o.panel->gameObject()->activeSelf()) << "the background panel hidden";
  EXPECT_TRUE(o.panel->raycastTarget);

  o.manager->AddTutorialObject(nullptr, target, nullptr, nullptr, nullptr, 0, true, true, true, false, true);
  EXPECT_EQ(o.manager->GetTutorialObjectsList().size(), 2u) << "an empty object is ignored";
}

TEST(TutorialManager, ArrowsComeAfterTenFrameTimesOrTheGivenWait) {
  struct Case {
    float wait;
    double before, after;
  };
  // Ten frames last 10/60 s, about 0.167, so the first case looks at 0.15 s and 0.183 s. The given
  // wait of 0.5 s is bracketed by 0.02 s on either side, slightly more than one frame.
  for (Case k : {Case{0, 9.0 / 60, 11.0 / 60}, Case{0.5f, 0.48, 0.52}}) {
    SCOPED_TRACE(k.wait);
    Overlay o;
    o.rt.Step();
    o.Add(o.Button("Play", {200, 100}), nullptr, nullptr, nullptr, k.wait);
    // The wait is measured from the addition, not from the runtime's start, since a step has
    // already passed.
    const double added = o.rt.time();
    while (o.rt.time() - added < k.before) o.rt.Step();
    EXPECT_TRUE(o.Arrows().empty());
    EXPECT_FALSE(o.container->gameObject()->activeSelf());
    while (o.rt.time() - added < k.after) o.rt.Step();
    EXPECT_EQ(o.Arrows().size(), 2u) << "one arrow per template";
    EXPECT_TRUE(o.container->gameObject()->activeSelf());
    EXPECT_TRUE(o.stroke->gameObject()->activeSelf());
    EXPECT_EQ(o.manager->gameObject()->children().back().get(), o.stroke->gameObject()) << "frame on top";
  }
}

TEST(TutorialManager, EveryAdditionAimsANewArrowSetAtTheFirstCopyWithTheLastSourceAndTarget) {
  Overlay o;
  o.rt.Step();
  RectTransform* source = o.Spot("Source", {100, 400});
  RectTransform* target = o.Spot("ArrowTarget", {800, 100});
  o.Add(o.Button("Play", {200, 100}), nullptr, source, target);
  // Twelve frames outlast the ten-frame delay, so the arrows are out and placed.
  o.rt.AdvanceFrames(12);
  const Vector2 firstCopy = o.manager->GetTutorialObjectsList()[0]->GetComponent<RectTransform>()->WorldPosition();
  EXPECT_EQ(o.container->localPosition(), source->localPosition());
  // Taken after the container has moved to the source. The arrows turn from here and only then
  // move, so their final position would give the wrong direction to check against.
  const Vector2 arrowStart = o.container->WorldPosition();  // templates sit at the container's pivot
  for (RectTransform* a : o.Arrows()) {
    ExpectAimedAt(*a, arrowStart, firstCopy);
    EXPECT_EQ(a->WorldPosition(), target->WorldPosition()) << "moved after aiming";
  }

  // A second addition with no source or target keeps both and aims at the first copy again;
  // with targetLocalPosition the arrows take the target's local position instead.
  o.Add(o.Button("Options", {600, 400}), nullptr, nullptr, nullptr, 0, true);
  o.rt.AdvanceFrames(12);
  ASSERT_EQ(o.Arrows().size(), 4u) << "arrow sets accumulate";
  // Indexes 2 and 3 are the second set, as new arrows are appended after the two from the first
  // addition.
  for (std::size_t i = 2; i < 4; ++i) {
    ExpectAimedAt(*o.Arrows()[i], arrowStart, firstCopy);
    EXPECT_EQ(o.Arrows()[i]->localPosition(), target->localPosition());
  }
  EXPECT_EQ(o.manager->_arrowSource.Get(), source);
  EXPECT_EQ(o.manager->_arrowTarget.Get(), target);
}

}  // namespace

namespace ringside::fighting {
// Raises the screen change directly, so a test can pass any pair of screens, null included,
// without navigating. It belongs to the framework's namespace, which is why the unnamed namespace
// closes before it and reopens after.
struct FrameworkTestPeer {
  static void ScreenChanged(Framework& fw, Screen* from, Screen* to) { fw.RaiseScreenChanged(from, to); }
};
}  // namespace ringside::fighting

namespace {

TEST(TutorialManager, AScreenChangeRemovesEveryHighlightCountingOneButtonEach) {
  Overlay o;
  // Recorded before any addition, because the source given below moves the container and removal
  // must undo that.
  const Vector2 containerStart = o.container->WorldPosition();
  o.rt.Step();
  auto* screenA = o.rt.CreateObject("A")->AddComponent<fighting::Screen>();
  auto* screenB = o.rt.CreateObject("B")->AddComponent<fighting::Screen>();
  auto changed = [&fw = fighting::Framework::Of(o.rt)](fighting::Screen* from, fighting::Screen* to) {
    fighting::FrameworkTestPeer::ScreenChanged(fw, from, to);
  };
  // Starting from 5, the two highlights report 5 and 6 and leave the counter at 7.
  TutorialManager::statics()._tutorialButtonCount = 5;
  o.Add(o.Button("Play", {200, 100}), nullptr, o.Spot("S", {10, 10}), nullptr);
  o.Add(o.Button("Store", {400, 100}), nullptr, nullptr, nullptr);
  o.rt.AdvanceFrames(12);
  // A weak reference outlives the list's clearing and shows later whether the object itself was
  // destroyed.
  engine::Weak<GameObject> copy = o.manager->GetTutorialObjectsList()[0];

  changed(nullptr, screenB);
  changed(screenA, nullptr);
  EXPECT_EQ(o.manager->GetTutorialObjectsList().size(), 2u) << "from or to no screen: highlights stay";

  changed(screenA, screenB);
  EXPECT_EQ(o.analytics.ButtonNumbers(), (std::vector<int>{5, 6}));
  EXPECT_EQ(TutorialManager::statics()._tutorialButtonCount, 7);
  EXPECT_TRUE(o.manager->GetTutorialObjectsList().empty());
  EXPECT_TRUE(o.manager->_arrowsTransformList.empty());
  EXPECT_FALSE(o.stroke->gameObject()->activeSelf());
  EXPECT_EQ(o.stroke->sizeDelta, (Vector2{10000, 10000}));
  EXPECT_FALSE(o.container->gameObject()->activeSelf());
  EXPECT_EQ(o.container->WorldPosition(), containerStart) << "back where it started";
  // Destruction takes effect with the frame, so the copy is checked only after a step.
  o.rt.Step();
  EXPECT_FALSE(copy) << "the copies are destroyed";
  EXPECT_TRUE(o.panel->gameObject()->activeSelf()) << "the blocker stays until the tutorial ends";
}

TEST(TutorialManager, FinishingCountsTheButtonWithoutAdvancingAndLeavesTheHighlights) {
  Overlay o;
  o.Add(o.Button("Fight", {200, 100}), nullptr, nullptr, nullptr);
  // An arbitrary start value: the event must carry 3 and the counter must still be 3 afterwards,
  // unlike a screen change, which advances it.
  TutorialManager::statics()._tutorialButtonCount = 3;
  o.manager->FinishTutorial(true);
  EXPECT_FALSE(o.manager->isTutorialStarted);
  EXPECT_TRUE(o.manager->isTutorialFinished);
  EXPECT_FALSE(o.panel->gameObject()->activeSelf());
  EXPECT_FALSE(o.panel->raycastTarget);
  // Stops the test before the indexing below could run past the end. Event 0 is the start report
  // made at creation, so the button event is 1 and the finish is 2.
  ASSERT_GE(o.analytics.events.size(), 3u);
  EXPECT_EQ(o.analytics.events[1], (ringside::testing::AnalyticsRecorder::Event{kButton, {{"tutorialButton", 3}}}));
  EXPECT_EQ(o.analytics.events[2].first, "Tutorial_Finished");
  EXPECT_EQ(TutorialManager::statics()._tutorialButtonCount, 3);
  EXPECT_EQ(o.manager->GetTutorialObjectsList().size(), 1u);

  // The count covers both calls, so 1 means that this one added nothing.
  o.manager->FinishTutorial(false);
  EXPECT_EQ(o.analytics.Count(kButton), 1) << "no button event without the flag";
}

TEST(TutorialManager, ScreensHighlightTheirListOnlyWhileTheTutorialRuns) {
  for (bool running : {true, false}) {
    // The stored key is what keeps the tutorial from running, so it is present exactly when
    // `running` is false.
    Overlay o(!running);
    GameObject* play = o.Button("Play", {200, 100});
    GameObject* quit = o.Button("Quit", {400, 100});
    // Both lists carry a null entry, which must be passed over: with the tutorial running, one
    // copy results from the two entries, and the button in the second list stops being
    // interactable.
    TutorialManager::HighlightScreen({play, nullptr}, {quit->GetComponent<engine::Button>(), nullptr}, {});
    EXPECT_EQ(o.manager->GetTutorialObjectsList().size(), running ? 1u : 0u);
    EXPECT_EQ(quit->GetComponent<engine::Button>()->interactable, !running);
  }
}

}  // namespace
