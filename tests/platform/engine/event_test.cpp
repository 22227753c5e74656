/*
 * Checks the order, removal and lifetime rules of Event through two ways of registering. The
 * fixture tests subscribe component methods with Subscribe and Unsubscribe, while the last test
 * uses Listen, whose returned Subscription owns the registration. Handlers append to a shared log,
 * so its contents show who was called, in what order and with which value.
 */
#include <gtest/gtest.h>

#include "platform/engine/event.h"
#include "platform/engine/runtime.h"

namespace {

using namespace ringside::engine;
using Log = std::vector<std::string>;

struct Listener : Component {
  Log* log = nullptr;
  std::string tag;
  Event<int>* event = nullptr;
  Listener* victim = nullptr;
  void OnValue(int v) { log->push_back(tag + std::to_string(v)); }
  void Other(int v) { log->push_back(tag + "other" + std::to_string(v)); }
  // Changes the event from inside its own Raise: two entries go and one is added while the
  // handlers are still being called.
  void RemovesVictimAndItself(int v) {
    log->push_back(tag + "remover" + std::to_string(v));
    event->Unsubscribe(victim, &Listener::OnValue);
    event->Unsubscribe(this, &Listener::RemovesVictimAndItself);
    event->Subscribe(this, &Listener::Other);
  }
};

struct EventFixture : ::testing::Test {
  Runtime rt;
  Log log;
  Event<int> event;
  Listener* Make(const std::string& tag) {
    auto* l = rt.CreateObject(tag)->AddComponent<Listener>();
    l->log = &log;
    l->tag = tag;
    l->event = &event;
    return l;
  }
};

TEST_F(EventFixture, SubscriptionOrderDuplicatesAndUnsubscribeOne) {
  auto* a = Make("a");
  auto* b = Make("b");
  event.Raise(0);  // nobody listens: nothing happens
  event.Subscribe(a, &Listener::OnValue);
  event.Subscribe(b, &Listener::OnValue);
  event.Subscribe(a, &Listener::OnValue);
  event.Subscribe(a, &Listener::Other);
  event.Raise(1);
  EXPECT_EQ(log, (Log{"a1", "b1", "a1", "aother1"}));
  log.clear();
  // The entries are a, b, a, a's Other. Dropping the third leaves a2, b2, aother2; dropping the
  // first would have given b2, a2, aother2.
  event.Unsubscribe(a, &Listener::OnValue);  // one entry goes: the later one
  event.Unsubscribe(b, &Listener::Other);    // not subscribed: nothing happens
  event.Raise(2);
  EXPECT_EQ(log, (Log{"a2", "b2", "aother2"}));
}

TEST_F(EventFixture, RaiseRunsASnapshot) {
  auto* a = Make("a");
  auto* b = Make("b");
  a->victim = b;
  event.Subscribe(a, &Listener::RemovesVictimAndItself);
  event.Subscribe(b, &Listener::OnValue);
  // b is unsubscribed by the handler before its turn, yet still logs b1; Other, added in the same
  // raise, waits for the next one.
  event.Raise(1);
  EXPECT_EQ(log, (Log{"aremover1", "b1"})) << "changes made while raising apply to later raises";
  log.clear();
  event.Raise(2);
  EXPECT_EQ(log, (Log{"aother2"}));
}

TEST_F(EventFixture, DestroyedTargetsAreSkipped) {
  auto* a = Make("a");
  auto* b = Make("b");
  event.Subscribe(a, &Listener::OnValue);
  event.Subscribe(b, &Listener::OnValue);
  rt.Destroy(a->gameObject());
  // Destroy only requests the removal; the step carries it out, so a is gone by the time of the
  // raise, though it never unsubscribed.
  rt.Step();
  event.Raise(3);
  EXPECT_EQ(log, (Log{"b3"}));
}

// A listener's registration ends with its owner: when the Subscription goes, when it is Reset,
// and not twice when it was moved; one that outlives its event ends quietly.
TEST(EventSubscription, EndsWithItsOwnerOnce) {
  Event<int> event;
  Log log;
  {
    Subscription a = event.Listen([&](int v) { log.push_back("a" + std::to_string(v)); });
    Subscription b = event.Listen([&](int v) { log.push_back("b" + std::to_string(v)); });
    event.Raise(1);
    // The registration now belongs to moved, so the first Reset ends it, and neither the second
    // Reset nor the end of a's scope may remove b's entry.
    Subscription moved = std::move(a);
    moved.Reset();
    moved.Reset();
    event.Raise(2);
    EXPECT_EQ(event.size(), 1u) << "the moved-from registration ended nothing more";
  }
  // Leaving the block ended b's registration, so the value 3 reaches nobody.
  event.Raise(3);
  EXPECT_EQ(log, (Log{"a1", "b1", "b2"}));
  EXPECT_TRUE(event.empty());

  // Declared outside the block so that it outlives the event it is registered with.
  Subscription late;
  {
    Event<int> gone;
    late = gone.Listen([&](int) { log.push_back("never"); });
    EXPECT_TRUE(late.active());
  }
  late.Reset();  // the event is gone: nothing to touch
  EXPECT_FALSE(late.active());
}

}  // namespace
