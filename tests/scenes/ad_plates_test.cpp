// The plates behind the banner and the MRec, on the real game scene: at every position the
// adapter pins them to, the plate holds the ad the network draws there, its label lies on screen
// clear of the ad, and neither takes a tap.
#include <gtest/gtest.h>

#include "ads/applovin/ads_manager_applovin.h"
#include "battle/battle_world.h"
#include "platform/engine/hit_test.h"

namespace {

using namespace ringside;
using applovin::AdsManager_Applovin;
using ringside::testing::BattleWorld;
using Position = AdsManager_Applovin::BannerPosition;

// Slack for float rounding, so that edges meant to coincide do not decide a test.
constexpr float kEps = 0.01f;

bool Holds(const engine::Rect& outer, const engine::Rect& inner) {
  return outer.x <= inner.x + kEps && outer.y <= inner.y + kEps &&
         outer.x + outer.width >= inner.x + inner.width - kEps &&
         outer.y + outer.height >= inner.y + inner.height - kEps;
}
// Touching is not overlapping: with a ending at 100 and b starting there, 100 < 99.99 is false. A
// label may therefore sit flush against the ad.
bool Overlap(const engine::Rect& a, const engine::Rect& b) {
  return a.x < b.x + b.width - kEps && b.x < a.x + a.width - kEps && a.y < b.y + b.height - kEps &&
         b.y < a.y + a.height - kEps;
}
engine::Vector2 Centre(const engine::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

TEST(AdPlates, EachPlateHoldsItsAdAtEveryPinnedPositionAndTakesNoTap) {
  const Position positions[] = {Position::TopLeft,    Position::TopCenter,    Position::TopRight,
                                Position::BottomLeft, Position::BottomCenter, Position::BottomRight};
  for (bool mrec : {false, true}) {
    for (Position pos : positions) {
      SCOPED_TRACE(::testing::Message() << (mrec ? "MRec" : "banner") << " at " << static_cast<int>(pos));
      // A new world for each of the twelve combinations, so no ad or plate of the previous
      // position is still up.
      BattleWorld w;
      AdsManager_Applovin& a = *AdsManager_Applovin::Instance();
      const auto type =
          mrec ? AdsManager_Applovin::BannerType::LargeBannerType : AdsManager_Applovin::BannerType::SmallBannerType;
      a.IsBannerLoaded(type);  // created hidden; the next show displays it
      w.Advance(0.5);
      a.ShowBanner(type, pos);
      w.Advance(0.1);
      const maxsdk::BannerView* view = mrec ? w.sdk->mrec(a.MRecID) : w.sdk->banner(a.BannerID);
      // Stops before the pointer is used, and makes sure the rectangle compared is that of an ad
      // really on show.
      ASSERT_TRUE(view && view->visible);
      const engine::Rect ad = w.sdk->ScreenRect(*view, mrec);
      engine::RectTransform* plate = mrec ? a.MRecBGRef.Get() : a.BannerBGRef.Get();
      engine::RectTransform* label = mrec ? a.MRecBGTxtRef.Get() : a.BannerBGTxtRef.Get();
      ASSERT_TRUE(plate && label && plate->gameObject()->activeInHierarchy());
      EXPECT_TRUE(Holds(plate->WorldRect(), ad));
      const engine::Rect text = label->WorldRect();
      EXPECT_TRUE(Holds({0, 0, 1920, 1080}, text)) << "the label on screen";
      EXPECT_FALSE(Overlap(text, ad)) << "the label clear of the ad";
      const engine::TapMap map(w.rt);
      for (const engine::RectTransform* r : {plate, label}) {
        const engine::GameObject* top = map.CatcherAt(Centre(r->WorldRect()));
        // No catcher, or some other control at that point, is fine. Only the plate itself or a
        // direct child of it taking the tap is a failure.
        EXPECT_FALSE(top && (top == plate->gameObject() || top->parent() == plate->gameObject()));
      }
    }
  }
}

// The game's own plates go with the MRec in the bottom right corner.
TEST(AdPlates, TheGamesLargeBannerPlatesHoldTheMRecAtTheBottomRight) {
  BattleWorld w;
  // No ad is loaded here: a view made by hand with just a position is enough to ask where the
  // network would draw it.
  maxsdk::BannerView mrec;
  mrec.position = maxsdk::BannerPosition::BottomRight;
  const engine::Rect ad = w.sdk->ScreenRect(mrec, true);
  // An ASSERT inside the lambda leaves only the lambda, so a missing plate does not keep the
  // others from being checked.
  auto check = [&](engine::GameObject* p) {
    ASSERT_NE(p, nullptr);
    SCOPED_TRACE(p->name());
    EXPECT_TRUE(Holds(p->GetComponent<engine::RectTransform>()->WorldRect(), ad));
    EXPECT_FALSE(p->GetComponent<engine::Image>()->raycastTarget);
  };
  w.StartBattle(3);
  w.Advance(0.6);
  // These two plates belong to the battle and are looked up while it runs; the last two need the
  // after-battle screen started below.
  check(w.gui()->largeBannerPanel.Get());
  check(w.manager()->largeBannerPanels.front().Get());
  w.campaign().currentLevel = 3;
  w.fw().isLevelComplete = true;
  w.fw().StartAfterBattleScreen(0);
  w.Advance(0.1);
  check(w.after()->largeBannerPanelForLevelComplete.Get());
  // The level was won, yet the plate for a loss is checked too, as the checks ask for place and
  // tap setting, not for being shown.
  check(w.after()->largeBannerPanelForLevelFail.Get());
}

}  // namespace
