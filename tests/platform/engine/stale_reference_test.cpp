#include <gtest/gtest.h>

#include "platform/engine/runtime.h"
#include "platform/engine/sanitizer.h"
#include "platform/engine/text.h"

namespace {

using namespace ringside::engine;

// A text is destroyed and a new one of the same size is created at once; a write through the
// old pointer must not land quietly in the new text.
TEST(ComponentMemory, AStaleWriteFailsUnderAddressSanitizer) {
  if (!kAddressSanitizer) GTEST_SKIP() << "only the AddressSanitizer build can see a stale write";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Runtime rt;
        auto* stale = rt.CreateObject("Old")->AddComponent<Text>();
        rt.Destroy(stale);
        rt.Step();
        rt.CreateObject("New")->AddComponent<Text>()->set_text("mine");
        stale->set_text("13");
      },
      "use-after-free|invalid vptr");
}

TEST(WeakHandle, ArrowOnAnEmptyHandleStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Runtime rt;
  Weak<Text> text = rt.CreateObject("Label")->AddComponent<Text>();
  text->set_text("shown");  // a live handle reads through
  EXPECT_EQ(text.Get()->text(), "shown");
  rt.Destroy(text.Get());
  rt.Step();
  ASSERT_EQ(text.Get(), nullptr);
  EXPECT_DEATH(text->set_text("13"), "empty handle");
}

// In its OnDestroy, takes handles to its parent's component and object, which the engine tears
// down before the child: the component is already destroyed, the object not yet.
struct ParentWatcher : Component {
  Component* parent_component = nullptr;
  bool* component_gone = nullptr;
  bool* object_alive = nullptr;
  void OnDestroy() override {
    *component_gone = !Weak<Component>(parent_component);
    *object_alive = static_cast<bool>(Weak<GameObject>(gameObject()->parent()));
  }
};

// Handles are made on first use: one first asked for after its target was destroyed still reads
// as empty.
TEST(WeakHandle, FirstTakenAfterTheDestructionReadsEmpty) {
  Runtime rt;
  GameObject* parent = rt.CreateObject("Panel");
  Text* label = parent->AddComponent<Text>();  // nothing holds a handle to it yet
  auto* watcher = rt.CreateObject("Watcher", parent)->AddComponent<ParentWatcher>();
  bool component_gone = false, object_alive = false;
  watcher->parent_component = label;
  watcher->component_gone = &component_gone;
  watcher->object_alive = &object_alive;
  rt.Destroy(parent);
  rt.Step();
  EXPECT_TRUE(component_gone);
  EXPECT_TRUE(object_alive) << "the parent's own handle is cleared after its children's";
}

}  // namespace
