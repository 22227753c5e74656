// The facade as the screens use it: facade -> adapter -> simulated SDK -> events -> callbacks,
// overlay, pause and resume, all on the virtual clock.
#include "ads/mediation/ads_manager_general.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "ad_world.h"

namespace {

using namespace ringside;
using namespace ringside::mediation;
using ringside::testing::AdWorld;
using NL = AdsManagerGeneral::NetworkList;

// Leaves the choice of network to the facade, which goes through the placement's own list and then
// the backfill list. Tests that name a network instead go past the placement's list.
constexpr auto kAuto = NetworkType::Automatic;

// Builds the text FacadeLog returns for a load once the prefix is stripped. It lets a test see
// which network was picked even when that network serves nothing: Load("Admob", "smallBanner") is
// "Load : Admob - smallBanner".
std::string Load(const std::string& network, const std::string& type) { return "Load : " + network + " - " + type; }

// ------------------------------------------------------------------ priority lists and backfill

TEST(AdsFacadeRouting, RoundRobinAlternatesAndAPlaceholderPickFallsToBackfill) {
  AdWorld w([](AdsManagerGeneral& f) {
    f.isDebugLog = true;
    f.smallBannerList = {NetworkType::Applovin, NetworkType::Admob};
  });
  // Loads the units in advance, so visibility can be checked straight after ShowBanner without
  // moving the clock.
  w.WarmBanners();
  auto& f = *w.facade;

  f.ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, kAuto);
  EXPECT_TRUE(w.BannerVisible());
  EXPECT_TRUE(f.backFillPriorityBanner.empty()) << "Applovin served it: no backfill";
  // The index names the entry the next Automatic request will use. It goes 0, 1, 0, 1 over the
  // three requests, wrapping after the last of the two entries, and it moves on even when the
  // picked network shows nothing.
  EXPECT_EQ(w.statics().smallBannerIndex, 1);

  f.ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, kAuto);
  EXPECT_EQ(f.backFillPriorityBanner, NL{kAuto}) << "the Admob pick went to the backfill";
  EXPECT_TRUE(w.BannerVisible()) << "served by the backfill's Automatic entry";
  EXPECT_EQ(w.statics().smallBannerIndex, 0);

  f.ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, kAuto);
  EXPECT_EQ(w.statics().smallBannerIndex, 1);
  // Three requests give three lines. The second names only the Admob pick, since the Automatic
  // backfill entry that really served the banner adds no line of its own.
  EXPECT_EQ(w.FacadeLog(), (std::vector<std::string>{Load("Applovin", "smallBanner"), Load("Admob", "smallBanner"),
                                                     Load("Applovin", "smallBanner")}));
}

TEST(AdsFacadeRouting, StoredIndexOutsideTheListReadsAsZero) {
  struct Case {
    std::int32_t stored;
    const char* picked;
    std::int32_t after;
  };
  // With two entries only 0 and 1 are valid. A stored 3 is not reduced modulo the size, which
  // would give 1 and pick Applovin; it restarts at 0, picks Admob and leaves 1. The valid 1 picks
  // Applovin and wraps to 0, and -5 behaves like 3.
  for (const Case c : {Case{3, "Admob", 1}, Case{1, "Applovin", 0}, Case{-5, "Admob", 1}}) {
    SCOPED_TRACE(c.stored);
    AdWorld w([](AdsManagerGeneral& f) {
      f.isDebugLog = true;
      f.largeBannerList = {NetworkType::Admob, NetworkType::Applovin};
    });
    // The index lives in the runtime's statics and not in the facade object, so it can be
    // overwritten once the world is up.
    w.statics().largeBannerIndex = c.stored;
    w.facade->ShowBanner(BannerType::largeBanner, BannerPosition::BottomRight, kAuto);
    EXPECT_EQ(w.FacadeLog(), std::vector<std::string>{Load(c.picked, "largeBanner")});
    EXPECT_EQ(w.statics().largeBannerIndex, c.after);
  }
}

TEST(AdsFacadeRouting, EmptyListGoesToBackfillWhichGainsAutomaticOnce) {
  struct Case {
    NL configured, afterUse;
  };
  const auto A = NetworkType::Applovin, M = NetworkType::Admob;
  // Automatic is appended after the configured entries, as {M} becoming {M, kAuto} shows. The
  // third list already holds it in the middle, so its content and order stay as they are.
  for (const Case& c : {Case{{}, {kAuto}}, Case{{M}, {M, kAuto}}, Case{{M, kAuto, A}, {M, kAuto, A}}}) {
    SCOPED_TRACE(c.configured.size());
    AdWorld w([&](AdsManagerGeneral& f) { f.backFillPriorityBanner = c.configured; });
    w.WarmBanners();
    // The second pass would reveal an Automatic entry being appended on each use instead of once.
    for (int i = 0; i < 2; ++i) {
      w.facade->ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, kAuto);
      EXPECT_TRUE(w.BannerVisible());
      EXPECT_EQ(w.facade->backFillPriorityBanner, c.afterUse);
    }
    EXPECT_EQ(w.statics().smallBannerIndex, 0) << "an empty list leaves its index alone";
  }
}

