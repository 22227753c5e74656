// What a tap reaches: the button's own state, what is drawn over it, and a paused application.
#include <gtest/gtest.h>

#include "platform/engine/canvas.h"
#include "platform/engine/hit_test.h"
#include "platform/engine/image.h"
#include "platform/engine/runtime.h"

namespace {

using namespace ringside::engine;

GameObject* Box(Runtime& rt, const char* name, GameObject* parent, Vector2 at, Vector2 size) {
  GameObject* o = rt.CreateObject(name, parent);
  auto* r = o->AddComponent<RectTransform>();
  r->anchoredPosition = at;
  r->sizeDelta = size;
  o->AddComponent<Image>();
  return o;
}

TEST(TapMap, ReachesAButtonUnlessSomethingAboveItCatchesTheTap) {
  Runtime rt;
  GameObject* screen = Box(rt, "Screen", nullptr, {0, 0}, {1920, 1080});
  Button* play = Box(rt, "Play", screen, {0, 0}, {200, 80})->AddComponent<Button>();
  Button* quit = Box(rt, "Quit", screen, {400, 0}, {200, 80})->AddComponent<Button>();
  GameObject* panel = Box(rt, "Panel", screen, {0, 0}, {300, 300});  // later in the same canvas
  GameObject* top = Box(rt, "Dialog", nullptr, {400, 0}, {50, 50});
  top->AddComponent<Canvas>()->sortingOrder = 5;

  TapMap map(rt);
  EXPECT_EQ(map.Reach(*play).block, TapBlock::Covered);
  EXPECT_EQ(map.Reach(*play).cover, panel);
  EXPECT_EQ(map.Reach(*quit).cover, top) << "a higher canvas";
  EXPECT_EQ(map.ButtonAt({960, 540}), nullptr);
  EXPECT_EQ(map.CatcherAt({960 + 400, 540}), top);

  panel->GetComponent<Image>()->raycastTarget = false;
  top->SetActive(false);
  quit->interactable = false;
  const TapMap after(rt);
  EXPECT_EQ(after.Reach(*play).block, TapBlock::None);
  EXPECT_EQ(after.ButtonAt({960, 540}), play);
  EXPECT_EQ(after.Reach(*quit).block, TapBlock::NotInteractable);
  EXPECT_EQ(after.ButtonAt({960 + 400, 540}), nullptr);
  quit->gameObject()->SetActive(false);
  EXPECT_EQ(TapMap(rt).Reach(*quit).block, TapBlock::Inactive);

  rt.NotifyApplicationPause(true);
  EXPECT_EQ(TapMap(rt).Reach(*play).block, TapBlock::UnderFullScreenAd);
  EXPECT_EQ(TapMap(rt).ButtonAt({960, 540}), nullptr);
}

}  // namespace
