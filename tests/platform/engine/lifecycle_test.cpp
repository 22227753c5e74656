#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/engine/runtime.h"
#include "support/test_runtime.h"

using ringside::engine::GameObject;
using ringside::engine::Runtime;
using ringside::engine::RuntimeOptions;
using ringside::testing::Recorder;
using Log = std::vector<std::string>;

namespace {

// A frame of 1/60 s and a fixed step of 1/30 s: one fixed update every second frame.
RuntimeOptions Options() {
  RuntimeOptions o;
  o.fixed_step_seconds = 1.0 / 30.0;
  return o;
}

TEST(Lifecycle, FollowsTheFrameTable) {
  Log log;  // outlives the runtime, whose teardown still notifies
  Runtime rt(Options());
  auto* a = rt.CreateObject("A")->AddComponent<Recorder>(&log);
  EXPECT_EQ(log, (Log{"A:Awake", "A:OnEnable"}));
  log.clear();

  rt.Step();
  EXPECT_EQ(log, (Log{"A:Start", "A:Update", "A:LateUpdate"}));
  log.clear();
  rt.Step();
  EXPECT_EQ(log, (Log{"A:FixedUpdate", "A:Update", "A:LateUpdate"}));
  log.clear();

  rt.Destroy(a->gameObject());
  EXPECT_EQ(log, Log{});  // destruction waits for the frame's destruction phase
  rt.Step();
  EXPECT_EQ(log, (Log{"A:Update", "A:LateUpdate", "A:OnDisable", "A:OnDestroy"}));
}

// Writes what it sees of `watched` when the frame ends.
struct EndOfFrameWatcher : ringside::engine::Component {
  Log* log = nullptr;
  ringside::engine::Weak<ringside::engine::GameObject> watched;
  ringside::engine::Routine Watch() {
    co_await ringside::engine::EndOfFrame{};
    log->push_back(std::string("end of frame: ") + (watched ? "B alive" : "B gone"));
  }
};

TEST(Lifecycle, DestroyedObjectLivesOnUntilAfterLateUpdate) {
  Log log;  // outlives the runtime, whose teardown still notifies
  Runtime rt(Options());
  auto* a = rt.CreateObject("A")->AddComponent<Recorder>(&log);
  auto* b_obj = rt.CreateObject("B");
  auto* b = b_obj->AddComponent<Recorder>(&log);
  auto* watcher = rt.CreateObject("W")->AddComponent<EndOfFrameWatcher>();
  watcher->log = &log;
  watcher->watched = b_obj;
  rt.Step();
  log.clear();

  ringside::engine::Weak<Recorder> weak_b = b;
  bool asked = false;
  a->on_update = [&](Recorder& self) {
    if (std::exchange(asked, true)) return;
    Runtime& r = self.runtime();
    r.Destroy(b_obj);
    r.Destroy(b_obj);  // a second request changes nothing
    const bool found =
        b_obj->destroy_requested() && r.Find("B") == b_obj && b_obj->GetComponent<Recorder>() == b && weak_b;
    self.Note(found ? "B still found" : "B missing");
  };
  watcher->StartCoroutine(watcher->Watch());
  rt.Step();
  EXPECT_EQ(log, (Log{"A:FixedUpdate", "B:FixedUpdate", "A:Update", "A:B still found", "B:Update", "A:LateUpdate",
                      "B:LateUpdate", "B:OnDisable", "B:OnDestroy", "end of frame: B gone"}));
  EXPECT_FALSE(weak_b);
  EXPECT_EQ(rt.Find("B"), nullptr);
}

TEST(Lifecycle, DontDestroyOnLoadKeepsRootsOnly) {
  Runtime rt(Options());
  rt.RegisterScene(0, [](Runtime& r) {
    auto* root = r.CreateObject("Root");
    r.DontDestroyOnLoad(r.CreateObject("Child", root));
  });
  rt.RegisterScene(1, [](Runtime&) {});
  rt.LoadScene(0);
  ASSERT_EQ(rt.log().Entries().size(), 1u);
  EXPECT_EQ(rt.log().Entries()[0].level, ringside::engine::LogLevel::Warning);
  rt.LoadScene(1);
  rt.Step();
  EXPECT_TRUE(rt.roots().empty()) << "neither the child nor its root was kept";
}

// Frames in which no component wants a notification skip its phase; one that comes to want it
// is called again from its first frame.
TEST(Lifecycle, NotificationsResumeAfterFramesNobodyWantedThem) {
  Log log;  // outlives the runtime, whose teardown still notifies
  Runtime rt(Options());
  rt.CreateObject("Idle")->AddComponent<ringside::engine::Component>();
  auto* obj = rt.CreateObject("R");
  obj->SetActive(false);
  auto* r = obj->AddComponent<Recorder>(&log);
  rt.AdvanceFrames(3);
  EXPECT_EQ(log, Log{});

  obj->SetActive(true);
  rt.Step();
  r->SetEnabled(false);
  rt.Step();
  r->SetEnabled(true);
  rt.Step();
  EXPECT_EQ(log, (Log{"R:Awake", "R:OnEnable", "R:Start", "R:FixedUpdate", "R:Update", "R:LateUpdate", "R:OnDisable",
                      "R:OnEnable", "R:FixedUpdate", "R:Update", "R:LateUpdate"}));
}

// Only the live components are walked, so one that turns live again in the middle of a walk
// must be taken into it: one created after the caller still gets this frame's Update, one
// created before it waits for the next frame, and one the caller turns off is not called.
TEST(Lifecycle, ComponentReEnabledDuringAWalkKeepsCreationOrder) {
  Log log;  // outlives the runtime, whose teardown still notifies
  Runtime rt(Options());
  auto* before = rt.CreateObject("Before")->AddComponent<Recorder>(&log);
  auto* a = rt.CreateObject("A")->AddComponent<Recorder>(&log);
  auto* after = rt.CreateObject("After")->AddComponent<Recorder>(&log);
  auto* off = rt.CreateObject("Off")->AddComponent<Recorder>(&log);
  rt.AdvanceFrames(2);  // all started; some frames pass with the two switched off
  before->SetEnabled(false);
  after->SetEnabled(false);
  rt.AdvanceFrames(3);
  a->on_update = [&](Recorder&) {
    before->SetEnabled(true);
    after->SetEnabled(true);
    off->SetEnabled(false);
  };
  log.clear();
  rt.Step();
  EXPECT_EQ(log, (Log{"A:FixedUpdate", "Off:FixedUpdate", "A:Update", "Before:OnEnable", "After:OnEnable",
                      "Off:OnDisable", "After:Update", "Before:LateUpdate", "A:LateUpdate", "After:LateUpdate"}));
  a->on_update = nullptr;
  log.clear();
  rt.Step();
  EXPECT_EQ(log, (Log{"Before:Update", "A:Update", "After:Update", "Before:LateUpdate", "A:LateUpdate",
                      "After:LateUpdate"}));
}

// A component that has nothing to do leaves the update walk until it asks again: one woken by a
// component updating before it is still called this frame, one created before the waker waits
// for the next frame, and the rest outlasts disabling and re-enabling; the other notifications
// go on.
struct Sleeper : Recorder {
  using Recorder::Recorder;
  using Component::set_updating;
  using Component::updating;
};

TEST(Lifecycle, RestingComponentsLeaveTheUpdateWalkUntilTheyAskAgain) {
  Log log;  // outlives the runtime, whose teardown still notifies
  Runtime rt(Options());
  auto* before = rt.CreateObject("Before")->AddComponent<Sleeper>(&log);
  auto* a = rt.CreateObject("A")->AddComponent<Recorder>(&log);
  auto* after = rt.CreateObject("After")->AddComponent<Sleeper>(&log);
  rt.AdvanceFrames(2);
  before->set_updating(false);
  after->set_updating(false);
  after->SetEnabled(false);
  after->SetEnabled(true);
  EXPECT_FALSE(after->updating());
  log.clear();
  rt.AdvanceFrames(2);
  EXPECT_EQ(log, (Log{"A:Update", "Before:LateUpdate", "A:LateUpdate",
                      "After:LateUpdate", "Before:FixedUpdate", "A:FixedUpdate", "After:FixedUpdate", "A:Update",
                      "Before:LateUpdate", "A:LateUpdate", "After:LateUpdate"}));
  a->on_update = [&](Recorder&) {
    before->set_updating(true);
    after->set_updating(true);
  };
  log.clear();
  rt.Step();
  EXPECT_TRUE(before->updating());
  EXPECT_EQ(log, (Log{"A:Update", "After:Update", "Before:LateUpdate", "A:LateUpdate", "After:LateUpdate"}));
  a->on_update = nullptr;
  log.clear();
  rt.Step();
  EXPECT_EQ(log, (Log{"Before:FixedUpdate", "A:FixedUpdate", "After:FixedUpdate", "Before:Update", "A:Update",
                      "After:Update", "Before:LateUpdate", "A:LateUpdate", "After:LateUpdate"}));
}

TEST(Lifecycle, ObjectActivatedInsideAnotherHandlerStartsNextFrame) {
  Log log;  // outlives the runtime, whose teardown still notifies
  Runtime rt(Options());
  auto* b_obj = rt.CreateObject("B");
  b_obj->SetActive(false);
  b_obj->AddComponent<Recorder>(&log);
  auto* a = rt.CreateObject("A")->AddComponent<Recorder>(&log);
  a->on_update = [&](Recorder&) { b_obj->SetActive(true); };
  EXPECT_EQ(log, (Log{"A:Awake", "A:OnEnable"}));  // B waits until it is active
  log.clear();

  rt.Step();
  EXPECT_EQ(log, (Log{"A:Start", "A:Update", "B:Awake", "B:OnEnable", "A:LateUpdate"}));
  log.clear();
  rt.Step();
  // B's component was created first, so it comes first in every phase.
  EXPECT_EQ(log,
            (Log{"B:Start", "B:FixedUpdate", "A:FixedUpdate", "B:Update", "A:Update", "B:LateUpdate", "A:LateUpdate"}));
}

TEST(Lifecycle, ComponentDestroyingItselfInItsOwnUpdate) {
  Log log;  // outlives the runtime, whose teardown still notifies
  Runtime rt(Options());
  auto* a_obj = rt.CreateObject("A");
  auto* a = a_obj->AddComponent<Recorder>(&log);
  rt.CreateObject("B")->AddComponent<Recorder>(&log);
  ringside::engine::Weak<Recorder> weak_a = a;
  a->on_update = [&](Recorder& self) { self.runtime().Destroy(&self); };
  rt.Step();
  log.clear();
  EXPECT_EQ(weak_a.Get(), nullptr) << "destroyed at the end of the first frame";
  EXPECT_TRUE(a_obj->components().empty()) << "the object stays, without the component";
  rt.Step();
  rt.Step();
  EXPECT_EQ(log, (Log{"B:FixedUpdate", "B:Update", "B:LateUpdate", "B:Update", "B:LateUpdate"}));
}

TEST(Lifecycle, DeactivatingAParentDisablesTheSubtreeAndStopsItsRoutines) {
  Log log;  // outlives the runtime, whose teardown still notifies
  Runtime rt(Options());
  auto* parent = rt.CreateObject("P");
  parent->AddComponent<Recorder>(&log);
  auto* child = rt.CreateObject("C", parent);
  auto* c = child->AddComponent<Recorder>(&log);
  int ticks = 0;
  struct Ticker {
    static ringside::engine::Routine Run(int* n) {
      for (;;) {
        ++*n;
        co_await ringside::engine::NextFrame{};
      }
    }
  };
  c->StartCoroutine(Ticker::Run(&ticks));
  rt.Step();
  log.clear();
  const int before = ticks;

  parent->SetActive(false);
  EXPECT_EQ(log, (Log{"P:OnDisable", "C:OnDisable"}));
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  rt.AdvanceFrames(3);
  EXPECT_EQ(ticks, before) << "the child's routine stopped with it";
  log.clear();

  parent->SetActive(true);
  rt.Step();
  EXPECT_EQ(log, (Log{"P:OnEnable", "C:OnEnable", "P:Update", "C:Update", "P:LateUpdate", "C:LateUpdate"}))
      << "no second Awake or Start";
}

TEST(Lifecycle, ApplicationNotificationsReachKeptAliveObjectsAcrossLoads) {
  Log log;  // outlives the runtime, whose teardown still notifies
  Runtime rt(Options());
  rt.RegisterScene(0, [&](Runtime& r) {
    r.CreateObject("Scene0")->AddComponent<Recorder>(&log);
    auto* kept = r.CreateObject("Kept");
    kept->AddComponent<Recorder>(&log);
    r.DontDestroyOnLoad(kept);
  });
  rt.RegisterScene(1, [&](Runtime& r) { r.CreateObject("Scene1")->AddComponent<Recorder>(&log); });
  rt.LoadScene(0);
  rt.Step();
  rt.LoadScene(1);
  rt.Step();
  log.clear();

  rt.NotifyApplicationPause(true);
  rt.NotifyApplicationFocus(false);
  rt.NotifyApplicationQuit();
  EXPECT_EQ(log, (Log{"Kept:Pause(true)", "Scene1:Pause(true)", "Kept:Focus(false)", "Scene1:Focus(false)", "Kept:Quit",
                      "Scene1:Quit"}));
  EXPECT_EQ(rt.activeSceneIndex(), 1);
  EXPECT_EQ(rt.Find("Scene0"), nullptr);
}

TEST(Lifecycle, SceneSwitchUnloadsTheOldSceneAtTheEndOfTheFrame) {
  Log log;  // outlives the runtime, whose teardown still notifies
  Runtime rt(Options());
  rt.RegisterScene(0, [&](Runtime& r) { r.CreateObject("Old")->AddComponent<Recorder>(&log); });
  rt.RegisterScene(1, [&](Runtime& r) { r.CreateObject("New")->AddComponent<Recorder>(&log); });
  rt.LoadScene(0);
  rt.Step();
  log.clear();
  rt.LoadScene(1);
  EXPECT_EQ(rt.activeSceneIndex(), 0);
  rt.Step();
  EXPECT_EQ(log, (Log{"Old:FixedUpdate", "Old:Update", "Old:LateUpdate", "Old:OnDisable", "Old:OnDestroy", "New:Awake",
                      "New:OnEnable"}));
  EXPECT_EQ(rt.activeSceneIndex(), 1);
}

// Destroyed components' slots are reclaimed at the end of a frame in which others, made after
// the start phase, wait to start: those start in the next frame, in the order they were made,
// and one destroyed before its start never starts.
TEST(Lifecycle, ComponentsWaitingToStartKeepTheirTurnWhenSlotsAreReclaimed) {
  Log log;  // outlives the runtime, whose teardown still notifies
  Runtime rt(Options());
  auto* host = rt.CreateObject("Host")->AddComponent<Recorder>(&log);
  std::vector<ringside::engine::GameObject*> doomed;
  for (int i = 0; i < 6; ++i) {
    doomed.push_back(rt.CreateObject("D" + std::to_string(i)));
    doomed.back()->AddComponent<Recorder>(&log);
  }
  rt.Step();
  bool done = false;
  host->on_update = [&](Recorder& self) {
    if (std::exchange(done, true)) return;
    Runtime& r = self.runtime();
    for (auto* d : doomed) r.Destroy(d);
    for (int i = 0; i < 8; ++i) {
      auto* o = r.CreateObject("N" + std::to_string(i));
      o->AddComponent<Recorder>(&log);
      if (i == 3) r.Destroy(o);
    }
  };
  rt.Step();
  log.clear();
  rt.Step();
  Log starts;
  for (const std::string& line : log)
    if (line.ends_with(":Start")) starts.push_back(line);
  EXPECT_EQ(starts, (Log{"N0:Start", "N1:Start", "N2:Start", "N4:Start", "N5:Start", "N6:Start", "N7:Start"}));
}

// Writes its number to a shared list when it is destroyed.
struct Numbered : ringside::engine::Component {
  Numbered(int n, std::vector<int>* freed) : n(n), freed(freed) {}
  ~Numbered() override { freed->push_back(n); }
  int n;
  std::vector<int>* freed;
};

// An object keeps its first components inside itself and moves them out as more come: order,
// removal and teardown work the same on either side of that move.
TEST(Lifecycle, ManyComponentsOnOneObjectKeepTheirOrder) {
  std::vector<int> freed;
  auto numbers = [](const ringside::engine::GameObject& o) {
    std::vector<int> out;
    for (const auto& c : o.components()) out.push_back(static_cast<const Numbered&>(*c).n);
    return out;
  };
  {
    Runtime rt(Options());
    auto* o = rt.CreateObject("Crowded");
    std::vector<Numbered*> added;
    for (int i = 0; i < 7; ++i) added.push_back(o->AddComponent<Numbered>(i, &freed));
    EXPECT_EQ(numbers(*o), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    rt.Destroy(added[1]);
    rt.Destroy(added[6]);
    rt.Step();
    EXPECT_EQ(numbers(*o), (std::vector<int>{0, 2, 3, 4, 5}));
    EXPECT_EQ(o->GetComponent<Numbered>(), added[0]);
    o->AddComponent<Numbered>(7, &freed);
    EXPECT_EQ(numbers(*o), (std::vector<int>{0, 2, 3, 4, 5, 7}));
    EXPECT_EQ(freed, (std::vector<int>{1, 6}));
  }
  EXPECT_EQ(freed, (std::vector<int>{1, 6, 0, 2, 3, 4, 5, 7})) << "the runtime frees the rest in order";
}

}  // namespace

// A destroy handler that adds to an object whose destruction is already under way (here the
// parent, whose own components went first) adds to what goes: the new component and the new
// child are never woken, and nothing of them is left behind in the runtime once they are freed.
TEST(Lifecycle, WhatADestroyHandlerAddsToAnObjectOnItsWayOutGoesWithIt) {
  Log log;
  Runtime rt(Options());
  GameObject* parent = rt.CreateObject("Parent");
  GameObject* child = rt.CreateObject("Child", parent);
  child->AddComponent<Recorder>(&log);
  rt.Step();
  struct AddsToParent : ringside::engine::Component {
    Log* log = nullptr;
    void OnDestroy() override {
      GameObject* up = gameObject()->parent();
      up->AddComponent<Recorder>(log);
      runtime().CreateObject("Late", up)->AddComponent<Recorder>(log);
    }
  };
  child->AddComponent<AddsToParent>()->log = &log;
  log.clear();
  rt.Destroy(parent);
  for (int i = 0; i < 3; ++i) rt.Step();  // freed, and the runtime's lists compacted
  rt.NotifyApplicationQuit();
  for (const std::string& line : log) EXPECT_EQ(line.rfind("Child:", 0), 0u) << line;
  EXPECT_EQ(log.back(), "Child:OnDestroy");
}