TEST(AdsFacadeRouting, BannerRequestsRecordTheLastBannerWhateverIsShown) {
  struct Case {
    BannerType type;
    BannerPosition position;
    NetworkType network;
    bool banner, mrec;
  };
  AdWorld w([](AdsManagerGeneral& f) {
    // GetList returns a pointer to the facade's own list, so assigning through it configures the
    // facade itself.
    for (auto t : {AllAdType::smallBanner, AllAdType::smartBanner, AllAdType::largeBanner, AllAdType::adaptiveBanner})
      *f.GetList(t) = {NetworkType::Applovin};
    f.backFillPriorityBanner = {NetworkType::Applovin};
  });
  w.WarmBanners();
  // Taken after warming, so any later rise would mean that one of the requests below created
  // another unit.
  const int created = w.sdk->Count("CreateBanner") + w.sdk->Count("CreateMRec");
  // The two flags say what is visible after the request. Rows with both false show that a request
  // which ends up showing nothing still takes the earlier banner down, and still replaces the
  // remembered type and position.
  for (const Case& c : {
           Case{BannerType::smartBanner, BannerPosition::TopLeft, NetworkType::Applovin, false, false},
           Case{BannerType::adaptiveBanner, BannerPosition::BottomLeft, kAuto, false, false},
           Case{BannerType::largeBanner, BannerPosition::BottomCentre, NetworkType::Admob, false, false},
           Case{BannerType::largeBanner, BannerPosition::BottomRight, NetworkType::IronSource, false, false},
           Case{BannerType::smallBanner, BannerPosition::TopCentre, NetworkType::Unity, true, false},
           Case{BannerType::largeBanner, BannerPosition::BottomRight, kAuto, false, true},
       }) {
    SCOPED_TRACE(EnumName(c.type) + " " + EnumName(c.network));
    // Puts a small banner up before each row, so a false in the banner column means the request
    // removed it. It also overwrites the type and position remembered from the previous row.
    w.facade->ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, NetworkType::Applovin);
    ASSERT_TRUE(w.BannerVisible());
    w.facade->ShowBanner(c.type, c.position, c.network);
    EXPECT_EQ(w.BannerVisible(), c.banner);
    EXPECT_EQ(w.MRecVisible(), c.mrec);
    EXPECT_EQ(w.facade->lastBannerType, c.type);
    EXPECT_EQ(w.facade->lastBannerPosition, c.position);
  }
  EXPECT_EQ(w.sdk->Count("CreateBanner") + w.sdk->Count("CreateMRec"), created)
      << "smart and adaptive banners never reach the SDK";
  // A value without a list yields null, so callers that pass a cast number must check the pointer
  // before using it.
  EXPECT_EQ(w.facade->GetList(static_cast<AllAdType>(10)), nullptr);
}

TEST(AdsFacadeRouting, PositionsMapOntoTheSdkPositions) {
  using P = BannerPosition;
  using S = maxsdk::BannerPosition;
  AdWorld w;
  w.WarmBanners();
  // The last two rows cast numbers that match none of the six named positions. They land on
  // TopCenter, so an unexpected value still gives a visible banner.
  for (const auto& [from, to] : std::vector<std::pair<P, S>>{{P::TopLeft, S::TopLeft},
                                                             {P::TopRight, S::TopRight},
                                                             {P::TopCentre, S::TopCenter},
                                                             {P::BottomLeft, S::BottomLeft},
                                                             {P::BottomRight, S::BottomRight},
                                                             {P::BottomCentre, S::BottomCenter},
                                                             {static_cast<P>(9), S::TopCenter},
                                                             {static_cast<P>(-1), S::TopCenter}}) {
    SCOPED_TRACE(EnumName(from));
    w.facade->ShowBanner(BannerType::smallBanner, from, NetworkType::Applovin);
    EXPECT_TRUE(w.BannerVisible());
    EXPECT_EQ(w.sdk->banner(AdWorld::kBanner)->position, to);
  }
}

// ------------------------------------------------------------------ full-screen ads

TEST(AdsFacadeFullScreen, InterstitialFromEmptyListThroughOverlayPauseAndResume) {
  AdWorld w([](AdsManagerGeneral& f) {
    f.smallBannerList = {NetworkType::Applovin};
    f.backFillPriorityInterstitial = {NetworkType::Applovin};
  });
  auto& f = *w.facade;
  w.WarmBanners();
  f.ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, kAuto);
  ASSERT_TRUE(w.BannerVisible());

  // The interstitial list was left empty, so the backfill takes this load. That is why the index
  // checked below is still 0 while Applovin is remembered as the network that took the request.
  f.LoadInterstitial(InterstitialType::interstitial, kAuto);
  w.rt.AdvanceSeconds(0.5);
  ASSERT_TRUE(f.IsInterstitialLoaded(InterstitialType::interstitial, kAuto));
  EXPECT_EQ(w.statics().interstitialIndex, 0);
  EXPECT_EQ(f.currentNetworkTypeInterstitial, NetworkType::Applovin);

  f.ShowInterstitial(InterstitialType::interstitial, 1, kAuto);
  EXPECT_TRUE(w.OverlayOn());
  EXPECT_FALSE(w.BannerVisible()) << "the banner makes way for the ad";
  EXPECT_EQ(f.lastBannerType, BannerType::smallBanner) << "remembered to come back";
  EXPECT_EQ(f.currentNetworkTypeInterstitial, NetworkType::None);
  // The two steps bracket the delay before the ad: after 0.15 s it has not been shown, after 0.25
  // s it has. Changing the facade's delay means changing both numbers.
  w.rt.AdvanceSeconds(0.15);
  EXPECT_EQ(w.sdk->Count("Show", AdWorld::kInterstitial), 0) << "not before loadingAdTimeDelay";
  w.rt.AdvanceSeconds(0.1);
  EXPECT_EQ(w.sdk->Count("Show", AdWorld::kInterstitial), 1);
  // The callback has already been raised once while the ad is still on screen, so a listener must
  // not take it as the sign that the game is visible again.
  EXPECT_EQ(w.closedInterstitial, 1);
  EXPECT_TRUE(w.sdk->fullscreenShowing());
  EXPECT_EQ(w.rt.timeScale(), 0.0f) << "paused under the ad";
  EXPECT_TRUE(w.rt.app().audio_paused());

  // The resume works in stages. The overlay goes and the audio returns first, while the time scale
  // and the banner wait for a further delay.
  ASSERT_TRUE(w.StepUntil([&] { return !w.OverlayOn(); }, 1.5)) << "the resume takes the overlay down";
  EXPECT_FALSE(w.sdk->fullscreenShowing());
  EXPECT_FALSE(w.rt.app().audio_paused()) << "audio comes back at once";
  EXPECT_EQ(w.rt.timeScale(), 0.0f);
  EXPECT_FALSE(w.BannerVisible());
  // The steps fall on either side of that delay: at 0.08 s the banner is still away, at 0.12 s
  // both it and the time scale are back.
  w.rt.AdvanceSeconds(0.08);
  EXPECT_FALSE(w.BannerVisible());
  w.rt.AdvanceSeconds(0.04);
  EXPECT_TRUE(w.BannerVisible()) << "0.1 s after the resume";
  EXPECT_EQ(w.rt.timeScale(), 1.0f);

  // The wait runs past the moment when the overlay's own 2 s hide would have fired. Had the resume
  // not cancelled it, that hide would have shown the banner a second time and raised this count.
  const int shows = w.sdk->Count("ShowBanner");
  w.rt.AdvanceSeconds(2);
  EXPECT_EQ(w.sdk->Count("ShowBanner"), shows) << "the stopped automatic hide brings nothing back";
  EXPECT_TRUE(w.FacadeLog().empty()) << "log off: the facade writes nothing";
}

