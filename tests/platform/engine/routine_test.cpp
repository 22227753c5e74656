/*
 * Steps a runtime frame by frame and compares what its work wrote to a log, which pins down both
 * the order inside a frame and the frame number. Waiter's routines and its LateUpdate append
 * tag@frame entries to a Log owned by the test, while timed calls and posted tasks push their own.
 * A test starts some work, drives the clock, then reads the log. The expected frame numbers rest
 * on 60 frames a second, so 0.1 s is six frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "platform/engine/runtime.h"
#include "support/test_runtime.h"

namespace {

using namespace ringside::engine;
using Log = std::vector<std::string>;

class Waiter : public Component {
 public:
  explicit Waiter(Log* log) : log_(log) {}
  Log* log_;

  Routine Scaled(float s) {
    co_await WaitForSeconds{s};
    // The frame number is read after the wait, so the entry tells when the routine resumed, not
    // when it was started.
    log_->push_back("scaled@" + Frame());
  }
  Routine Real(float s) {
    co_await WaitForSecondsRealtime{s};
    log_->push_back("real@" + Frame());
  }
  Routine FrameThenEnd() {
    log_->push_back("begin@" + Frame());
    co_await NextFrame{};
    log_->push_back("next@" + Frame());
    co_await EndOfFrame{};
    log_->push_back("end@" + Frame());
  }
  Routine DeactivatesItsObject() {
    co_await NextFrame{};
    gameObject()->SetActive(false);  // stops this very routine: it must not run past its next wait
    log_->push_back("after-deactivate");
    co_await NextFrame{};
    log_->push_back("never");
  }
  Routine Throws() {
    // StartCoroutine runs a routine up to its first wait, so without this one the exception would
    // escape there and not during a frame.
    co_await NextFrame{};
    throw std::runtime_error("boom");
  }
  std::string Frame() const { return std::to_string(runtime().frameCount()); }

 protected:
  void LateUpdate() override { log_->push_back("late@" + Frame()); }
};

struct Fixture : ::testing::Test {
  Runtime rt;
  Log log;
  // Must stay below rt and log: members are built in declaration order and this initializer uses
  // both.
  Waiter* w = rt.CreateObject("W")->AddComponent<Waiter>(&log);
  void Only(const std::string& prefix, Log* out) {
    for (auto& s : log)
      if (s.rfind(prefix, 0) == 0) out->push_back(s);
  }
  // rfind from position 0 can match only at the very start, so this drops the entries that begin
  // with prefix and keeps the others in order.
  Log Without(const std::string& prefix) {
    Log out;
    for (auto& s : log)
      if (s.rfind(prefix, 0) != 0) out.push_back(s);
    return out;
  }
};

TEST_F(Fixture, ScaledWaitsStandStillAtTimeScaleZeroRealWaitsDoNot) {
  rt.set_timeScale(0);
  w->StartCoroutine(w->Scaled(0.1f));
  w->StartCoroutine(w->Real(0.1f));
  rt.AdvanceSeconds(1.0);
  EXPECT_EQ(Without("late"), (Log{"real@6"}));
  rt.set_timeScale(1);
  // The scaled wait gained nothing in the first 60 frames and still has its full 0.1 s to go, so
  // it ends at frame 60 + 6 = 66.
  rt.AdvanceSeconds(0.1);
  EXPECT_EQ(Without("late"), (Log{"real@6", "scaled@66"}));
}

TEST_F(Fixture, NextFrameResumesAfterUpdateAndEndOfFrameAfterLateUpdate) {
  w->StartCoroutine(w->FrameThenEnd());
  rt.AdvanceFrames(2);
  // "begin@0" is written inside StartCoroutine, before any frame has run. Both waits then end in
  // frame 1, on either side of its LateUpdate.
  EXPECT_EQ(log, (Log{"begin@0", "next@1", "late@1", "end@1", "late@2"}));
}

TEST_F(Fixture, DisablingKeepsRoutinesDeactivatingAndDestroyingStopThem) {
  w->SetEnabled(false);
  auto on_disabled = w->StartCoroutine(w->Scaled(0.1f));
  EXPECT_TRUE(rt.IsRunning(on_disabled)) << "a disabled component of an active object may start one";
  rt.AdvanceSeconds(0.2);
  EXPECT_EQ(Without("late"), (Log{"scaled@6"})) << "and it runs to its end while disabled";
  log.clear();

  auto deactivated = w->StartCoroutine(w->Scaled(0.1f));
  w->gameObject()->SetActive(false);  // the component is still disabled: its routine stops anyway
  EXPECT_FALSE(rt.IsRunning(deactivated));
  // The object must be active again before the next start, which would otherwise be refused.
  // Reactivating does not revive the stopped routine: its 0.1 s would show up in the final log
  // check.
  w->gameObject()->SetActive(true);
  w->SetEnabled(true);

  auto stopped = w->StartCoroutine(w->Scaled(0.1f));
  w->StopCoroutine(stopped);
  EXPECT_FALSE(rt.IsRunning(stopped));

  auto destroyed = w->StartCoroutine(w->Real(0.5f));
  rt.Destroy(w->gameObject());
  EXPECT_TRUE(rt.IsRunning(destroyed)) << "until the destruction phase";
  // Goes well past the 0.5 s wait, so a routine that outlived its object would have written its
  // entry.
  rt.AdvanceSeconds(1.0);
  EXPECT_FALSE(rt.IsRunning(destroyed));
  EXPECT_EQ(Without("late"), Log{});
}

TEST_F(Fixture, ARoutineThatDeactivatesItsObjectEndsAtItsNextWait) {
  auto h = w->StartCoroutine(w->DeactivatesItsObject());
  // Frame 1 resumes the routine and deactivates the object; the two further frames would let a
  // surviving routine reach "never".
  rt.AdvanceFrames(3);
  EXPECT_EQ(Without("late"), (Log{"after-deactivate"}));
  EXPECT_FALSE(rt.IsRunning(h));
}

TEST_F(Fixture, AnEscapingExceptionEndsTheRoutineAndIsLogged) {
  auto h = w->StartCoroutine(w->Throws());
  rt.AdvanceFrames(2);
  EXPECT_FALSE(rt.IsRunning(h));
  EXPECT_TRUE(rt.log().Contains("Exception in routine: boom"));
}

TEST_F(Fixture, StartingOnAnInactiveObjectIsRefused) {
  auto* parent = rt.CreateObject("P");
  w->gameObject()->SetParent(parent);
  parent->SetActive(false);  // inactive through an ancestor
  EXPECT_FALSE(w->StartCoroutine(w->Scaled(0.1f)));
  ASSERT_EQ(rt.log().Entries().size(), 1u);
  EXPECT_EQ(rt.log().Entries()[0].level, LogLevel::Error);
  EXPECT_EQ(rt.log().Entries()[0].text, "Coroutine couldn't be started because the game object 'W' is inactive");
  parent->SetActive(true);
  // Twice the routine's wait, on an object that is active again: a start that had only been put
  // off would show here.
  rt.AdvanceSeconds(0.2);
  EXPECT_EQ(Without("late"), Log{}) << "the refused routine never runs";
}

TEST(TimedCalls, FireInDueThenSequenceOrderAndNeverInTheSamePassTheyWereAdded) {
  Runtime rt;
  Log log;
  auto* owner = rt.CreateObject("O")->AddComponent<Waiter>(&log);
  // With frames of 1/60 s, the 0.02 s call is due in frame 2 and the 0.05 s calls in frame 3. "b"
  // and "c" share a due time, so the order of adding decides between them.
  owner->Invoke([&] { log.push_back("b"); }, 0.05f);
  owner->Invoke([&] { log.push_back("a"); }, 0.02f);
  owner->Invoke(
      [&] {
        log.push_back("c");
        // Due at once, yet added while frame 3's calls are being fired, so it waits for frame 4.
        owner->Invoke([&] { log.push_back("added-late"); }, 0);
      },
      0.05f);
  rt.Invoke(nullptr, TimeKind::Real, 0.05, [&] { log.push_back("real"); });
  for (int i = 0; i < 4; ++i) {
    rt.Step();
    log.push_back("|");
  }
  Log calls;
  for (auto& s : log)
    if (s.rfind("late", 0) != 0) calls.push_back(s);
  EXPECT_EQ(calls, (Log{"|", "a", "|", "b", "c", "real", "|", "added-late", "|"}));
}

TEST(TimedCalls, OwnerDestroyedOrCancelledNeverFires) {
  Runtime rt;
  Log log;
  auto* owner = rt.CreateObject("O")->AddComponent<Waiter>(&log);
  auto id = owner->Invoke([&] { log.push_back("cancelled"); }, 0.1f);
  owner->CancelInvoke(id);
  owner->Invoke([&] { log.push_back("dead"); }, 0.1f);
  rt.Destroy(owner->gameObject());
  // Destroy only marks the object: it still gets frame 1's LateUpdate and is gone before frame 2.
  // Neither call is left pending, though 0.5 s is far past their due time.
  rt.AdvanceSeconds(0.5);
  EXPECT_EQ(log, Log{"late@1"});
  EXPECT_EQ(rt.pending_timers(), 0u);
}

TEST(TimedCalls, AThrowingCallIsLoggedAndTheNextStillFires) {
  Runtime rt;
  Log log;
  auto* owner = rt.CreateObject("O")->AddComponent<Waiter>(&log);
  owner->Invoke([] { throw std::runtime_error("boom"); }, 0);
  owner->Invoke([&] { log.push_back("next"); }, 0);
  rt.Step();
  EXPECT_TRUE(rt.log().Contains("Exception in timed call: boom"));
  EXPECT_EQ(log, (Log{"next", "late@1"}));
}

TEST(TimedCalls, DestroyAfterADelayCountsScaledTime) {
  Runtime rt;
  auto* obj = rt.CreateObject("Temp");
  Weak<GameObject> weak = obj;
  rt.Destroy(obj, 0.5f);
  rt.set_timeScale(0);
  // Two seconds at scale 0 use up none of the 0.5 s delay, so the object outlives them.
  rt.AdvanceSeconds(2);
  EXPECT_TRUE(weak);
  rt.set_timeScale(1);
  rt.AdvanceSeconds(0.5);
  EXPECT_FALSE(weak);
}

TEST(PausedApplication, RunsOnlyPlatformCallsUntilTheResume) {
  Runtime rt;
  Log log;
  auto* w = rt.CreateObject("W")->AddComponent<Waiter>(&log);
  rt.Step();
  w->StartCoroutine(w->Real(0.5f));
  w->Invoke([&] { log.push_back("scaled timer"); }, 0.1f);
  rt.NotifyApplicationPause(true);
  rt.Post([&] { log.push_back("posted"); });
  rt.Invoke(nullptr, TimeKind::Platform, 1.0, [&] { log.push_back("platform@" + w->Frame()); });
  const double game_time = rt.time();
  // Runs frames 2 to 121. The count goes on during the pause, so the platform call, set for one
  // second after frame 1, fires at frame 61.
  rt.AdvanceSeconds(2);
  EXPECT_EQ(log, (Log{"late@1", "platform@61"})) << "no updates, queue, timers or routines";
  EXPECT_EQ(rt.time(), game_time) << "game time stands still";

  rt.NotifyApplicationPause(false);
  rt.Step();
  // Skips the two entries checked above. The real wait ran out during the pause but resumes only
  // in frame 122, after the posted task and before LateUpdate; the scaled timer still lacks most
  // of its 0.1 s.
  EXPECT_EQ(Log(log.begin() + 2, log.end()), (Log{"posted", "real@122", "late@122"}))
      << "what fell due during the pause runs in the first frame after it";
  rt.AdvanceSeconds(0.1);
  EXPECT_NE(std::find(log.begin(), log.end(), "scaled timer"), log.end()) << "game time runs again";
}

TEST(MainThreadQueue, PostedTasksRunAtTheStartOfTheNextFrame) {
  Runtime rt;
  Log log;
  rt.CreateObject("W")->AddComponent<Waiter>(&log);
  // Joining first makes sure the task is already queued, so the empty log below shows that Post
  // does not run it on the calling thread.
  std::thread([&] { rt.Post([&] { log.push_back("posted"); }); }).join();
  EXPECT_EQ(log, Log{});
  rt.Step();
  EXPECT_EQ(log, (Log{"posted", "late@1"}));
}

}  // namespace
