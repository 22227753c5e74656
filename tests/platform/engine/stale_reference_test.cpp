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

}  // namespace