// The game runs no frame while an ad pauses it, so the overlay's 2 s timer cannot bring the
// banner back under an ad that plays longer than that.
TEST(AdsFacadeFullScreen, ALongAdKeepsTheOverlayUpAndTheBannerAwayUntilItCloses) {
  AdWorld w([](AdsManagerGeneral& f) {
    f.smallBannerList = {NetworkType::Applovin};
    f.interstitialList = {NetworkType::Applovin};
  });
  // Replaces the 1 s default for this unit only. The ad opens about 0.2 s after the show and runs
  // for 6 s, so it is still up at the 4 s check and closes within the following 3 s.
  w.sdk->unit(AdWorld::kInterstitial).adDurationSeconds = 6;
  auto& f = *w.facade;
  w.WarmBanners();
  f.ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, kAuto);
  f.LoadInterstitial(InterstitialType::interstitial, kAuto);
  w.rt.AdvanceSeconds(0.5);
  f.ShowInterstitial(InterstitialType::interstitial, 1, kAuto);
  w.rt.AdvanceSeconds(4);
  EXPECT_TRUE(w.sdk->fullscreenShowing());
  EXPECT_TRUE(w.OverlayOn());
  EXPECT_FALSE(w.BannerVisible());
  ASSERT_TRUE(w.StepUntil([&] { return !w.sdk->fullscreenShowing(); }, 3));
  w.rt.AdvanceSeconds(0.2);
  EXPECT_FALSE(w.OverlayOn());
  EXPECT_TRUE(w.BannerVisible());
  EXPECT_EQ(w.rt.timeScale(), 1.0f);
}

TEST(AdsFacadeFullScreen, PlaceholderFirstBackfillStopsLoadsButNotShows) {
  AdWorld w([](AdsManagerGeneral& f) { f.backFillPriorityInterstitial = {NetworkType::Admob, NetworkType::Applovin}; });
  auto& f = *w.facade;
  f.LoadInterstitial(InterstitialType::interstitial, kAuto);
  w.rt.AdvanceSeconds(0.5);
  EXPECT_EQ(w.sdk->Count("Load", AdWorld::kInterstitial), 0) << "the load stopped at Admob";

  // Naming the network goes past the backfill list, so the adapter now holds an ad that the
  // Automatic load above did not fetch.
  f.LoadInterstitial(InterstitialType::interstitial, NetworkType::Applovin);
  w.rt.AdvanceSeconds(0.5);
  f.currentNetworkTypeInterstitial = NetworkType::None;  // as after an earlier show
  f.ShowInterstitial(InterstitialType::interstitial, 1, kAuto);
  EXPECT_TRUE(w.OverlayOn()) << "the show skipped Admob and found the Applovin ad";
  w.rt.AdvanceSeconds(0.25);
  EXPECT_EQ(w.sdk->Count("Show", AdWorld::kInterstitial), 1);
}

TEST(AdsFacadeFullScreen, AlreadyLoadedIsNotReportedRightAfterAShow) {
  AdWorld w([](AdsManagerGeneral& f) {
    f.isDebugLog = true;
    f.interstitialList = {NetworkType::Applovin};
    f.rewardedList = {NetworkType::Applovin};
  });
  auto& f = *w.facade;
  f.LoadInterstitial(InterstitialType::interstitial, kAuto);
  f.LoadRewarded(RewardedType::rewarded, kAuto);
  w.rt.AdvanceSeconds(0.5);
  // The 0.5 s wait outlasts the 0.3 s load latency, so both ads are ready and these repeated
  // requests log "Already Loaded" instead of a new load.
  f.LoadInterstitial(InterstitialType::interstitial, kAuto);
  f.LoadRewarded(RewardedType::rewarded, kAuto);

  f.ShowInterstitial(InterstitialType::interstitial, 1, kAuto);
  ASSERT_TRUE(f.IsInterstitialLoaded(InterstitialType::interstitial, NetworkType::Applovin))
      << "the adapter still holds the ad during the overlay's delay";
  f.LoadInterstitial(InterstitialType::interstitial, kAuto);
  // The comparison is exact, and the two "Already Loaded" texts differ in the space after the
  // colon, so changing either message in the facade breaks this test.
  EXPECT_EQ(w.FacadeLog(),
            (std::vector<std::string>{Load("Applovin", "interstitial"), Load("Applovin", "rewarded"),
                                      "Already Loaded : Applovin - interstitial", "Already Loaded :Applovin - rewarded",
                                      Load("Applovin", "interstitial")}));
}

