// What a tap reaches: the button's own state, what is drawn over it, and a paused application.
#include <gtest/gtest.h>

#include "platform/engine/canvas.h"
#include "platform/engine/hit_test.h"
#include "platform/engine/image.h"
#include "platform/engine/runtime.h"
#include "platform/engine/text.h"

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

// Which catchers count against a button: its own subtree and what holds it never do; what is
// drawn before it only from a higher canvas; the one named is the topmost. BlockOf agrees.
TEST(TapMap, CoverIsTheTopmostCatcherOutsideTheButtonAndNotHoldingIt) {
  Runtime rt;
  GameObject* screen = Box(rt, "Screen", nullptr, {0, 0}, {1920, 1080});
  GameObject* own = Box(rt, "Own", screen, {-600, 0}, {200, 80});
  own->AddComponent<Button>();
  GameObject* label = rt.CreateObject("Label", own);
  label->AddComponent<RectTransform>()->sizeDelta = {200, 80};
  label->AddComponent<Text>();
  Box(rt, "Backdrop", screen, {0, 0}, {300, 300});  // before it at its order: under it
  GameObject* under = Box(rt, "Under", screen, {0, 0}, {200, 80});
  under->AddComponent<Button>();
  GameObject* behind = Box(rt, "Behind", screen, {600, 0}, {200, 80});
  behind->AddComponent<Button>();
  GameObject* panel = Box(rt, "Panel", screen, {0, 0}, {300, 300});
  GameObject* dialog = Box(rt, "Dialog", nullptr, {600, 0}, {400, 400});
  dialog->AddComponent<Canvas>()->sortingOrder = 5;
  GameObject* ok = Box(rt, "Ok", dialog, {0, 150}, {100, 50});
  ok->AddComponent<Button>();
  ok->AddComponent<Canvas>()->sortingOrder = 3;  // below its dialog's order, still held by it
  GameObject* tip = Box(rt, "Tip", nullptr, {600, 0}, {50, 50});
  tip->AddComponent<Canvas>()->sortingOrder = 7;
  GameObject* ghost = Box(rt, "Ghost", nullptr, {-600, 0}, {400, 400});
  ghost->AddComponent<Canvas>()->sortingOrder = 9;
  ghost->GetComponent<Image>()->SetEnabled(false);

  struct Case {
    GameObject* button;
    TapBlock block;
    const GameObject* cover;
  };
  auto check = [&](const std::vector<Case>& cases) {
    const TapMap map(rt);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.button->name());
      const TapReach r = map.Reach(*c.button->GetComponent<Button>());
      EXPECT_EQ(r.block, c.block);
      EXPECT_EQ(r.cover, c.cover);
      EXPECT_EQ(map.BlockOf(map.IndexOf(*c.button)), c.block);
    }
  };
  check({{own, TapBlock::None, nullptr},  // its label, and a disabled image over it
         {under, TapBlock::Covered, panel},
         {behind, TapBlock::Covered, tip},  // the dialog covers it too, lower
         {ok, TapBlock::None, nullptr}});   // the dialog's backdrop holds it

  GameObject* tip2 = Box(rt, "Tip2", nullptr, {600, 0}, {50, 50});
  tip2->AddComponent<Canvas>()->sortingOrder = 7;
  ghost->GetComponent<Image>()->SetEnabled(true);
  panel->SetActive(false);
  check({{own, TapBlock::Covered, ghost},
         {under, TapBlock::None, nullptr},
         {behind, TapBlock::Covered, tip2},  // the same order: drawn last
         {ok, TapBlock::None, nullptr}});
}

// One map asked about button after button: a cover found for one (which BlockOf tries first on
// the next) counts against the next only where it would anyway, and a higher canvas drawn before
// the screen still covers what lies under it.
TEST(TapMap, ButtonAfterButtonEachIsAnsweredOnItsOwn) {
  Runtime rt;
  Box(rt, "Banner", nullptr, {-1200, 0}, {300, 300})->AddComponent<Canvas>()->sortingOrder = 2;
  GameObject* screen = Box(rt, "Screen", nullptr, {0, 0}, {1920, 1080});
  GameObject* side = Box(rt, "Side", screen, {-1200, 0}, {200, 80});  // under the banner
  side->AddComponent<Button>();
  auto button = [&](const char* name, GameObject* parent, float x) {
    GameObject* o = Box(rt, name, parent, {x, 0}, {200, 80});
    o->AddComponent<Button>();
    return o;
  };
  GameObject* lower = button("Lower", screen, -600);
  GameObject* upper = button("Upper", screen, -600);  // over Lower: its own image
  GameObject* back = button("Back", screen, 0);
  GameObject* sheet = Box(rt, "Sheet", screen, {0, 0}, {300, 300});  // over Back, holds Inner
  GameObject* inner = button("Inner", sheet, 0);
  GameObject* first = button("First", screen, 600);
  Box(rt, "Plate", screen, {600, 0}, {300, 300});  // over First, under Last
  GameObject* last = button("Last", screen, 600);

  const TapMap map(rt);
  const std::pair<GameObject*, TapBlock> cases[] = {
      {lower, TapBlock::Covered}, {upper, TapBlock::None}, {back, TapBlock::Covered}, {inner, TapBlock::None},
      {first, TapBlock::Covered}, {last, TapBlock::None},  {side, TapBlock::Covered}};
  for (const auto& [o, block] : cases) {
    SCOPED_TRACE(o->name());
    EXPECT_EQ(map.BlockOf(map.IndexOf(*o)), block);
    EXPECT_EQ(map.Reach(map.IndexOf(*o)).block, block);
  }
}

}  // namespace

// A subtree kept outside the scene is drawn after the roots when the map is told of it: its
// objects are found in the picture, and a root's panel drawn before it covers it only from a
// higher canvas.
TEST(TapMap, ASubtreeOutsideTheRootsIsDrawnLastWhenTheMapIsToldOfIt) {
  Runtime rt;
  auto outside = std::make_unique<GameObject>(rt, "Outside");
  outside->AddComponent<RectTransform>()->sizeDelta = {1920, 1080};
  GameObject* screen = Box(rt, "Screen", outside.get(), {0, 0}, {1920, 1080});
  Button* play = Box(rt, "Play", Box(rt, "Panel", screen, {0, 0}, {600, 600}), {0, 0}, {200, 80})->AddComponent<Button>();
  GameObject* backdrop = Box(rt, "Backdrop", nullptr, {0, 0}, {1920, 1080});

  const TapMap map(rt, screen);
  ASSERT_NE(map.IndexOf(*play->gameObject()), TapMap::npos);
  EXPECT_EQ(map.drawn()[map.IndexOf(*screen)].up, TapMap::npos) << "drawn apart, without its parents";
  EXPECT_EQ(map.Reach(*play).block, TapBlock::None);
  EXPECT_EQ(TapMap(rt).Reach(*play).block, TapBlock::Inactive) << "not drawn when the map is not told";

  backdrop->AddComponent<Canvas>()->sortingOrder = 1;
  EXPECT_EQ(TapMap(rt, screen).Reach(*play).cover, backdrop);
}
