/*
 * Drives the test panel's button methods against a simulated ad world and checks banner
 * visibility, positions, closed interstitials and rewards. One test walks a single panel through
 * banners and then full-screen ads, so its later steps depend on the state left by earlier ones.
 * The other presses the same buttons in a bare runtime with no facade.
 */
#include "ads/mediation/testing_ads_manager_general.h"

#include <gtest/gtest.h>

#include "ad_world.h"

namespace {

using namespace ringside;
using namespace ringside::mediation;
using ringside::testing::AdWorld;

TEST(TestingAdsManagerGeneral, EachButtonMakesItsRequest) {
  AdWorld w([](AdsManagerGeneral& f) {
    for (auto t : {AllAdType::smallBanner, AllAdType::largeBanner, AllAdType::interstitial, AllAdType::rewarded})
      *f.GetList(t) = {NetworkType::Applovin};
  });
  auto* panel = w.rt.CreateObject("TestPanel")->AddComponent<TestingAdsManagerGeneral>();
  w.WarmBanners();

  panel->ShowSmallBanner();
  EXPECT_TRUE(w.BannerVisible());
  EXPECT_EQ(w.sdk->banner(AdWorld::kBanner)->position, maxsdk::BannerPosition::TopCenter);

  panel->ShowLargeBanner();
  EXPECT_FALSE(w.BannerVisible());
  EXPECT_TRUE(w.MRecVisible());
  EXPECT_EQ(w.sdk->mrec(AdWorld::kMRec)->position, maxsdk::BannerPosition::BottomCenter)
      << "the panel uses the bottom centre";

  panel->HideBanners();
  EXPECT_FALSE(w.MRecVisible());
  EXPECT_EQ(w.facade->lastBannerType, BannerType::none) << "so nothing comes back after the next ad";

  panel->LoadInterstitial();
  panel->LoadRewarded();
  w.rt.AdvanceSeconds(0.5);
  panel->ShowInterstitial();
  w.rt.AdvanceSeconds(3);
  EXPECT_EQ(w.closedInterstitial, 1);
  // HideBanners left lastBannerType at none, so closing the interstitial must not bring the large
  // banner back.
  EXPECT_FALSE(w.MRecVisible());

  panel->ShowRewarded();
  w.rt.AdvanceSeconds(3);
  EXPECT_EQ(w.rewards, (std::vector<bool>{true, true}));
}

TEST(TestingAdsManagerGeneral, WithoutAFacadeTheButtonsDoNothing) {
  engine::Runtime rt;
  auto* panel = rt.CreateObject("TestPanel")->AddComponent<TestingAdsManagerGeneral>();
  panel->ShowSmallBanner();
  panel->ShowLargeBanner();
  panel->HideBanners();
  panel->LoadInterstitial();
  panel->ShowInterstitial();
  panel->LoadRewarded();
  panel->ShowRewarded();
  rt.AdvanceSeconds(1);
  // The empty log is the check here: without a facade, a press must not crash or leave a log
  // entry, even after a second of simulated time.
  EXPECT_TRUE(rt.log().Entries().empty());
}

}  // namespace