TEST(AdsFacadeFullScreen, ShowFallbackChainAsksEachStepOnceAndEnds) {
  AdWorld w([](AdsManagerGeneral& f) { f.backFillPriorityInterstitial = {NetworkType::Applovin, NetworkType::Admob}; });
  auto& f = *w.facade;
  w.sdk->unit(AdWorld::kInterstitial).fill = maxsdk::UnitConfig::Fill::Never;
  f.LoadInterstitial(InterstitialType::interstitial, NetworkType::Applovin);
  w.rt.AdvanceSeconds(0.5);
  // The network is remembered when the load is requested, not when an ad arrives: this unit never
  // fills, yet Applovin is recorded.
  ASSERT_EQ(f.currentNetworkTypeInterstitial, NetworkType::Applovin);

  // Clears the calls made by the load, so the count below covers the show alone. A fallback that
  // returned to an earlier step would push it above 4.
  w.sdk->clear_trace();
  f.ShowInterstitial(InterstitialType::interstitial, 1, NetworkType::Applovin);
  // The named show, the Automatic step, then the backfill's Applovin and (added) Automatic entries.
  EXPECT_EQ(w.sdk->Count("IsReady"), 4);
  EXPECT_EQ(f.backFillPriorityInterstitial, (NL{NetworkType::Applovin, NetworkType::Admob, kAuto}));
  EXPECT_FALSE(w.OverlayOn());
  EXPECT_EQ(f.currentNetworkTypeInterstitial, NetworkType::None);

  w.sdk->clear_trace();
  f.ShowInterstitial(InterstitialType::interstitialStatic, 1, NetworkType::Applovin);
  EXPECT_EQ(w.sdk->Count("IsReady"), 0) << "a placement without a back end has no fallback";
  // Set by hand so that the None checked below can only come from the UTM show, which drops the
  // remembered network without asking the adapter whether an ad is ready.
  f.currentNetworkTypeInterstitial = NetworkType::Applovin;
  f.ShowInterstitial(InterstitialType::interstitial, 1, NetworkType::UTM);
  EXPECT_EQ(w.sdk->Count("IsReady"), 0);
  EXPECT_EQ(f.currentNetworkTypeInterstitial, NetworkType::None);
  EXPECT_FALSE(f.IsInterstitialLoaded(InterstitialType::interstitialResession, kAuto));
}

TEST(AdsFacadeFullScreen, BackfillLoadServesAppOpenAndNothingForUtm) {
  AdWorld w([](AdsManagerGeneral& f) {
    f.appOpenList = {kAuto};
    f.interstitialList = {NetworkType::UTM};
  });
  auto& f = *w.facade;
  // The only app-open entry is Automatic, which passes the request on to the backfill. That list
  // is empty and gains Automatic, so Automatic is what gets remembered, although the load itself
  // reaches the AppLovin unit.
  f.LoadInterstitial(InterstitialType::appOpen, kAuto);
  EXPECT_EQ(f.currentNetworkTypeInterstitial, kAuto);
  EXPECT_EQ(f.backFillPriorityInterstitial, NL{kAuto});
  w.rt.AdvanceSeconds(0.5);
  EXPECT_EQ(w.sdk->Count("Load", AdWorld::kAppOpen), 1);
  EXPECT_TRUE(f.IsInterstitialLoaded(InterstitialType::appOpen, NetworkType::Applovin));

  f.ShowInterstitial(InterstitialType::appOpen, 1, kAuto);
  w.rt.AdvanceSeconds(0.25);
  EXPECT_EQ(w.sdk->Count("Show", AdWorld::kAppOpen), 1);
  w.rt.AdvanceSeconds(2);

  // Counted after the app-open ad has had time to close, so loads made up to that point are not
  // blamed on the UTM requests below.
  const int loads = w.sdk->Count("Load");
  f.LoadInterstitial(InterstitialType::UTM, kAuto);
  EXPECT_EQ(f.currentNetworkTypeInterstitial, NetworkType::None);
  f.LoadInterstitial(InterstitialType::interstitial, kAuto);
  EXPECT_EQ(f.currentNetworkTypeInterstitial, NetworkType::UTM) << "a UTM pick loads nothing";
  f.ShowInterstitial(InterstitialType::interstitial, 1, kAuto);
  w.rt.AdvanceSeconds(0.5);
  EXPECT_EQ(w.sdk->Count("Load"), loads);
  EXPECT_FALSE(w.OverlayOn());
}

