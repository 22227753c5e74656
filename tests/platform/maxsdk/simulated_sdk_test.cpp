/*
 * Exercises the simulated ad SDK on runtimes whose time the tests step by hand, so that
 * initialisation, loads, shows, banner refreshes, impressions, revenue and injected faults fall at
 * known moments. The usual path is to install the SDK, attach a listener component, initialise,
 * advance past the start delay, and then load and show. Outcomes of loads and fullscreen shows
 * come back as events on later frames, so a test steps the runtime before it reads what the
 * listener wrote. Table-driven tests give each case a runtime of its own, which keeps the events
 * and random draws of one case out of the next.
 */
#include "platform/maxsdk/simulated_sdk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/runtime.h"

namespace {

using namespace ringside;
using engine::Runtime;
using maxsdk::AdInfo;
using maxsdk::BannerPosition;
using maxsdk::ErrorInfo;
using maxsdk::FullscreenFormat;
using maxsdk::MaxSdk;
using maxsdk::Reward;
using maxsdk::SimulatedSdk;
using maxsdk::SimulatedSdkConfig;
using maxsdk::UnitConfig;

// Listens to the SDK and to the application notifications, writing one timeline.
class Listener : public engine::Component {
 public:
  // Lines stand in order of arrival. Several tests compare the whole vector, so a line added to or
  // reworded in a handler below changes what they expect.
  std::vector<std::string> seen;
  void Attach(MaxSdk& sdk) {
    sdk.OnSdkInitializedEvent.Subscribe(this, &Listener::Initialized);
    // The cast gives both list elements the same pointer type, which a braced list in a range-for
    // needs; the rewarded events are a derived type with a reward event on top.
    for (maxsdk::FullscreenEvents* e :
         {&sdk.InterstitialEvents, static_cast<maxsdk::FullscreenEvents*>(&sdk.RewardedAdEvents)}) {
      e->OnAdLoadedEvent.Subscribe(this, &Listener::Loaded);
      e->OnAdLoadFailedEvent.Subscribe(this, &Listener::LoadFailed);
      e->OnAdDisplayFailedEvent.Subscribe(this, &Listener::DisplayFailed);
      e->OnAdDisplayedEvent.Subscribe(this, &Listener::Displayed);
      e->OnAdHiddenEvent.Subscribe(this, &Listener::Hidden);
    }
    sdk.RewardedAdEvents.OnAdReceivedRewardEvent.Subscribe(this, &Listener::Rewarded);
    // Banners share the handlers of the fullscreen formats, so a line names the unit but not its
    // format. MRec events are not attached here; a test that wants them subscribes them itself.
    sdk.OnBannerAdLoadedEvent.Subscribe(this, &Listener::Loaded);
    sdk.OnBannerAdLoadFailedEvent.Subscribe(this, &Listener::LoadFailed);
  }
  void Initialized(const maxsdk::SdkConfiguration&) { seen.push_back("initialized"); }
  void Loaded(const std::string& id, const AdInfo&) { seen.push_back("loaded " + id); }
  void LoadFailed(const std::string& id, const ErrorInfo& e) {
    seen.push_back("load failed " + id + " " + maxsdk::ErrorCodeName(e.code));
  }
  void DisplayFailed(const std::string& id, const ErrorInfo& e, const AdInfo&) {
    seen.push_back("display failed " + id + " " + maxsdk::ErrorCodeName(e.code));
  }
  void Displayed(const std::string& id, const AdInfo&) { seen.push_back("displayed " + id); }
  void Hidden(const std::string& id, const AdInfo&) { seen.push_back("hidden " + id); }
  void Rewarded(const std::string& id, const Reward& r, const AdInfo&) {
    seen.push_back("reward " + id + " " + r.label + " " + std::to_string(r.amount));
  }

 protected:
  // These two arrive from the runtime and not through an SDK event. Writing them to the same
  // vector lets a test check their order against the ad events, for example focus lost before
  // displayed.
  void OnApplicationFocus(bool f) override { seen.push_back(f ? "focus" : "focus lost"); }
  void OnApplicationPause(bool p) override { seen.push_back(p ? "pause" : "resume"); }
};

// Collects the revenue events, and the revenue the displayed event carried before each.
class RevenueListener : public engine::Component {
 public:
  // One revenue event: when it came in real time, the ad it was for, and the revenue of the latest
  // displayed event before it, so that the two figures can be compared.
  struct Paid {
    double realTime;
    AdInfo info;
    double displayedRevenue;
  };
  std::vector<Paid> paid;
  std::size_t displayed = 0;
  void OnPaid(const std::string&, const AdInfo& info) {
    paid.push_back({runtime().unscaledTime(), info, last_displayed_});
  }
  void Displayed(const std::string&, const AdInfo& info) {
    ++displayed;
    last_displayed_ = info.revenue;
  }

 private:
  // Starts at -2 because -1 is a real answer, the revenue of an ad without an eCPM. A paid event
  // with no displayed event before it therefore cannot match by chance.
  double last_displayed_ = -2;
};

// Holds one runtime with the SDK and a listener on it. Both pointers are null until a test calls
// Install, and most tests follow that with Initialize to start from a running SDK and an empty
// timeline.
struct SimulatedSdkTest : ::testing::Test {
  Runtime rt;
  SimulatedSdk* sdk = nullptr;
  Listener* listener = nullptr;

