// The observer's every-frame look at the loading overlay keeps the facade it found: it must
// answer as a fresh look would whatever happens to the overlay and its siblings.
#include <gtest/gtest.h>

#include <functional>

#include "ads/mediation/ad_world.h"
#include "app/lab/ad_stack_view.h"

namespace {

using namespace ringside;
using ringside::app::AdStackView;
using ringside::testing::AdWorld;

TEST(AdPanelWatch, AnswersAsAFreshLookAfterEveryChangeToTheOverlay) {
  AdWorld w;
  AdStackView::PanelWatch watch(w.rt);
  engine::GameObject* facade = w.facade->gameObject();
  engine::GameObject* overlay = w.overlay;
  engine::GameObject* twin = nullptr;
  struct Step {
    const char* what;
    std::function<void()> change;
    bool up;
  };
  const Step steps[] = {
      {"as built", [] {}, false},
      {"shown", [&] { overlay->SetActive(true); }, true},
      {"renamed", [&] { overlay->set_name("Dimmer"); }, false},
      {"named again", [&] { overlay->set_name("LoadingAdBG"); }, true},
      {"a hidden sibling put before it",
       [&] {
         twin = w.rt.CreateObject("Spinner", facade);
         twin->SetActive(false);
         overlay->SetAsLastSibling();
       },
       true},
      // FindChild takes the first of the name: the hidden twin answers now.
      {"the sibling takes its name", [&] { twin->set_name("LoadingAdBG"); }, false},
      {"the twin destroyed",
       [&] {
         w.rt.Destroy(twin);
         w.rt.Step();
       },
       true},
      {"moved out of the facade", [&] { overlay->SetParent(nullptr); }, false},
      {"moved back", [&] { overlay->SetParent(facade); }, true},
      {"destroyed",
       [&] {
         w.rt.Destroy(overlay);
         w.rt.Step();
       },
       false},
      {"a new one shown",
       [&] {
         overlay = w.rt.CreateObject("LoadingAdBG", facade);
         overlay->SetActive(true);
       },
       true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    EXPECT_EQ(AdStackView::OverlayUp(w.rt), s.up);
    EXPECT_EQ(watch.OverlayUp(), s.up);
  }
  // The wait panel is the manager's own field: the watch reads it each time.
  engine::GameObject* panel = w.rt.CreateObject("AdWaitCanvas");
  w.callbacks->adWaitCanvas = panel;
  EXPECT_EQ(watch.WaitPanelUp(), AdStackView::WaitPanelUp(w.rt));
  EXPECT_TRUE(watch.WaitPanelUp());
  panel->SetActive(false);
  EXPECT_FALSE(watch.WaitPanelUp());
}

}  // namespace
