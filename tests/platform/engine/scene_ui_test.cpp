/*
 * Checks scene loading, rectangle layout, cloning and the UI controls against a real runtime,
 * mostly by setting fields on a few objects and reading back the derived values. Loading and
 * destruction take effect only when the runtime steps, so those tests call Step before they look.
 * Layout, cloning and control values answer at once and need no frame. The layout numbers follow
 * from a screen of 1000 by 500 units, with y growing upwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/dropdown.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/runtime.h"
#include "platform/engine/slider.h"
#include "platform/engine/text.h"

namespace {

using namespace ringside::engine;

// Has no behaviour: it only lets FindObjectOfType tell which objects survived a scene change.
struct Marker : Component {};

TEST(AsyncLoad, HeldBackAtPointNineThenActivatesAndKeepsKeptObjects) {
  RuntimeOptions o;
  o.scene_load_frames = 3;
  Runtime rt(o);
  // "old" carries a Marker as well, so the search after the switch can return the kept one only if
  // scene 0's objects were really destroyed.
  rt.RegisterScene(0, [](Runtime& r) { r.CreateObject("old")->AddComponent<Marker>(); });
  rt.RegisterScene(1, [](Runtime& r) { r.CreateObject("new"); });
  rt.LoadScene(0);
  auto* kept = rt.CreateObject("kept");
  kept->AddComponent<Marker>();
  rt.DontDestroyOnLoad(kept);

  auto op = rt.LoadSceneAsync(1);
  // Set before the first step, so the load cannot activate the scene by itself when it gets to
  // 0.9.
  op->allowSceneActivation = false;
  std::vector<float> progress;
  // Three steps cover the load at 0.9 / 3 = 0.3 each; the other three show that it then stays
  // where it is.
  for (int i = 0; i < 6; ++i) {
    rt.Step();
    progress.push_back(op->progress);
  }
  const std::vector<float> expected = {0.3f, 0.6f, 0.9f, 0.9f, 0.9f, 0.9f};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(progress[i], expected[i], 1e-6) << i;
  // The loop above allows a small error. This check does not, so 0.9 must be stored as such and
  // not be left as a sum of rounded steps.
  EXPECT_EQ(progress.back(), 0.9f) << "exactly the engine's hold-back mark";
  EXPECT_FALSE(op->isDone);
  EXPECT_EQ(rt.activeSceneIndex(), 0);
  op->allowSceneActivation = true;
  rt.Step();
  EXPECT_TRUE(op->isDone);
  EXPECT_EQ(op->progress, 1.0f);
  EXPECT_EQ(rt.activeSceneIndex(), 1);
  EXPECT_EQ(rt.FindObjectOfType<Marker>(), kept->GetComponent<Marker>()) << "the old one is gone";
  EXPECT_NE(rt.Find("new"), nullptr);
  EXPECT_EQ(rt.LoadSceneAsync(9), nullptr);
  EXPECT_TRUE(rt.log().Contains("Scene with build index 9 couldn't be loaded"));
}

TEST(RectLayout, AnchorsPivotAndScaleGiveTheWorldRectangle) {
  Runtime rt;
  rt.app().set_screen_size({1000, 500});
  auto* root = rt.CreateObject("Canvas");
  auto* r = root->AddComponent<RectTransform>();
  // Anchors at opposite corners with a zero sizeDelta make the root exactly as large as the
  // screen.
  r->anchorMin = {0, 0};
  r->anchorMax = {1, 1};
  r->sizeDelta = {0, 0};
  auto* child = rt.CreateObject("Banner", root)->AddComponent<RectTransform>();
  child->anchorMin = child->anchorMax = {0.5f, 1};  // top centre
  child->pivot = {0.5f, 1};
  child->sizeDelta = {320, 50};
  child->anchoredPosition = {0, -10};
  // The anchor lies at (500, 500) and the offset puts the pivot at (500, 490). The pivot is the
  // middle of the top edge, so the rectangle starts at x = 500 - 320 / 2 = 340 and y = 490 - 50 =
  // 440.
  EXPECT_EQ(child->WorldRect(), (Rect{340, 440, 320, 50}));
  EXPECT_EQ(child->WorldPosition(), (Vector2{500, 490}));
  child->localScale = {2, 2};
  // Scaling keeps the pivot in place: 640 by 100 around (500, 490) starts at x = 500 - 320 = 180
  // and y = 490 - 100 = 390.
  EXPECT_EQ(child->WorldRect(), (Rect{180, 390, 640, 100}));
}

// What an overlay needs to lift an element out of its screen: moving it on screen, re-parenting
// without a jump, aiming it, and drawing it last.
TEST(RectLayout, WorldAndLocalPositionsReparentingAimingAndDrawingOrder) {
  Runtime rt;
  rt.app().set_screen_size({1000, 500});
  auto* screen = rt.CreateObject("Screen");
  auto* sr = screen->AddComponent<RectTransform>();
  sr->anchorMin = {0, 0};
  sr->anchorMax = {1, 1};
  sr->sizeDelta = {0, 0};
  auto* slot = rt.CreateObject("Slot", screen)->AddComponent<RectTransform>();
  slot->anchorMin = slot->anchorMax = {0, 0};  // bottom-left corner, pivot centred
  slot->anchoredPosition = {100, 50};
  auto* overlay = rt.CreateObject("Overlay");
  auto* orect = overlay->AddComponent<RectTransform>();
  orect->sizeDelta = {200, 100};
  orect->localScale = {2, 2};  // centred on the screen, drawn twice as large

  EXPECT_EQ(slot->WorldPosition(), (Vector2{100, 50}));
  EXPECT_EQ(slot->localPosition(), (Vector2{-400, -200})) << "from the parent's pivot, the screen centre";
  EXPECT_EQ(orect->localPosition(), (Vector2{0, 0})) << "a root measures from the screen centre";
  // The slot stays 400 left of and 200 below the centre, but the overlay's scale of 2 halves that
  // in local units, to (-200, -100).
  slot->SetParent(overlay, true);
  EXPECT_EQ(slot->WorldPosition(), (Vector2{100, 50})) << "the world position stays";
  EXPECT_EQ(slot->localPosition(), (Vector2{-200, -100})) << "in the parent's units, before its scale";
  slot->set_localPosition({0, 0});
  EXPECT_EQ(slot->WorldPosition(), (Vector2{500, 250}));
  // The target is (100, 50) away from the overlay's pivot at (500, 250), which the scale of 2
  // turns into (50, 25).
  slot->SetWorldPosition({600, 300});
  EXPECT_EQ(slot->localPosition(), (Vector2{50, 25}));
  slot->SetParent(screen, false);
  EXPECT_NE(slot->WorldPosition(), (Vector2{600, 300})) << "without it the layout values stay instead";

  auto* arrow = rt.CreateObject("Arrow", overlay)->AddComponent<RectTransform>();
  // Angles grow counter-clockwise from straight up, so left is 90 and right is -90. The directions
  // have different lengths on purpose: only where they point may matter.
  for (auto [dir, degrees] :
       {std::pair{Vector2{0, 5}, 0.0f}, {Vector2{-1, 0}, 90.0f}, {Vector2{0, -2}, 180.0f}, {Vector2{3, 0}, -90.0f}}) {
    arrow->set_up(dir);
    EXPECT_NEAR(arrow->rotation, degrees, 1e-4);
    const Vector2 u = arrow->up();
    // A cross product near zero only proves the two vectors parallel; the positive dot product
    // below rules out the opposite direction.
    EXPECT_NEAR(u.x * dir.y - u.y * dir.x, 0, 1e-5) << "up points along the direction";
    EXPECT_GT(u.x * dir.x + u.y * dir.y, 0);
  }
  // The arrow keeps the -90 degrees of the loop's last direction.
  arrow->set_up({0, 0});
  EXPECT_NEAR(arrow->rotation, -90.0f, 1e-4) << "no direction, no turn";

  auto* first = rt.CreateObject("First", overlay);
  rt.CreateObject("Second", overlay);
  // "First" was created before "Second", so it is at the back only if the call really moved it.
  // The same holds for the screen among the roots, which was created before the overlay.
  first->SetAsLastSibling();
  EXPECT_EQ(overlay->children().back().get(), first);
  screen->SetAsLastSibling();
  EXPECT_EQ(rt.roots().back().get(), screen);
}

TEST(UiClone, CopiesTheSubtreeWithOwnIdentity) {
  Runtime rt;
  auto* panel = rt.CreateObject("Panel");
  panel->AddComponent<RectTransform>()->sizeDelta = {10, 20};
  auto* label = rt.CreateObject("Label", panel);
  label->AddComponent<Text>()->set_text("hello");
  auto* hidden = rt.CreateObject("Hidden", panel);
  hidden->SetActive(false);
  int pressed = 0;
  auto* b = rt.CreateObject("Button", panel)->AddComponent<Button>();
  // The clone carries this listener along with its reference to pressed, so a press on the copy
  // alone brings the count to 1.
  b->onClick.AddListener([&] { ++pressed; });

  GameObject* copy = rt.Instantiate(*panel);
  EXPECT_EQ(copy->name(), "Panel(Clone)");
  // The inactive child is copied too, and stays inactive.
  ASSERT_EQ(copy->children().size(), 3u);
  EXPECT_EQ(copy->GetComponent<RectTransform>()->sizeDelta, (Vector2{10, 20}));
  Text* copied = copy->FindChild("Label")->GetComponent<Text>();
  copied->set_text("changed");
  EXPECT_EQ(label->GetComponent<Text>()->text(), "hello");
  EXPECT_FALSE(copy->FindChild("Hidden")->activeSelf());
  EXPECT_TRUE(copy->FindChild("Button")->GetComponent<Button>()->Press());
  EXPECT_EQ(pressed, 1);
  b->interactable = false;
  EXPECT_FALSE(b->Press());
}

// A listener bound to an object runs on it, with the control's arguments, only while it lives;
// a cloned control keeps the binding, and a null target never runs.
TEST(UiControls, ABoundListenerRunsOnlyWhileItsTargetLives) {
  struct Target : Component {};
  Runtime rt;
  auto* target = rt.CreateObject("Target")->AddComponent<Target>();
  std::vector<std::string> ran;
  auto* b = rt.CreateObject("Button")->AddComponent<Button>();
  b->onClick.AddListener(target, [&ran](Target& t) { ran.push_back(t.gameObject()->name()); });
  // The cast gives the null pointer a target type. Such a listener is accepted but adds nothing to
  // ran, neither here nor in the clone.
  b->onClick.AddListener(static_cast<Target*>(nullptr), [&ran](Target&) { ran.push_back("null"); });
  auto* slider = rt.CreateObject("Slider")->AddComponent<Slider>();
  slider->onValueChanged.AddListener(target, [&ran](Target&, float v) { ran.push_back(std::to_string(v)); });
  // Cloned while the target lives, so the copy holds a binding of its own that must also fall
  // silent when the target goes.
  Button* copy = rt.Instantiate(*b->gameObject())->GetComponent<Button>();

  EXPECT_TRUE(b->Press());
  EXPECT_TRUE(copy->Press());
  slider->onValueChanged.Invoke(0.25f);
  EXPECT_EQ(ran, (std::vector<std::string>{"Target", "Target", "0.250000"}));

  rt.Destroy(target->gameObject());
  // The target is gone only after this step; Destroy alone just marks it.
  rt.Step();
  ran.clear();
  EXPECT_TRUE(b->Press()) << "the button still takes the tap";
  EXPECT_TRUE(copy->Press());
  slider->onValueChanged.Invoke(0.5f);
  EXPECT_TRUE(ran.empty());
}

TEST(UiControls, ValuesStayInRange) {
  Runtime rt;
  auto* s = rt.CreateObject("S")->AddComponent<Slider>();
  s->set_value(5);
  EXPECT_EQ(s->value(), 1.0f);
  // NaN compares false with both bounds, so a plain clamp would let it through; the slider must
  // still read 1.
  s->set_value(std::nanf(""));
  EXPECT_EQ(s->value(), 1.0f);
  auto* d = rt.CreateObject("D")->AddComponent<Dropdown>();
  // The options set the valid range, so they come first: with two of them, 7 becomes the last
  // index, 1, and -3 becomes 0.
  d->options = {"a", "b"};
  d->set_value(7);
  EXPECT_EQ(d->value(), 1);
  d->set_value(-3);
  EXPECT_EQ(d->value(), 0);
}

}  // namespace