  // Overwrites the timings of the given configuration so that tests can rely on 0.5 s to start,
  // 0.25 s to load and, by default, 2 s of ad. Units with an entry of their own get the load
  // latency separately, and keep their own ad duration. The listener comes last, since it needs an
  // SDK to attach to.
  void Install(SimulatedSdkConfig cfg = {}) {
    cfg.initDelaySeconds = 0.5;
    cfg.defaults.loadLatencySeconds = 0.25;
    cfg.defaults.adDurationSeconds = 2;
    for (auto& [id, unit] : cfg.units) unit.loadLatencySeconds = 0.25;
    sdk = &SimulatedSdk::Install(rt, std::move(cfg));
    listener = rt.CreateObject("Listener")->AddComponent<Listener>();
    listener->Attach(*sdk);
  }
  void Initialize() {
    sdk->InitializeSdk();
    // 0.6 s is just past the 0.5 s start delay. Clearing the timeline afterwards drops the
    // initialized line, so a test's expected list begins with its own calls.
    rt.AdvanceSeconds(0.6);
    listener->seen.clear();
  }
};

TEST_F(SimulatedSdkTest, InstalledSdkIsReachedThroughTheRuntime) {
  EXPECT_EQ(MaxSdk::Of(rt), nullptr);
  Install();
  EXPECT_EQ(MaxSdk::Of(rt), sdk);
  Runtime other;
  EXPECT_EQ(MaxSdk::Of(other), nullptr) << "each runtime has its own SDK";
}

TEST_F(SimulatedSdkTest, InitialisesAfterItsDelayOrNever) {
  Install();
  sdk->SetSdkKey("key-1");
  sdk->InitializeSdk();
  EXPECT_TRUE(listener->seen.empty()) << "never from inside the call";
  // Stops at 0.45 s, short of the 0.5 s delay, and then goes on to 0.55 s, which brackets the
  // moment of the start from both sides.
  rt.AdvanceSeconds(0.45);
  EXPECT_FALSE(sdk->initialized());
  rt.AdvanceSeconds(0.1);
  EXPECT_TRUE(sdk->initialized());
  EXPECT_EQ(listener->seen, (std::vector<std::string>{"initialized"}));
  EXPECT_EQ(sdk->sdkKey(), "key-1");

  Runtime rt2;
  SimulatedSdkConfig never;
  // With this off, no amount of waiting starts the SDK, which stands for a network that never
  // answers.
  never.initCompletes = false;
  auto& silent = SimulatedSdk::Install(rt2, never);
  silent.InitializeSdk();
  rt2.AdvanceSeconds(30);
  EXPECT_FALSE(silent.initialized());
}

// Fill per unit: the outcome of successive loads of one interstitial unit.
TEST_F(SimulatedSdkTest, FillModes) {
  struct Case {
    const char* name;
    UnitConfig unit;
    std::vector<std::string> outcomes;
  };
  UnitConfig never;
  never.fill = UnitConfig::Fill::Never;
  UnitConfig scripted;
  scripted.fill = UnitConfig::Fill::Scripted;
  // One code per load, in order: 204 ends in NoFill, 0 fills and -1009 ends in NoNetwork. Once the
  // list is used up the unit fills, so the fourth load in the case below succeeds.
  scripted.script = {204, 0, -1009};
  const std::vector<Case> cases = {
      {"always", UnitConfig{}, {"loaded u", "loaded u", "loaded u", "loaded u"}},
      {"never",
       never,
       {"load failed u NoFill", "load failed u NoFill", "load failed u NoFill", "load failed u NoFill"}},
      {"scripted, then fills", scripted, {"load failed u NoFill", "loaded u", "load failed u NoNetwork", "loaded u"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime local;
    SimulatedSdkConfig cfg;
    cfg.initDelaySeconds = 0;
    cfg.units["u"] = c.unit;
    auto& s = SimulatedSdk::Install(local, cfg);
    auto* l = local.CreateObject("L")->AddComponent<Listener>();
    l->Attach(s);
    s.InitializeSdk();
    // Even with no start delay the SDK is not up inside the call, so a few frames must run before
    // the first load.
    local.AdvanceFrames(2);
    l->seen.clear();
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      s.Load(FullscreenFormat::Interstitial, "u");
      local.AdvanceSeconds(1);
      s.Show(FullscreenFormat::Interstitial, "u");  // uses the ad up, if there is one
      // Leaves time for the ad to close, so that the next round makes a real request and is not
      // answered with an ad still held.
      local.AdvanceSeconds(10);
    }
    std::vector<std::string> outcomes;
    // Keeps the loaded and load failed lines. Showing without an ad, as the unfilled rounds do,
    // adds a display failed line that says nothing about fill.
    for (const auto& e : l->seen)
      if (e.rfind("load", 0) == 0) outcomes.push_back(e);
    EXPECT_EQ(outcomes, c.outcomes);
  }
}

TEST_F(SimulatedSdkTest, ProbabilityFillIsSeeded) {
  auto run = [](std::uint64_t seed) {
    Runtime local;
    SimulatedSdkConfig cfg;
    cfg.seed = seed;
    cfg.initDelaySeconds = 0;
    cfg.defaults.fill = UnitConfig::Fill::Probability;
    cfg.defaults.fillProbability = 0.5;
    auto& s = SimulatedSdk::Install(local, cfg);
    s.InitializeSdk();
    local.AdvanceFrames(2);
    std::string pattern;
    // With a chance of one half, forty loads that all fill or all miss are practically impossible,
    // so a pattern lacking a 0 or a 1 means that the probability is ignored.
    for (int i = 0; i < 40; ++i) {
      s.Load(FullscreenFormat::Interstitial, "u");
      local.AdvanceSeconds(1);
      const bool ready = s.IsReady(FullscreenFormat::Interstitial, "u");
      pattern += ready ? '1' : '0';
      // An ad left in place would be reported again by the next load without a new draw, so each
      // one that fills is shown before the loop goes on.
      if (ready) {
        s.Show(FullscreenFormat::Interstitial, "u");
        local.AdvanceSeconds(10);
      }
    }
    return pattern;
  };
  const std::string a = run(7);
  EXPECT_EQ(a, run(7));
  EXPECT_NE(a.find('0'), std::string::npos);
  EXPECT_NE(a.find('1'), std::string::npos);
}

TEST_F(SimulatedSdkTest, LoadWaitsForLatencyAndDoesNotDoubleRequest) {
  Install();
  Initialize();
  sdk->Load(FullscreenFormat::Interstitial, "i");
  sdk->Load(FullscreenFormat::Interstitial, "i");  // already loading
  // The checks at 0.2 s and 0.3 s lie on either side of the 0.25 s latency. The single loaded line
  // afterwards shows that the second call joined the request already running.
  rt.AdvanceSeconds(0.2);
  EXPECT_FALSE(sdk->IsReady(FullscreenFormat::Interstitial, "i"));
  rt.AdvanceSeconds(0.1);
  EXPECT_TRUE(sdk->IsReady(FullscreenFormat::Interstitial, "i"));
  EXPECT_EQ(listener->seen, (std::vector<std::string>{"loaded i"}));
  sdk->Load(FullscreenFormat::Interstitial, "i");  // holds an ad: reported again, next frame
  rt.Step();
  EXPECT_EQ(listener->seen.size(), 2u);
}

// A watched ad pauses the application under it; the reward comes before or after the hidden
// event as the unit says, and only for a viewer who stays to the end.
TEST_F(SimulatedSdkTest, FullscreenShowOrders) {
  struct Case {
    const char* name;
    UnitConfig::Viewer viewer;
    UnitConfig::RewardOrder order;
    std::vector<std::string> close;
  };
  const std::vector<Case> cases = {
      {"reward first",
       UnitConfig::Viewer::WatchesToEnd,
       UnitConfig::RewardOrder::RewardThenHidden,
       {"reward r coins 1", "focus", "resume", "hidden r"}},
      {"hidden first",
       UnitConfig::Viewer::WatchesToEnd,
       UnitConfig::RewardOrder::HiddenThenReward,
       {"focus", "resume", "hidden r", "reward r coins 1"}},
      {"no reward",
       UnitConfig::Viewer::WatchesToEnd,
       UnitConfig::RewardOrder::NoReward,
       {"focus", "resume", "hidden r"}},
      {"closes early",
       UnitConfig::Viewer::ClosesEarly,
       UnitConfig::RewardOrder::RewardThenHidden,
       {"focus", "resume", "hidden r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime local;
    SimulatedSdkConfig cfg;
    cfg.initDelaySeconds = 0;
    cfg.units["r"].viewer = c.viewer;
    cfg.units["r"].rewardOrder = c.order;
    // Both lengths are set for all cases, and the viewer decides which one counts: 5 s when
    // watched to the end, 1 s when closed early.
    cfg.units["r"].adDurationSeconds = 5;
    cfg.units["r"].closeAfterSeconds = 1;
    auto& s = SimulatedSdk::Install(local, cfg);
    auto* l = local.CreateObject("L")->AddComponent<Listener>();
    l->Attach(s);
    s.InitializeSdk();
    local.AdvanceFrames(2);
    s.Load(FullscreenFormat::Rewarded, "r");
    local.AdvanceSeconds(1);
    l->seen.clear();

    local.set_timeScale(0);  // the ad runs on real time
    s.Show(FullscreenFormat::Rewarded, "r");
    // Showing raises no event inside the call. One frame later the application has lost focus and
    // paused, and only then is the ad reported as displayed.
    EXPECT_TRUE(l->seen.empty());
    local.Step();
    EXPECT_EQ(l->seen, (std::vector<std::string>{"focus lost", "pause", "displayed r"}));
    EXPECT_FALSE(s.IsReady(FullscreenFormat::Rewarded, "r")) << "a shown ad is used up";
    l->seen.clear();
    // Waits 0.1 s longer than the ad stays up, enough for the closing events. When the reward
    // comes first it arrives before focus returns, so game code hears of it while it is still
    // paused.
    local.AdvanceSeconds(c.viewer == UnitConfig::Viewer::ClosesEarly ? 1.1 : 5.1);
    EXPECT_EQ(l->seen, c.close);
    EXPECT_FALSE(s.fullscreenShowing());
  }
}

TEST_F(SimulatedSdkTest, DisplayFailures) {
  SimulatedSdkConfig cfg;
  cfg.units["bad"].displayFails = true;
  Install(cfg);
  Initialize();
  // This request fails with FullscreenAdNotReady, and its line comes first in the list because the
  // loads below take 0.25 s.
  sdk->Show(FullscreenFormat::Interstitial, "i");  // nothing loaded
  sdk->Load(FullscreenFormat::Interstitial, "i");
  sdk->Load(FullscreenFormat::Interstitial, "bad");
  rt.AdvanceSeconds(0.3);
  sdk->Show(FullscreenFormat::Interstitial, "bad");  // fails, the ad stays ready
  rt.Step();
  // A display failure does not use the ad up. Code that waits for a new load after such a failure
  // must allow for a unit that is still ready.
  EXPECT_TRUE(sdk->IsReady(FullscreenFormat::Interstitial, "bad"));
  sdk->Show(FullscreenFormat::Interstitial, "i");
  // The second show does not disturb the first: the ad is displayed as usual, and the extra call
  // gets a failure of its own after that.
  sdk->Show(FullscreenFormat::Interstitial, "i");  // the first is on screen
  rt.Step();
  EXPECT_EQ(listener->seen, (std::vector<std::string>{"display failed i FullscreenAdNotReady", "loaded i", "loaded bad",
                                                      "display failed bad AdDisplayFailed", "focus lost", "pause",
                                                      "displayed i", "display failed i FullscreenAdAlreadyShowing"}));
  // Ends the ad well before its 2 s are over. The hidden event still waits for the next frame, as
  // it does when an ad ends by itself.
  sdk->CloseAd();
  rt.Step();
  EXPECT_FALSE(sdk->fullscreenShowing());
  EXPECT_EQ(listener->seen.back(), "hidden i");
}

TEST_F(SimulatedSdkTest, BannersAreObservableAndLoadOnceTheSdkIsUp) {
  Install();
  // Width is set before the banner exists and must still apply to it, as the check for 320 further
  // down shows.
  sdk->SetBannerWidth("b", 320);
  sdk->CreateBanner("b", BannerPosition::BottomCenter);
  sdk->SetBannerBackgroundColor("b", {1, 1, 1, 0});
  rt.AdvanceSeconds(1);
  EXPECT_FALSE(sdk->banner("b")->loaded) << "no fill before the SDK is up";
  // The SDK is up after about 0.5 s and starts the waiting banner's load then. That load ends near
  // 0.75 s, inside the 0.9 s that this call and the next one cover.
  Initialize();
  rt.AdvanceSeconds(0.3);
  // The pointer is taken once and read again after later calls, so it must go on showing the live
  // state of the view and not a snapshot.
  const maxsdk::BannerView* b = sdk->banner("b");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->created);
  EXPECT_TRUE(b->loaded);
  EXPECT_FALSE(b->visible) << "created hidden";
  EXPECT_EQ(b->width, 320);
  EXPECT_EQ(b->background, (engine::Color{1, 1, 1, 0}));
  sdk->UpdateBannerPosition("b", BannerPosition::TopRight);
  sdk->ShowBanner("b");
  EXPECT_TRUE(b->visible);
  EXPECT_EQ(b->position, BannerPosition::TopRight);
  sdk->HideBanner("b");
  EXPECT_FALSE(b->visible);
  // Banners and MRecs are kept apart, so an id used for one format is unknown to the other.
  EXPECT_EQ(sdk->mrec("b"), nullptr);

  sdk->ShowMediationDebugger();
  // The report gives the state at this moment: hidden again, at the position set by the update. No
  // key was given in this test, hence the text about it in the next check.
  EXPECT_TRUE(rt.log().Contains("  Banner b: created, loaded, hidden at TopRight"));
  EXPECT_TRUE(rt.log().Contains("Mediation debugger: SDK initialised, key not set"));
}

TEST_F(SimulatedSdkTest, TraceSeesCallsEventsAndInjectedFaults) {
  Install();
  std::vector<std::string> printed;
  // Listening begins before the first call, so that SetSdkKey is printed too, and the subscription
  // is held in a variable until the test ends.
  const engine::Subscription watch =
      sdk->traces().Listen([&](const maxsdk::SdkTrace& t) { printed.push_back(t.Describe()); });
  sdk->SetSdkKey("secret-key");
  sdk->InitializeSdk();
  rt.AdvanceSeconds(0.6);
  // Makes the named call throw until it is switched off again. The failed call is still traced,
  // marked as threw, and starts no load, so just one loaded event follows from the two calls.
  sdk->FailCalls("CreateMRec");
  EXPECT_THROW(sdk->CreateMRec("m", BannerPosition::TopLeft), std::runtime_error);
  sdk->FailCalls("CreateMRec", false);
  sdk->CreateMRec("m", BannerPosition::TopLeft);
  rt.AdvanceSeconds(0.3);
  EXPECT_EQ(printed, (std::vector<std::string>{"SetSdkKey", "InitializeSdk", "OnSdkInitializedEvent",
                                               "MRec.CreateMRec m TopLeft threw", "MRec.CreateMRec m TopLeft",
                                               "MRec.OnAdLoadedEvent m"}));
  // Counts calls made, not calls that worked: the one that threw and the one that succeeded.
  EXPECT_EQ(sdk->Count("CreateMRec", "m"), 2);
  // The key itself must not reach the trace, whose lines get printed; the SetSdkKey entry stands
  // there without its value.
  for (const auto& t : sdk->trace()) EXPECT_EQ(t.detail.find("secret"), std::string::npos);
}

// A network that is up at once with one banner unit "b", loading in 0.25 s and refreshing so.
SimulatedSdkConfig RefreshingBanner(double refreshSeconds, bool whileHidden) {
  SimulatedSdkConfig cfg;
  cfg.initDelaySeconds = 0;
  cfg.units["b"].loadLatencySeconds = 0.25;
  // Counted in seconds from the outcome of the previous load, with 0 for no refresh.
  cfg.units["b"].refreshSeconds = refreshSeconds;
  cfg.units["b"].refreshWhileHidden = whileHidden;
  return cfg;
}

// A banner with refresh: the events of successive loads over 35 s of real time, while the
// view is shown throughout, hidden throughout, or hidden and shown again.
TEST(SimulatedSdkRefresh, LoadsOnItsIntervalAsTheUnitSays) {
  struct Case {
    const char* name;
    double refreshSeconds;
    bool whileHidden;
    bool shown;            // shown at once and left so
    double showAgainAt;    // hidden: shown at this time (0: never)
    // Times include the 0.25 s load and the rounding up to whole frames, so a 10 s refresh repeats
    // about every 10.25 s: 0.3, 10.6, 20.8, 31.1. The following one would fall after the 35 s the
    // test runs.
    std::vector<double> loadsAt;  // real time of each loaded event, rounded to 0.1 s
  };
  const Case cases[] = {
      {"no refresh", 0, false, true, 0, {0.3}},
      {"shown: every 10 s after the last outcome", 10, false, true, 0, {0.3, 10.6, 20.8, 31.1}},
      {"hidden: waits", 10, false, false, 0, {0.3}},
      {"hidden: refreshes on time when the unit says so", 10, true, false, 0, {0.3, 10.6, 20.8, 31.1}},
      {"hidden: the due refresh loads at the next show", 10, false, false, 25, {0.3, 25.3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime rt;
    auto& s = SimulatedSdk::Install(rt, RefreshingBanner(c.refreshSeconds, c.whileHidden));
    std::vector<double> loads;
    // Reads the times from the trace, with no listener component. The unit is not checked, since
    // only one exists in this runtime.
    const engine::Subscription watch = s.traces().Listen([&](const maxsdk::SdkTrace& t) {
      if (t.name == "OnAdLoadedEvent") loads.push_back(std::round(t.realTime * 10) / 10);
    });
    s.InitializeSdk();
    rt.Step();
    s.CreateBanner("b", BannerPosition::TopCenter);
    if (c.shown) s.ShowBanner("b");
    if (c.showAgainAt > 0) {
      // AdvanceSeconds takes a length and not a moment, so the time already passed is taken off.
      // In the last case a refresh falls due soon after 10 s, waits while the view is hidden, and
      // loads just after the show at 25 s.
      rt.AdvanceSeconds(c.showAgainAt - rt.unscaledTime());
      s.ShowBanner("b");
    }
    rt.AdvanceSeconds(35 - rt.unscaledTime());
    EXPECT_EQ(loads, c.loadsAt);
  }
}

// A refresh that fails is a load-failed event like a first load's; the view has no ad until
// the next refresh fills, and the one after goes on on time.
TEST(SimulatedSdkRefresh, AFailedRefreshLeavesTheViewWithoutAnAd) {
  Runtime rt;
  SimulatedSdkConfig cfg;
  cfg.initDelaySeconds = 0;
  UnitConfig& m = cfg.units["m"];
  m.loadLatencySeconds = 0.25;
  m.refreshSeconds = 5;
  m.fill = UnitConfig::Fill::Scripted;
  // Fills, misses, fills. With a 5 s refresh and a 0.25 s load, these outcomes fall at roughly
  // 0.3, 5.5 and 10.8 s.
  m.script = {0, 204, 0};
  auto& s = SimulatedSdk::Install(rt, cfg);
  auto* l = rt.CreateObject("L")->AddComponent<Listener>();
  s.OnMRecAdLoadedEvent.Subscribe(l, &Listener::Loaded);
  s.OnMRecAdLoadFailedEvent.Subscribe(l, &Listener::LoadFailed);
  s.InitializeSdk();
  rt.Step();
  s.CreateMRec("m", BannerPosition::BottomCenter);
  s.ShowMRec("m");
  // At 6 s the failed refresh is in and the next has not started, so the view is empty. The
  // further 6.5 s cover the third load and the full second on screen that its impression needs.
  rt.AdvanceSeconds(6);
  EXPECT_FALSE(s.mrec("m")->loaded);
  rt.AdvanceSeconds(6.5);
  EXPECT_TRUE(s.mrec("m")->loaded);
  EXPECT_EQ(l->seen, (std::vector<std::string>{"loaded m", "load failed m NoFill", "loaded m"}));
  EXPECT_EQ(s.impressions("MRec", "m"), 2) << "the first ad and the refreshed one";
}

// The banner impression rule: a show of a loaded view on screen for 1 s of real time in a row,
// once per show, and once more per refresh that loads while it is on screen and stays 1 s.
TEST(SimulatedSdkImpressions, BannerImpressionsFollowShowsAndRefreshes) {
  struct Step {
    // Measured from the start of the runtime. Steps must be listed in rising order, because each
    // one advances only by what is left until its time.
    double at;  // real time
    enum { Show, Hide } what;
  };
  struct Case {
    const char* name;
    double refreshSeconds;
    std::vector<Step> steps;
    std::vector<double> impressionsAt;  // rounded to 0.1 s
  };
  // With a 4 s refresh and a show at 2 s, the first impression comes at 3.0. The refresh loads
  // near 4.6 and counts at 5.6, the next loads near 8.8 and counts at 9.8, and a third would come
  // after the test ends at 11 s. In the third case the repeated show at 5.5 s does not restart the
  // second begun at 5 s, so the impression stays at 6.0.
  const Case cases[] = {
      {"one show, left up", 0, {{2, Step::Show}}, {3.0}},
      {"hidden within the second", 0, {{2, Step::Show}, {2.9, Step::Hide}}, {}},
      {"hidden and shown again: a second show",
       0,
       {{2, Step::Show}, {4, Step::Hide}, {5, Step::Show}, {5.5, Step::Show}},
       {3.0, 6.0}},
      {"shown before its ad loads: the second starts at the load", 0, {{0.1, Step::Show}}, {1.3}},
      {"each refresh on screen is one more", 4, {{2, Step::Show}}, {3.0, 5.6, 9.8}},
      {"a refresh while hidden makes none", 4, {{2, Step::Show}, {3.5, Step::Hide}}, {3.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime rt;
    // Refreshing while hidden is on in all cases, so the last one really loads an ad behind a
    // hidden view and shows that it earns no impression.
    auto& s = SimulatedSdk::Install(rt, RefreshingBanner(c.refreshSeconds, true));
    auto* l = rt.CreateObject("L")->AddComponent<RevenueListener>();
    s.OnAdRevenuePaidEvent.Subscribe(l, &RevenueListener::OnPaid);
    s.InitializeSdk();
    s.CreateBanner("b", BannerPosition::TopCenter);  // the SDK's start loads it
    for (const Step& step : c.steps) {
      rt.AdvanceSeconds(step.at - rt.unscaledTime());
      if (step.what == Step::Show) s.ShowBanner("b");
      else s.HideBanner("b");
    }
    rt.AdvanceSeconds(11 - rt.unscaledTime());
    std::vector<double> at;
    for (const auto& p : l->paid) at.push_back(std::round(p.realTime * 10) / 10);
    EXPECT_EQ(at, c.impressionsAt);
    // The SDK's own counter has to agree with the number of revenue events.
    EXPECT_EQ(s.impressions("Banner", "b"), static_cast<int>(c.impressionsAt.size()));
  }
}

// Revenue: drawn per filled ad from the unit's eCPM with its spread, carried by the ad's AdInfo
// and paid at each impression; without an eCPM the figure is -1 and the trace shows nothing.
TEST(SimulatedSdkImpressions, FullscreenImpressionsPayTheUnitsEcpm) {
  struct Case {
    const char* name;
    std::optional<double> ecpm;
    double spread;
  };
  const Case cases[] = {{"no eCPM", std::nullopt, 0}, {"exact", 2.0, 0}, {"spread", 2.0, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime rt;
    SimulatedSdkConfig cfg;
    cfg.initDelaySeconds = 0;
    cfg.defaults.loadLatencySeconds = 0.25;
    cfg.defaults.adDurationSeconds = 1;
    cfg.defaults.ecpm = c.ecpm;
    cfg.defaults.ecpmSpread = c.spread;
    auto& s = SimulatedSdk::Install(rt, cfg);
    auto* l = rt.CreateObject("L")->AddComponent<RevenueListener>();
    s.OnAdRevenuePaidEvent.Subscribe(l, &RevenueListener::OnPaid);
    s.InterstitialEvents.OnAdDisplayedEvent.Subscribe(l, &RevenueListener::Displayed);
    s.InitializeSdk();
    rt.AdvanceFrames(2);
    // Each round lasts 2.5 s: half a second for the 0.25 s load, then 2 s for the 1 s ad to run
    // and close before the next load.
    for (int i = 0; i < 30; ++i) {
      s.Load(FullscreenFormat::Interstitial, "i");
      rt.AdvanceSeconds(0.5);
      s.Show(FullscreenFormat::Interstitial, "i");
      rt.AdvanceSeconds(2);
    }
    ASSERT_EQ(l->paid.size(), 30u);
    EXPECT_EQ(s.impressions("Interstitial", "i"), 30);
    EXPECT_EQ(l->displayed, l->paid.size()) << "one impression per displayed event";
    // Both start outside the expected range on the side that the first value corrects. Without an
    // eCPM all values are -1, which pulls low down from 1 and leaves high where it is.
    double low = 1, high = -1;
    for (const auto& p : l->paid) {
      EXPECT_EQ(p.info.adUnitIdentifier, "i");
      EXPECT_EQ(p.info.format, "Interstitial");
      EXPECT_EQ(p.info.networkName, "Simulated");
      EXPECT_EQ(p.info.revenue, p.displayedRevenue) << "the displayed event's AdInfo carries it too";
      low = std::min(low, p.info.revenue);
      high = std::max(high, p.info.revenue);
    }
    const int traced = s.Count("OnAdRevenuePaidEvent");
    // Without an eCPM the 30 events still reach listeners, with -1 and the precision undefined;
    // only the trace leaves them out.
    if (!c.ecpm) {
      EXPECT_EQ(low, -1);
      EXPECT_EQ(high, -1);
      EXPECT_EQ(l->paid.front().info.revenuePrecision, "undefined");
      EXPECT_EQ(traced, 0) << "nothing to print without a figure";
    } else if (c.spread == 0) {
      // An eCPM is the price of a thousand impressions, so 2.0 makes 0.002 for one.
      EXPECT_EQ(low, 0.002);
      EXPECT_EQ(high, 0.002);
      EXPECT_EQ(traced, 30);
      const auto paid = std::find_if(s.trace().begin(), s.trace().end(),
                                     [](const maxsdk::SdkTrace& t) { return t.name == "OnAdRevenuePaidEvent"; });
      EXPECT_EQ(paid->Describe(), "Interstitial.OnAdRevenuePaidEvent i Simulated 0.002");
      EXPECT_EQ(l->paid.front().info.revenuePrecision, "estimated");
    } else {
      // A spread of 0.5 lets the 0.002 vary by half either way, from 0.001 to 0.003. The draws
      // must cover more than 0.001 of that 0.002 range, which a constant figure would fail.
      EXPECT_GE(low, 0.001);
      EXPECT_LE(high, 0.003);
      EXPECT_GT(high - low, 0.001) << "30 draws spread over most of +/- 50%";
    }
  }
}

// Revenue draws come from a generator of their own: a unit's fill draws are the same with an
// eCPM as without, and the same seed gives the same revenues.
TEST(SimulatedSdkImpressions, RevenueMovesNoOtherDraw) {
  auto run = [](std::optional<double> ecpm, std::uint64_t seed) {
    Runtime rt;
    SimulatedSdkConfig cfg;
    cfg.seed = seed;
    cfg.initDelaySeconds = 0;
    cfg.defaults.fill = UnitConfig::Fill::Probability;
    cfg.defaults.fillProbability = 0.5;
    cfg.defaults.ecpm = ecpm;
    cfg.defaults.ecpmSpread = 0.3;
    auto& s = SimulatedSdk::Install(rt, cfg);
    s.InitializeSdk();
    rt.Step();
    for (int i = 0; i < 30; ++i) {
      s.Load(FullscreenFormat::Interstitial, "u");
      rt.AdvanceSeconds(1);
      // Shows without asking whether the load filled. A missed fill leaves its failures in the
      // trace, so comparing traces also compares the fill draws round by round.
      s.Show(FullscreenFormat::Interstitial, "u");
      rt.AdvanceSeconds(7);
    }
    std::vector<std::string> lines;
    // Revenue lines appear only in the run with an eCPM, so they are left out before the two
    // traces are compared.
    for (const auto& t : s.trace())
      if (t.name != "OnAdRevenuePaidEvent") lines.push_back(t.Describe());
    return std::pair{lines, s.Count("OnAdRevenuePaidEvent") ? s.trace().back().detail : std::string()};
  };
  const auto plain = run(std::nullopt, 7);
  const auto paid = run(3.0, 7);
  // Same seed with and without an eCPM: if revenue took its numbers from the generator used for
  // fills, the patterns would drift apart after the first draw.
  EXPECT_EQ(plain.first, paid.first);
  EXPECT_EQ(paid.second, run(3.0, 7).second);
  EXPECT_NE(paid.second, run(3.0, 8).second);
}

TEST_F(SimulatedSdkTest, PendingWorkDiesWithTheSdk) {
  Install();
  sdk->InitializeSdk();
  sdk->Load(FullscreenFormat::Interstitial, "i");
  // The start and the load of the first SDK are both still pending here. From this line on the
  // fixture's sdk pointer refers to a destroyed object, so only the runtime and the listener may
  // be used.
  SimulatedSdk::Install(rt);  // replaces (and destroys) the first SDK
  rt.AdvanceSeconds(2);       // its timers fire into nothing
  EXPECT_TRUE(listener->seen.empty());
}

}  // namespace

namespace chaos {

// One rewarded video loaded, shown and watched to the end on a runtime of its own; returns what
// the game would have seen, and the SDK's trace lines.
struct Played {
  std::vector<std::string> seen;
  std::vector<std::string> trace;
};
// The runtime is local, so the result depends only on the arguments, and equal arguments must give
// equal traces. A longer latency leaves more room for a fault to strike while the load is under
// way.
Played PlayRewarded(const maxsdk::ChaosConfig& chaos, std::uint64_t seed = 1, double latency = 0.25) {
  Runtime local;
  SimulatedSdkConfig cfg;
  cfg.initDelaySeconds = 0;
  cfg.seed = seed;
  cfg.defaults.loadLatencySeconds = latency;
  cfg.defaults.adDurationSeconds = 2;
  cfg.chaos = chaos;
  auto& s = SimulatedSdk::Install(local, cfg);
  auto* l = local.CreateObject("L")->AddComponent<Listener>();
  l->Attach(s);
  s.InitializeSdk();
  local.AdvanceSeconds(0.1);
  // Tries up to eight times, 10 s apart, so that a failed load does not end the scenario. If
  // nothing fills, the show below still runs and is reported as a display failure. The ready check
  // is itself traced, and one case below looks for it.
  for (int attempt = 0; attempt < 8 && !s.IsReady(FullscreenFormat::Rewarded, "r"); ++attempt) {
    s.Load(FullscreenFormat::Rewarded, "r");
    local.AdvanceSeconds(10);
  }
  s.Show(FullscreenFormat::Rewarded, "r");
  // Covers the 2 s ad and events held back by a few seconds, so late ones are in the list before
  // it is copied.
  local.AdvanceSeconds(20);
  Played p;
  for (const std::string& line : l->seen)
    if (line != "initialized") p.seen.push_back(line);
  for (const auto& t : s.trace()) p.trace.push_back(t.Describe());
  return p;
}

// Chaos is switched on with the listed faults at zero. A case can then raise one of them to 1 and
// see its effect alone.
maxsdk::ChaosConfig Quiet() {
  maxsdk::ChaosConfig c;
  c.enabled = true;
  c.lagProbability = c.swapRewardOrder = c.dropReward = c.displayFails = c.noFillStreak = c.networkDrop =
      c.backgroundInShowDelay = 0;
  return c;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}
// A line that is absent gives the size of the vector, which counts as later than all lines
// present. Comparing with less-than therefore also fails when the line expected first is missing.
std::ptrdiff_t IndexOf(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) - v.begin();
}

}  // namespace chaos

// Each fault of the chaos profile made certain, one at a time, against the normal rewarded flow.
TEST(SimulatedSdkChaos, EachFaultShowsInTheFlow) {
  using chaos::Contains;
  using chaos::IndexOf;
  // The baseline: without this order in the calm run, the swapped case below would prove nothing.
  const chaos::Played calm = chaos::PlayRewarded(chaos::Quiet());
  ASSERT_LT(IndexOf(calm.seen, "reward r coins 1"), IndexOf(calm.seen, "hidden r")) << "reward first by default";

  struct Case {
    const char* name;
    // Plain function pointers, so the lambdas in the table must not capture anything.
    void (*set)(maxsdk::ChaosConfig&);
    void (*check)(const chaos::Played&);
    double latency = 0.25;
  };
  const Case cases[] = {
      {"swapped reward order", [](maxsdk::ChaosConfig& c) { c.swapRewardOrder = 1; },
       [](const chaos::Played& p) { EXPECT_GT(IndexOf(p.seen, "reward r coins 1"), IndexOf(p.seen, "hidden r")); }},
      {"missing reward", [](maxsdk::ChaosConfig& c) { c.dropReward = 1; },
       [](const chaos::Played& p) {
         EXPECT_TRUE(Contains(p.seen, "hidden r"));
         EXPECT_FALSE(Contains(p.seen, "reward r coins 1"));
       }},
      {"display failure", [](maxsdk::ChaosConfig& c) { c.displayFails = 1; },
       [](const chaos::Played& p) {
         EXPECT_TRUE(Contains(p.seen, "display failed r AdDisplayFailed"));
         EXPECT_FALSE(Contains(p.seen, "displayed r"));
       }},
      {"no-fill streak", [](maxsdk::ChaosConfig& c) { c.noFillStreak = 1, c.maxNoFillStreak = 3; },
       [](const chaos::Played& p) {
         // With a streak certain to begin, all eight attempts come back empty, although a single
         // streak is limited to three.
         EXPECT_EQ(p.seen.front(), "load failed r NoFill");
         EXPECT_FALSE(Contains(p.seen, "loaded r")) << "a new streak starts as soon as one ends";
       }},
      {"network drop", [](maxsdk::ChaosConfig& c) { c.networkDrop = 1, c.maxNetworkDropSeconds = 20; },
       [](const chaos::Played& p) {
         // This case loads in 1.5 s instead of 0.25 s, so that the network goes away before the
         // load is decided, and the load fails with NoNetwork.
         EXPECT_TRUE(Contains(p.trace, "Network(off)"));
         EXPECT_TRUE(Contains(p.trace, "Network(on)"));
         EXPECT_TRUE(Contains(p.seen, "load failed r NoNetwork")) << "the load decided while it was away";
       },
       1.5},
      {"background in the show delay", [](maxsdk::ChaosConfig& c) { c.backgroundInShowDelay = 1; },
       [](const chaos::Played& p) {
         // The ready check that found the ad, then the player leaves (and comes back).
         const auto left = IndexOf(p.trace, "Pause(true)");
         EXPECT_LT(IndexOf(p.trace, "Rewarded.IsReady r"), left);
         // Focus goes directly before the pause, the same order as when an ad covers the
         // application.
         EXPECT_EQ(p.trace[static_cast<std::size_t>(left) - 1], "Focus(false)");
         EXPECT_TRUE(Contains(p.trace, "Pause(false)"));
       }},
      {"lagged events", [](maxsdk::ChaosConfig& c) { c.lagProbability = 1, c.maxLagSeconds = 3; },
       [](const chaos::Played& p) {
         // Lag is limited to 3 s here, so both events arrive within the 20 s that the helper waits
         // after the show.
         EXPECT_TRUE(Contains(p.seen, "hidden r"));
         EXPECT_TRUE(Contains(p.seen, "reward r coins 1")) << "late, not lost";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a fresh quiet profile each time, so faults do not add up from case to case.
    maxsdk::ChaosConfig cfg = chaos::Quiet();
    c.set(cfg);
    c.check(chaos::PlayRewarded(cfg, 1, c.latency));
  }
}

TEST(SimulatedSdkChaos, IsSeededAndDrawsNothingWhenOff) {
  maxsdk::ChaosConfig wild;
  wild.enabled = true;
  // Chances of one half make the draws matter: at 0 or 1 two runs would agree whatever the seed
  // did.
  wild.lagProbability = wild.swapRewardOrder = wild.dropReward = 0.5;
  EXPECT_EQ(chaos::PlayRewarded(wild, 7).trace, chaos::PlayRewarded(wild, 7).trace);

  maxsdk::ChaosConfig off;
  off.enabled = false;
  // Faults that would be certain if enabled. The trace must still equal that of a default profile,
  // so the enabled flag has to be checked before any of these values takes effect.
  off.displayFails = off.dropReward = off.networkDrop = 1;
  const chaos::Played plain = chaos::PlayRewarded(maxsdk::ChaosConfig{});
  EXPECT_EQ(chaos::PlayRewarded(off).trace, plain.trace);
  EXPECT_TRUE(chaos::Contains(plain.seen, "reward r coins 1"));
}