TEST(AdsFacadeFullScreen, RewardedBackfillOffersTheVideoForAnyRewardedRequest) {
  AdWorld w([](AdsManagerGeneral& f) { f.rewardedList = {NetworkType::Applovin}; });
  auto& f = *w.facade;
  f.LoadRewarded(RewardedType::rewarded, kAuto);
  w.rt.AdvanceSeconds(0.5);
  ASSERT_TRUE(f.IsRewardedLoaded(RewardedType::rewarded, kAuto));
  // Only the rewarded video is loaded, so the rewarded-interstitial show below can be served by
  // nothing but the fallback.
  EXPECT_FALSE(f.IsRewardedLoaded(RewardedType::rewardedInterstitial, kAuto));

  f.ShowRewarded(RewardedType::rewardedInterstitial, kAuto);
  EXPECT_EQ(f.currentNetworkTypeRewarded, NetworkType::None);
  // Long enough for the delay before the ad and its 1 s run, so both reward callbacks have arrived
  // by the check.
  w.rt.AdvanceSeconds(2.5);
  EXPECT_EQ(w.sdk->Count("Show", AdWorld::kRewarded), 1);
  EXPECT_EQ(w.rewards, (std::vector<bool>{true, true})) << "reward granted, then the video closed";

  f.LoadRewarded(RewardedType::rewarded, NetworkType::Applovin);
  w.rt.AdvanceSeconds(0.5);
  // Interstitials differ here: a show that names UTM asks no adapter at all, whereas for rewarded
  // ads it still finds the loaded video.
  f.ShowRewarded(RewardedType::rewarded, NetworkType::UTM);  // treated as Automatic
  w.rt.AdvanceSeconds(0.25);
  EXPECT_EQ(w.sdk->Count("Show", AdWorld::kRewarded), 2);
}

// ------------------------------------------------------------------ overlay and pause handling

TEST(AdsFacadeOverlay, WithoutAPauseTheOverlayLeavesAfterTwoRealSecondsAndTheBannerReturns) {
  AdWorld w([](AdsManagerGeneral& f) {
    f.isDebugLog = true;
    f.smallBannerList = {NetworkType::Applovin};
    f.interstitialList = {NetworkType::Applovin};
  });
  auto& f = *w.facade;
  // An ad that fails to display never pauses the application, so no resume comes to take the
  // overlay down and only its own timer is left to do it.
  w.sdk->unit(AdWorld::kInterstitial).displayFails = true;  // the ad never covers the game
  w.WarmBanners();
  f.ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, kAuto);
  f.LoadInterstitial(InterstitialType::interstitial, kAuto);
  w.rt.AdvanceSeconds(0.5);

  w.rt.set_timeScale(0);  // the screen froze the game; the overlay's clock must not care
  f.ShowInterstitial(InterstitialType::interstitial, 1, kAuto);
  // Drops the lines written so far, so the one line expected below must come from the banner's
  // return.
  w.rt.log().Clear();
  // The steps fall on either side of the 2 s timer, at 1.95 s and 2.05 s. With the time scale at
  // 0, a timer on game time would never get there.
  w.rt.AdvanceSeconds(1.95);
  EXPECT_TRUE(w.OverlayOn());
  EXPECT_FALSE(w.BannerVisible());
  w.rt.AdvanceSeconds(0.1);
  EXPECT_FALSE(w.OverlayOn());
  EXPECT_TRUE(w.BannerVisible());
  EXPECT_EQ(w.FacadeLog(), std::vector<std::string>{Load("Applovin", "smallBanner")})
      << "brought back through ShowBanner with Automatic";
  // The stored action is emptied once it has run, so it cannot bring the banner back a second
  // time.
  EXPECT_FALSE(f.afterLoadingBannerShowAction);
}

TEST(AdsFacadeOverlay, AFrozenGameStaysFrozenAfterTheAd) {
  AdWorld w([](AdsManagerGeneral& f) { f.interstitialList = {NetworkType::Applovin}; });
  auto& f = *w.facade;
  f.LoadInterstitial(InterstitialType::interstitial, kAuto);
  w.rt.AdvanceSeconds(0.5);
  w.rt.set_timeScale(0);
  w.rt.app().set_audio_paused(true);
  // The helper passes 1 as the after-ad time scale, yet the game must end at 0 with its audio
  // paused: the state held before the ad is what returns.
  ASSERT_TRUE(w.ShowInterstitialUntilClosed());
  w.rt.AdvanceSeconds(0.5);
  EXPECT_EQ(w.rt.timeScale(), 0.0f);
  EXPECT_TRUE(w.rt.app().audio_paused());
}

// The player leaves the game again while the restore after an ad is still waiting its 0.1 s.
TEST(AdsFacadeOverlay, APauseInsideTheResumeWindowKeepsTheScaleSavedBeforeTheAd) {
  AdWorld w([](AdsManagerGeneral& f) { f.interstitialList = {NetworkType::Applovin}; });
  auto& f = *w.facade;
  f.LoadInterstitial(InterstitialType::interstitial, kAuto);
  w.rt.AdvanceSeconds(0.5);
  // A scale that is neither 0 nor 1 shows which value comes back: the saved one, the 0 of the
  // pause, or the 1 passed to the show.
  w.rt.set_timeScale(0.5f);
  ASSERT_TRUE(w.ShowInterstitialUntilClosed());
  ASSERT_EQ(w.rt.timeScale(), 0.0f) << "the restore waits its 0.1 s";

  // The time scale is 0 at this moment because the restore is still pending. Saving it now would
  // replace the 0.5 held from before the ad, and the game would stay frozen after the resume.
  w.rt.NotifyApplicationPause(true);
  w.rt.NotifyApplicationPause(false);
  EXPECT_EQ(w.rt.timeScale(), 0.5f) << "the overlay is off: restored at once";
  w.rt.AdvanceSeconds(0.2);
  EXPECT_EQ(w.rt.timeScale(), 0.5f) << "the delayed restore writes the same scale";

  // Once the restore has run, a pause saves the scale of the moment again.
  w.rt.set_timeScale(0.25f);
  // Repeats the pause with a new scale, since a saved value that was never released would bring
  // back 0.5 here.
  w.rt.NotifyApplicationPause(true);
  w.rt.NotifyApplicationPause(false);
  EXPECT_EQ(w.rt.timeScale(), 0.25f);
}

TEST(AdsFacadeOverlay, PauseWithTheOverlayOffRestoresAtOnceAndShowsNoBanner) {
  AdWorld w([](AdsManagerGeneral& f) { f.smallBannerList = {NetworkType::Applovin}; });
  w.WarmBanners();
  w.facade->ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, kAuto);
  w.rt.set_timeScale(0.5f);
  w.rt.app().set_audio_paused(true);
  const int shows = w.sdk->Count("ShowBanner");

  w.rt.NotifyApplicationPause(true);
  EXPECT_EQ(w.rt.timeScale(), 0.0f);
  // The resume writes back the audio state saved at the pause, which is true, and so overrides
  // this change.
  w.rt.app().set_audio_paused(false);  // someone else touched it meanwhile
  w.rt.NotifyApplicationPause(false);
  EXPECT_EQ(w.rt.timeScale(), 0.5f);
  EXPECT_TRUE(w.rt.app().audio_paused());
  // Outlasts the 0.1 s delay used after an ad. The overlay was never up, so there is no banner to
  // bring back and the count must not move.
  w.rt.AdvanceSeconds(0.5);
  EXPECT_EQ(w.sdk->Count("ShowBanner"), shows);
}

TEST(AdsFacadeOverlay, TwoShowsInQuickSuccessionHideAndReturnOnce) {
  AdWorld w([](AdsManagerGeneral& f) {
    f.smallBannerList = {NetworkType::Applovin};
    f.interstitialList = {NetworkType::Applovin};
  });
  auto& f = *w.facade;
  w.sdk->unit(AdWorld::kInterstitial).displayFails = true;
  w.WarmBanners();
  f.ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, kAuto);
  f.LoadInterstitial(InterstitialType::interstitial, kAuto);
  w.rt.AdvanceSeconds(0.5);
  const int shows = w.sdk->Count("ShowBanner");

  f.ShowInterstitial(InterstitialType::interstitial, 1, kAuto);
  w.rt.AdvanceSeconds(0.15);
  f.ShowInterstitial(InterstitialType::interstitial, 1, kAuto);
  // Counted from the first show, the second comes at 0.15 s and this step ends at 2.07 s. The
  // first hide would have fired at 2 s, while the second is due at 2.15 s, so the overlay must
  // still be up. The next step ends at 2.22 s, after it.
  w.rt.AdvanceSeconds(1.92);  // past the first show's 2 s
  EXPECT_TRUE(w.OverlayOn()) << "the first automatic hide was stopped";
  w.rt.AdvanceSeconds(0.15);
  EXPECT_FALSE(w.OverlayOn());
  // Leaves time for a leftover timer from either show to fire, which would raise the count by more
  // than one.
  w.rt.AdvanceSeconds(2);
  EXPECT_EQ(w.sdk->Count("ShowBanner"), shows + 1);
  EXPECT_TRUE(w.BannerVisible());
}

TEST(AdsFacadeOverlay, TheHideRequestDecidesWhatComesBackAfterTheAd) {
  for (const BannerType hidden : {BannerType::largeBanner, BannerType::none}) {
    SCOPED_TRACE(EnumName(hidden));
    AdWorld w([](AdsManagerGeneral& f) {
      f.largeBannerList = {NetworkType::Applovin};
      f.interstitialList = {NetworkType::Applovin};
    });
    auto& f = *w.facade;
    w.WarmBanners();
    f.LoadInterstitial(InterstitialType::interstitial, kAuto);
    f.ShowBanner(BannerType::largeBanner, BannerPosition::BottomRight, kAuto);
    ASSERT_TRUE(w.MRecVisible());
    // Either argument takes the MRec off the screen at once. They differ in what the facade
    // remembers: largeBanner keeps it as the banner to bring back after an ad, none forgets it.
    f.HideBanners(hidden);
    EXPECT_FALSE(w.MRecVisible());
    w.rt.AdvanceSeconds(0.5);

    f.ShowInterstitial(InterstitialType::interstitial, 1, kAuto);
    EXPECT_EQ(static_cast<bool>(f.afterLoadingBannerShowAction), hidden == BannerType::largeBanner);
    w.rt.AdvanceSeconds(3);
    EXPECT_EQ(w.sdk->Count("Show", AdWorld::kInterstitial), 1);
    EXPECT_EQ(w.MRecVisible(), hidden == BannerType::largeBanner);
  }
}

TEST(AdsFacadeOverlay, WithoutTheOverlayChildTheAdStillShowsAndTheResumeRestoresAtOnce) {
  AdWorld w([](AdsManagerGeneral& f) { f.interstitialList = {NetworkType::Applovin}; }, /*withOverlay=*/false);
  auto& f = *w.facade;
  const std::string error = "LoadingAdBG can't find under the child of AdsManagerGeneral GameObject";
  EXPECT_EQ(f.LoadingAdBG(), nullptr);
  // The lookup in the line above wrote this error. Each failed lookup writes it again, so the show
  // below raises the count to 2.
  EXPECT_EQ(w.rt.log().Count(error), 1);
  f.LoadInterstitial(InterstitialType::interstitial, kAuto);
  w.rt.AdvanceSeconds(0.5);
  f.ShowInterstitial(InterstitialType::interstitial, 1, kAuto);
  EXPECT_EQ(w.rt.log().Count(error), 2) << "asked again on each use";
  ASSERT_TRUE(w.StepUntil([&] { return w.rt.timeScale() == 0.0f; }, 0.5)) << "paused under the ad";
  ASSERT_TRUE(w.StepUntil([&] { return !w.sdk->fullscreenShowing(); }, 1.5));
  // With an overlay the time scale waits 0.1 s after the resume. Without one nothing is waited
  // for, so it is already back when the ad has closed.
  EXPECT_EQ(w.rt.timeScale(), 1.0f) << "restored in the resume itself";

  // Added later, the child is found and cached from then on.
  engine::GameObject* late = w.rt.CreateObject("LoadingAdBG", f.gameObject());
  EXPECT_EQ(f.LoadingAdBG(), late);
  // A fresh search by name would now fail, so getting the same object again proves that the
  // reference was kept.
  late->set_name("Renamed");
  EXPECT_EQ(f.LoadingAdBG(), late);
}

// The facade's delays are routines: deactivating its object stops them, disabling the
// component alone does not.
TEST(AdsFacadeOverlay, DeactivatingTheFacadeObjectStopsItsDelays) {
  for (const bool deactivate : {true, false}) {
    SCOPED_TRACE(deactivate ? "object deactivated" : "component disabled");
    AdWorld w([](AdsManagerGeneral& f) {
      f.smallBannerList = {NetworkType::Applovin};
      f.interstitialList = {NetworkType::Applovin};
    });
    auto& f = *w.facade;
    w.WarmBanners();
    f.ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, kAuto);
    f.LoadInterstitial(InterstitialType::interstitial, kAuto);
    w.rt.AdvanceSeconds(0.5);
    f.ShowInterstitial(InterstitialType::interstitial, 1, kAuto);
    // Both switches happen right after the show, before the delay in front of the ad has passed.
    // The pending ad call is therefore at stake too, and deactivating the object means the ad is
    // not shown at all.
    if (deactivate) {
      f.gameObject()->SetActive(false);
    } else {
      f.SetEnabled(false);
    }
    w.rt.AdvanceSeconds(3);
    EXPECT_EQ(w.sdk->Count("Show", AdWorld::kInterstitial), deactivate ? 0 : 1);
    EXPECT_EQ(w.BannerVisible(), !deactivate) << "the banner comes back only from a running delay";
  }
}

TEST(AdsFacadeOverlay, DelayedActionsCountRealTimeAndSwallowExceptions) {
  AdWorld w;
  w.rt.set_timeScale(0);
  w.rt.log().Clear();
  int ran = 0;
  // Both actions fall due at the same time, with the throwing one queued first, so the second runs
  // only if the exception stays inside its own routine.
  w.facade->ActionsPerformWithDelay([] { throw std::runtime_error("adapter blew up"); }, 0.5f);
  w.facade->ActionsPerformWithDelay([&] { ++ran; }, 0.5f);
  w.rt.AdvanceSeconds(0.45);
  EXPECT_EQ(ran, 0);
  w.rt.AdvanceSeconds(0.1);
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(w.rt.log().Entries().empty()) << "dropped without a log";
}

TEST(AdsFacadeOverlay, StartLoadsAndReloadsFollowTheirSwitches) {
  struct Case {
    bool master, interstitial, rewarded;
  };
  for (const Case c : {Case{true, true, true}, Case{true, false, true}, Case{false, true, true}}) {
    SCOPED_TRACE(::testing::Message() << c.master << c.interstitial << c.rewarded);
    AdWorld w([&](AdsManagerGeneral& f) {
      f.isDebugLog = true;
      // Admob is a placeholder, so a request for it leaves a log line but no ad, and the log alone
      // shows which loads were asked for.
      f.interstitialList = {NetworkType::Admob};
      f.rewardedList = {NetworkType::Admob};
      // Start loads and reloads get the same switches, which lets one expected list serve both
      // halves of the test. The master switch overrides the other two, as the third case shows:
      // both are on and nothing loads.
      f.isAutoLoadOnStart = f.isAutoReload = c.master;
      f.autoLoadInterstitialOnStart = f.autoReloadInterstitial = c.interstitial;
      f.autoLoadRewardedOnStart = f.autoReloadRewarded = c.rewarded;
    });
    std::vector<std::string> expected;
    if (c.master && c.interstitial) expected.push_back(Load("Admob", "interstitial"));
    if (c.master && c.rewarded) expected.push_back(Load("Admob", "rewarded"));
    EXPECT_EQ(w.FacadeLog(), expected) << "start loads";

    w.rt.log().Clear();
    w.facade->ShowInterstitial(InterstitialType::appOpen, 1, kAuto);
    w.facade->ShowRewarded(RewardedType::rewardedInterstitial, kAuto);
    // The steps end at 0.95 s and 1.05 s, on either side of the 1 s reload delay.
    w.rt.AdvanceSeconds(0.95);
    EXPECT_TRUE(w.FacadeLog().empty());
    w.rt.AdvanceSeconds(0.1);
    EXPECT_EQ(w.FacadeLog(), expected) << "reloads 1 s after the shows, always of the regular placements";
  }
}

// ------------------------------------------------------------------ device checks and instance

TEST(AdsFacadeDevice, InternetConnection) {
  using R = engine::NetworkReachability;
  AdWorld w;
  // In the last row the network counts as reachable but the query itself is made to fail, and that
  // must read as offline.
  for (const auto& [reach, fails, online] :
       std::vector<std::tuple<R, bool, bool>>{{R::NotReachable, false, false},
                                              {R::ViaCarrier, false, true},
                                              {R::ViaLocalAreaNetwork, false, true},
                                              {R::ViaLocalAreaNetwork, true, false}}) {
    w.rt.app().set_reachability(reach);
    w.rt.app().set_reachability_fails(fails);
    EXPECT_EQ(w.facade->IsInternetConnection(), online) << static_cast<int>(reach) << fails;
  }
}

TEST(AdsFacadeDevice, LowAvailableMemoryAtTheThreshold) {
  struct Case {
    const char* name;
    std::string meminfo;
    std::int32_t threshold;
    engine::RuntimePlatform platform;
    bool low;
  };
  const auto kLinux = engine::RuntimePlatform::LinuxPlayer;
  auto avail = [](const std::string& figure) { return "MemTotal: 8000000 kB\nMemAvailable:" + figure + " kB\n"; };
  // Kilobytes are divided by 1024 with the remainder dropped, and a result equal to the threshold
  // is low. 410623 gives 400 and is low against the default of 400 that -1 stands for; 410624
  // gives 401 and is not, until the threshold is 401 too. A file without the line counts as low, a
  // line without digits does not.
  for (const Case& c : {
           Case{"exactly 400 MB", avail(" 409600"), -1, kLinux, true},
           Case{"just under 401 MB", avail(" 410623"), -1, kLinux, true},
           Case{"401 MB", avail(" 410624"), -1, kLinux, false},
           Case{"blanks before the figure", avail("      410624"), -1, kLinux, false},
           Case{"explicit threshold", avail(" 410624"), 401, kLinux, true},
           Case{"no MemAvailable line", "MemTotal: 8000000 kB\n", -1, kLinux, true},
           Case{"no digits", avail(""), -1, kLinux, false},
           Case{"phone OS it skips", avail(" 1"), -1, engine::RuntimePlatform::IPhonePlayer, false},
           Case{"desktop editor", avail(" 1"), -1, engine::RuntimePlatform::OSXEditor, false},
       }) {
    SCOPED_TRACE(c.name);
    AdWorld w;
    // Replaces the ample figure AdWorld writes while it is being built, which would not be low in
    // any row.
    w.WriteMeminfo(c.meminfo);
    w.rt.app().set_platform(c.platform);
    EXPECT_EQ(w.facade->IsLowAvailableMemory(c.threshold), c.low);
  }
  AdWorld w;
  w.rt.app().set_meminfo_path(w.dir.path() / "missing");
  EXPECT_FALSE(w.facade->IsLowAvailableMemory(-1)) << "no file: not low";
  w.rt.app().set_meminfo_path(w.dir.path() / "meminfo");
  // This world's file still holds the figure written at construction. The load is a static call
  // and leaves its result in the runtime's statics, where the check reads it.
  EXPECT_TRUE(AdsManagerGeneral::LoadMemoryInfo());
  EXPECT_EQ(w.statics().memoryAvailable, 4'000'000);
}

TEST(AdsFacadeDevice, FirstFacadeIsTheInstanceAndSurvivesSceneLoads) {
  // Uses a bare runtime because AdWorld builds exactly one facade, and this test needs two side by
  // side.
  engine::Runtime rt;
  AdsManagerGeneral* first = nullptr;
  AdsManagerGeneral* second = nullptr;
  rt.RegisterScene(0, [&](engine::Runtime& r) {
    first = r.CreateObject("AdsManagerGeneral")->AddComponent<AdsManagerGeneral>();
    second = r.CreateObject("AdsManagerGeneral")->AddComponent<AdsManagerGeneral>();
    second->isDebugLog = second->isAutoLoadOnStart = second->autoLoadInterstitialOnStart = true;
    second->interstitialList = {NetworkType::Admob};
  });
  rt.RegisterScene(1, [](engine::Runtime& r) { r.CreateObject("Menu"); });
  rt.LoadScene(0);
  rt.AdvanceSeconds(0.5);
  EXPECT_EQ(AdsManagerGeneral::Instance(), first);
  // The registered facade's object has left the scene that created it, which is why loading scene
  // 1 below does not destroy it.
  EXPECT_EQ(first->gameObject()->scene(), engine::Runtime::kKeptScene);
  EXPECT_TRUE(rt.log().Contains("<color=yellow> AdsManagerGeneral Log :</color>Load : Admob - interstitial"))
      << "the second one still runs its own start routine";

  rt.LoadScene(1);
  rt.Step();
  EXPECT_EQ(AdsManagerGeneral::Instance(), first);

  // Drops only the registration while the object lives on, so Instance() has to search for it.
  rt.Statics<AdsManagerGeneral::Statics>().instance.Reset();
  EXPECT_EQ(AdsManagerGeneral::Instance(), first) << "found among the loaded objects";
}

// A game scene loaded again brings a second facade with it; both hear the application pause.
TEST(AdsFacadeDevice, ADuplicateFacadeLeavesThePauseToTheRegisteredOne) {
  engine::Runtime rt;
  rt.RegisterScene(0,
                   [](engine::Runtime& r) { r.CreateObject("AdsManagerGeneral")->AddComponent<AdsManagerGeneral>(); });
  rt.LoadScene(0);
  // The first facade was moved to the kept scene and outlives this second load, which builds
  // another one, hence the two counted below.
  rt.LoadScene(0);
  rt.AdvanceSeconds(0.5);
  ASSERT_EQ(std::count_if(rt.roots().begin(), rt.roots().end(),
                          [](const std::unique_ptr<engine::GameObject>& o) {
                            return o->GetComponent<AdsManagerGeneral>() != nullptr;
                          }),
            2);
  rt.set_timeScale(0.5f);
  rt.app().set_audio_paused(false);

  // Both facades receive this call. If each saved and restored the state, the one called second
  // would save the 0 just written by the other and could leave the game frozen after the resume.
  rt.NotifyApplicationPause(true);
  EXPECT_EQ(rt.timeScale(), 0.0f);
  EXPECT_TRUE(rt.app().audio_paused());
  rt.NotifyApplicationPause(false);
  EXPECT_EQ(rt.timeScale(), 0.5f) << "not the 0 the first pause wrote";
  EXPECT_FALSE(rt.app().audio_paused());
}

}  // namespace
