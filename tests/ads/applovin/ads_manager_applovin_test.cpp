/*
 * Drives the ad adapter from start-up to the closing of each ad format, using a simulated SDK and
 * a runtime whose time moves only when a test advances it. Each test sets the adapter's public
 * switches, lets time pass, then compares the SDK's recorded calls, the log, the adapter's status
 * fields and the callbacks heard by a listener. Switches must be set before the advance that
 * should see them, because start-up reads them as time first runs. Stored preferences outlive a
 * runtime when the next one opens the same data folder, and the once-per-installation tests rely
 * on that.
 */
#include "ads/applovin/ads_manager_applovin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/applovin/testing_applovin.h"
#include "ads/mediation/ads_manager.h"
#include "platform/engine/preference_store.h"
#include "platform/engine/runtime.h"
#include "platform/maxsdk/simulated_sdk.h"
#include "support/test_runtime.h"

namespace {

using namespace ringside;
using engine::NetworkReachability;
using engine::Runtime;
using engine::Vector2;
using maxsdk::SimulatedSdk;
using maxsdk::UnitConfig;
using mediation::_ads_manager;
using Ads = applovin::AdsManager_Applovin;
using Type = Ads::BannerType;
using Pos = Ads::BannerPosition;
using Req = Ads::RequestStatus;
using Init = Ads::InitilizeStatus;
using SdkPos = maxsdk::BannerPosition;

// Builds the full text of an adapter log line, so tests can name only the message. The debug-log
// test spells the prefix out in full instead, so a change of prefix fails there even if this
// helper is changed with it.
std::string L(const std::string& msg) { return "<color=green>Applovin Log :</color> " + msg; }

// Subscribes to `_ads_manager`'s callbacks and writes what it hears.
class Outcomes : public engine::Component {
 public:
  // Lines in the order the callbacks arrived; tests compare the whole vector, so an extra or
  // repeated callback fails them as much as a missing one.
  std::vector<std::string> seen;
  std::function<std::string()> note;  // appended to each line, to see the state at that moment
  void Closed() { Add("ClosedInterstitial"); }
  void Reward(bool earned) { Add(earned ? "UserEarnedReward(true)" : "UserEarnedReward(false)"); }

 private:
  // The note is evaluated while the callback is still running, so it captures the SDK's state at
  // that moment, not the state when the test later reads the list.
  void Add(std::string s) { seen.push_back(note ? s + note() : s); }
};

// Shared fixture. The runtime owns the objects behind the raw pointers, so every Boot replaces
// them and a pointer saved before a Boot must not be used after it.
struct AdapterTest : ::testing::Test {
  ringside::testing::TempDir dir;
  std::unique_ptr<Runtime> rt;
  SimulatedSdk* sdk = nullptr;
  Ads* ads = nullptr;
  Outcomes* outcomes = nullptr;

  // The default boot keeps its data on disk. Tests that need a clean installation call Boot again
  // with an empty path, and those that need a second run pass this same folder.
  void SetUp() override { Boot(dir.path() / "data"); }

  // One run of the game: a runtime on `data` (empty: nothing on disk), the SDK, `_ads_manager`
  // with a listener, and an adapter with every format switched on.
  void Boot(const std::filesystem::path& data, maxsdk::SimulatedSdkConfig cfg = {}) {
    ads = nullptr;
    // The old runtime is destroyed before the next is built, so two of them never have the same
    // data folder open at once. The adapter pointer is cleared first because its object goes with
    // the runtime.
    rt.reset();
    rt = std::make_unique<Runtime>(engine::RuntimeOptions{.data_dir = data});
    rt->app().set_system_memory_mb(4096);
    rt->app().set_meminfo_path(dir.path() / "meminfo");
    // Well above the limits the tests use, which lie between 250 and 400 MB, so the
    // available-memory check refuses nothing until a test lowers the figure.
    WriteMeminfo(2000);
    // These timings set the waits used throughout: 1 s covers start-up, 0.5 s covers one load, and
    // 3.5 s covers a whole ad and its closing events. Raising one means revisiting those waits.
    cfg.initDelaySeconds = 0.5;
    cfg.defaults.loadLatencySeconds = 0.25;
    cfg.defaults.adDurationSeconds = 3;
    // A unit listed in the configuration carries its own timings and does not take the defaults
    // set above, hence the second pass.
    for (auto& [id, unit] : cfg.units) {  // listed units keep the quick timings too
      unit.loadLatencySeconds = 0.25;
      unit.adDurationSeconds = 3;
    }
    sdk = &SimulatedSdk::Install(*rt, std::move(cfg));
    auto* manager = rt->CreateObject("_ads_manager")->AddComponent<_ads_manager>();
    outcomes = rt->CreateObject("Outcomes")->AddComponent<Outcomes>();
    // Both subscriptions are in place before the adapter exists, so the listener misses no
    // callback the adapter causes.
    manager->ClosedInterstitial.Subscribe(outcomes, &Outcomes::Closed);
    manager->UserEarnedReward.Subscribe(outcomes, &Outcomes::Reward);
    ads = AddAdapter();
  }
  // Only creates and returns an adapter; it does not touch the fixture's pointer, which lets a
  // test add duplicates beside the first one. The fields are filled before time advances, so
  // start-up already finds them set.
  Ads* AddAdapter() {
    auto* a = rt->CreateObject("AdsManager_Applovin")->AddComponent<Ads>();
    a->MaxSdkKey = "key-1";
    a->BannerID = "banner-1";
    a->MRecID = "mrec-1";
    a->InterstitialID = "inter-1";
    a->RewardedID = "reward-1";
    a->RewardedInterstitialID = "ri-1";
    a->AppOpenID = "open-1";
    a->isBanner = a->isMRec = a->isInterstitial = a->isRewarded = a->isRewardedInterstitial = a->isAppOpen = true;
    a->isDebugLog = true;
    return a;
  }
  void WriteMeminfo(int availableMb) {
    // The file counts in kB, so the MB figure is multiplied by 1024: 300 becomes 307200 kB. The
    // file is truncated on each write, so only the latest figure can be read.
    std::ofstream(dir.path() / "meminfo") << "MemTotal:        8000000 kB\nMemFree:          100000 kB\n"
                                          << "MemAvailable:    " << availableMb * 1024 << " kB\n";
  }
  // Starts the SDK the way a scene does, and waits until it is up.
  void Ready() {
    // Start-up takes 0.5 s of the 1 s advanced. An ASSERT inside a helper leaves only the helper,
    // so a test goes on after a failed start-up and reports further failures of its own.
    ads->isAutoInitilize = true;
    rt->AdvanceSeconds(1);
    ASSERT_EQ(ads->initilizeSDKStatus, Init::Initilized);
  }
  bool Logged(const std::string& msg) const { return rt->log().Contains(L(msg)); }
  // Index of the first log line equal to the adapter's `msg`, or -1.
  int LogIndex(const std::string& msg) const {
    // Returns the first match, so for a message logged several times it gives the earliest. A
    // missing line yields -1, which sorts before every real index; where presence matters as well
    // as order, check it separately, as the rewarded-video test does.
    const auto& e = rt->log().Entries();
    for (std::size_t i = 0; i < e.size(); ++i)
      if (e[i].text == L(msg)) return static_cast<int>(i);
    return -1;
  }
  // Plates as the scene's author builds them under the adapter.
  void BuildPlates() {
    // The adapter finds the plates by these object names, so they must match exactly. They start
    // inactive, which means a plate found active later was switched on by the adapter.
    auto* parent = rt->CreateObject("BannerBGParent", ads->gameObject());
    parent->AddComponent<engine::RectTransform>();
    for (const char* name : {"BannerBG", "MRecBG"}) {
      auto* plate = rt->CreateObject(name, parent);
      plate->AddComponent<engine::RectTransform>();
      rt->CreateObject("AdTxt", plate)->AddComponent<engine::RectTransform>();
      plate->SetActive(false);
    }
    ads->isBannerBG = true;
  }
  engine::GameObject* Plate(const char* name) const {
    // Needs BuildPlates first: each lookup result is dereferenced straight away, with no check for
    // a missing child.
    return ads->gameObject()->FindChild("BannerBGParent")->FindChild(name);
  }
  engine::RectTransform* PlateRect(const char* name) const {
    return Plate(name)->GetComponent<engine::RectTransform>();
  }
  engine::RectTransform* LabelRect(const char* name) const {
    return Plate(name)->FindChild("AdTxt")->GetComponent<engine::RectTransform>();
  }
  // Shows a banner the way the facade does: ask (which creates it), wait for the fill, show.
  void ShowShown(Type type, Pos pos) {
    // Needs a running SDK. The loaded query creates the hidden ad, the wait outlasts the 0.25 s
    // load, and the show then finds an existing ad to display. Without the query, the show would
    // only create it.
    ads->IsBannerLoaded(type);
    rt->AdvanceSeconds(0.5);
    ads->ShowBanner(type, pos);
  }
};

// ---------------------------------------------------------------- start-up and the request gate

TEST_F(AdapterTest, OfflineAtStartThenOnlineStartsTheSdkWithThatRequest) {
  // Covers both kinds of offline, a query that fails and one that answers NotReachable. Neither
  // the start-up nor a request may start the SDK in these states, and the status stays None so a
  // later request can try again.
  ads->isAutoInitilize = true;
  rt->app().set_reachability_fails(true);  // a failing query counts as offline
  rt->AdvanceSeconds(0.5);
  rt->app().set_reachability_fails(false);
  rt->app().set_reachability(NetworkReachability::NotReachable);
  ads->LoadInterstitial();
  rt->AdvanceSeconds(1);
  EXPECT_EQ(sdk->Count("InitializeSdk"), 0);
  EXPECT_EQ(ads->initilizeSDKStatus, Init::None);

  rt->app().set_reachability(NetworkReachability::ViaCarrier);
  // The first request made online does two jobs: it starts the SDK at once and is remembered as
  // the follow-up. No load goes out yet, which the zero count below checks before time moves on.
  ads->LoadInterstitial();
  EXPECT_EQ(ads->initilizeSDKStatus, Init::Initilizing);
  EXPECT_TRUE(Logged("MAX SDK Initializing..."));
  EXPECT_EQ(sdk->Count("Load"), 0);
  rt->AdvanceSeconds(1);
  EXPECT_TRUE(Logged("MAX SDK Initialized"));
  EXPECT_EQ(sdk->sdkKey(), "key-1");
  EXPECT_EQ(sdk->Count("Load", "inter-1"), 1) << "the follow-up repeats the request";
  EXPECT_EQ(ads->interstitialRequestStatus, Req::Loaded);
  EXPECT_TRUE(Logged("Loading Interstitial"));
  EXPECT_TRUE(Logged("Interstitial loaded"));
}

TEST_F(AdapterTest, OnlyTheRequestThatStartedTheSdkIsRepeated) {
  ads->LoadInterstitial();
  ads->LoadRewardedVideo();  // the SDK is starting: dropped with its follow-up
  rt->AdvanceSeconds(1);
  EXPECT_EQ(sdk->Count("InitializeSdk"), 1);
  EXPECT_EQ(sdk->Count("Load", "inter-1"), 1);
  EXPECT_EQ(sdk->Count("Load", "reward-1"), 0);
  EXPECT_EQ(ads->rewardedVideoRequestStatus, Req::None);

  // ... unless the on-initialisation requests make it, after the follow-up.
  Boot({});
  // Here the request is made before any time passes, so it starts the SDK ahead of the adapter's
  // own start-up. That start-up then finds the SDK already starting and must not start it again,
  // but its on-initialisation loads still go out after the follow-up.
  ads->isAutoInitilize = true;
  ads->isRewardedLoadedOnInitilization = true;
  ads->LoadInterstitial();
  rt->AdvanceSeconds(1);
  std::vector<std::string> loads;
  // The trace is kept in call order, so collecting the loads from it checks their sequence as well
  // as their number.
  for (const auto& t : sdk->trace())
    if (t.name == "Load") loads.push_back(t.adUnitId);
  EXPECT_EQ(loads, (std::vector<std::string>{"inter-1", "reward-1"}));
  EXPECT_EQ(sdk->Count("InitializeSdk"), 1) << "the start-up's own request was refused";
}

TEST_F(AdapterTest, OnInitialisationRequestsInTheirOrder) {
  ads->isAutoInitilize = true;
  ads->isAppOpenLoadedOnInitilization = ads->isSmallBannerLoadedOnInitilization = true;
  ads->isLargeBannerLoadedOnInitilization = ads->isInterstitialLoadedOnInitilization = true;
  ads->isRewardedLoadedOnInitilization = true;
  rt->AdvanceSeconds(1);
  std::vector<std::string> made;
  // Only calls into the SDK are kept, not the events it sends back. The rfind with position 0 is a
  // prefix test, matching both CreateBanner and CreateMRec.
  for (const auto& t : sdk->trace())
    if (t.kind == maxsdk::SdkTrace::Kind::Call && (t.name == "Load" || t.name.rfind("Create", 0) == 0))
      made.push_back(t.Describe());
  // The order belongs to the adapter and not to the switches, which are set above in one go. Both
  // banners are created at TopLeft, the last position an adapter holds before its first show.
  EXPECT_EQ(made, (std::vector<std::string>{"AppOpen.Load open-1", "Banner.CreateBanner banner-1 TopLeft",
                                            "MRec.CreateMRec mrec-1 TopLeft", "Interstitial.Load inter-1",
                                            "Rewarded.Load reward-1"}));
  EXPECT_EQ(sdk->Count("Load", "ri-1"), 0) << "the rewarded interstitial has no such request";
}

// The total-RAM floor: asked once per installation, logged whatever isDebugLog says.
TEST_F(AdapterTest, TotalRamFloors) {
  struct Case {
    std::int32_t mb;
    Ads::MemoryThreshold floor;
    bool low;
  };
  // A device exactly at the floor counts as low: 1536 MB is refused by the 1536 floor and 1537 MB
  // passes. Having no floor, or a value outside the enum such as 9, lets even 256 MB through.
  const Case cases[] = {
      {1536, Ads::MemoryThreshold::_1536MB, true},      {1537, Ads::MemoryThreshold::_1536MB, false},
      {512, Ads::MemoryThreshold::_512MB, true},        {513, Ads::MemoryThreshold::_512MB, false},
      {4096, Ads::MemoryThreshold::_4096MB, true},      {3072, Ads::MemoryThreshold::_3072MB, true},
      {256, Ads::MemoryThreshold::_NoThreshold, false}, {256, static_cast<Ads::MemoryThreshold>(9), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mb) + " MB, floor " + std::to_string(static_cast<int>(c.floor)));
    // Each case needs an empty installation, since an answer stored by the previous case would
    // otherwise be reused and the memory never measured.
    Boot({});
    rt->app().set_system_memory_mb(c.mb);
    ads->isDebugLog = false;
    ads->NoApplovinBelowTotalRAM = c.floor;
    ads->LoadInterstitial();
    // A second request of another format, made so that the count of one below shows the stored
    // answer is reused within the run as well.
    ads->ShowBanner(Type::SmallBannerType, Pos::TopLeft);
    EXPECT_EQ(rt->log().Count("Fetch RAM : " + std::to_string(c.mb)), 1);
    EXPECT_EQ(rt->prefs().GetInt("IsLowTotalRAM", -1), c.low ? 1 : 0);
    EXPECT_EQ(sdk->Count("InitializeSdk"), c.low ? 0 : 1);
  }
}

TEST_F(AdapterTest, FirstTotalRamAnswerIsFinalOnTheInstallation) {
  // Low under the floor a new adapter starts with, since the test sets none. The stored 1 is what
  // the second run meets.
  rt->app().set_system_memory_mb(1024);
  ads->LoadInterstitial();
  ASSERT_EQ(rt->prefs().GetInt("IsLowTotalRAM", -1), 1);

  Boot(dir.path() / "data");  // a later run on a bigger device, same data folder
  rt->app().set_system_memory_mb(8192);
  // Even lifting the floor does not help: the stored answer is used without looking at the floor
  // or the memory again.
  ads->NoApplovinBelowTotalRAM = Ads::MemoryThreshold::_NoThreshold;
  ads->isAutoInitilize = true;
  rt->AdvanceSeconds(1);
  ads->LoadInterstitial();
  EXPECT_EQ(sdk->Count("InitializeSdk"), 0) << "the adapter stays idle on this installation";
  EXPECT_EQ(rt->log().Count("Fetch RAM : 8192"), 0) << "no probe once the answer is stored";
}

TEST_F(AdapterTest, AvailableMemoryTest) {
  struct Case {
    const char* name;
    const char* meminfo;  // null: no file
    bool enabled;
    engine::RuntimePlatform platform;
    std::int32_t threshold;
    bool low;
  };
  using RP = engine::RuntimePlatform;
  // The figure is turned into whole MB before comparing, and equal counts as low. So 308223 kB
  // divided by 1024 is 300.99, truncates to 300 and is low at a limit of 300, while 308224 kB is
  // exactly 301 and is not. A file without the line reads as 0 MB, yet a missing file or a line
  // without a number counts as not low, even against a limit of 100000.
  const Case cases[] = {
      {"exactly at the limit", "MemAvailable: 307200 kB\n", true, RP::Android, 300, true},
      {"one MB above", "MemAvailable: 308224 kB\n", true, RP::Android, 300, false},
      {"-1 means 400, at it", "MemAvailable: 409600 kB\n", true, RP::Android, -1, true},
      {"-1 means 400, above", "MemAvailable: 410624 kB\n", true, RP::Android, -1, false},
      {"kB truncate to whole MB", "MemAvailable: 308223 kB\n", true, RP::Android, 300, true},
      {"switched off", "MemAvailable: 1024 kB\n", false, RP::Android, 300, false},
      {"skipped phone OS", "MemAvailable: 1024 kB\n", true, RP::IPhonePlayer, 300, false},
      {"desktop editor", "MemAvailable: 1024 kB\n", true, RP::OSXEditor, 300, false},
      {"no MemAvailable line reads 0 MB", "MemTotal: 8000000 kB\n", true, RP::Android, 0, true},
      {"missing file", nullptr, true, RP::Android, 100000, false},
      {"malformed line", "MemAvailable: kB\n", true, RP::Android, 100000, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime local;
    // A fresh file name for every case, so the case without a file cannot pick up one written by
    // an earlier case.
    const auto path = dir.path() / ("meminfo-" + std::to_string(n++));
    if (c.meminfo) std::ofstream(path) << c.meminfo;
    local.app().set_meminfo_path(path);
    local.app().set_platform(c.platform);
    // The check is called directly on a bare adapter, so neither the SDK nor its start-up takes
    // part in the result.
    auto* a = local.CreateObject("A")->AddComponent<Ads>();
    a->isMemoryThreshold = c.enabled;
    EXPECT_EQ(a->IsLowAvailableMemory(c.threshold), c.low);
  }
}

TEST_F(AdapterTest, GateRereadsAvailableMemoryOnEveryRequest) {
  Ready();
  // Switched on only after start-up, so what follows tests the per-request check alone. The file
  // is rewritten between requests, and each new figure takes effect at once, which rules out a
  // cached reading.
  ads->isMemoryThreshold = true;
  WriteMeminfo(300);  // NoInterstitialBelow is 300: refused
  ads->LoadInterstitial();
  EXPECT_EQ(sdk->Count("Load"), 0);
  EXPECT_EQ(ads->interstitialRequestStatus, Req::None);
  EXPECT_EQ(ads->initilizeInterstitialStatus, Init::None) << "a refused request changes nothing";
  WriteMeminfo(301);
  ads->LoadInterstitial();
  EXPECT_EQ(sdk->Count("Load", "inter-1"), 1);
  // One figure gives two answers because each format has its own limit: 340 is at or below 350, so
  // the rewarded video is refused, but above 250, so the banner is created.
  WriteMeminfo(340);  // enough for a banner (250), not for a rewarded video (350)
  ads->LoadRewardedVideo();
  ads->IsBannerLoaded(Type::SmallBannerType);
  EXPECT_EQ(sdk->Count("Load", "reward-1"), 0);
  EXPECT_EQ(sdk->Count("CreateBanner"), 1);
}

TEST_F(AdapterTest, RemoteIdsReplaceUnitsAndSwitchFormatsOn) {
  struct Case {
    const char* type;
    std::string Ads::*id;
    bool Ads::*enabled;
  };
  // Pointers to members let one loop check, for each type name, that the right id field is written
  // and the right switch is turned on.
  const Case cases[] = {
      {"SmallBanner", &Ads::BannerID, &Ads::isBanner},
      {"LargeBanner", &Ads::MRecID, &Ads::isMRec},
      {"Interstitial", &Ads::InterstitialID, &Ads::isInterstitial},
      {"Rewarded", &Ads::RewardedID, &Ads::isRewarded},
      {"RewardedInterstitial", &Ads::RewardedInterstitialID, &Ads::isRewardedInterstitial},
      {"AppOpen", &Ads::AppOpenID, &Ads::isAppOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // These adapters are duplicates of the fixture's, yet the new id must land on the object the
    // method was called on and not on the registered instance.
    auto* a = rt->CreateObject("Other")->AddComponent<Ads>();
    a->isDebugLog = true;
    a->SetNewAdIDsFromRemoteConfig(c.type, "new-id");
    EXPECT_EQ(a->*c.id, "new-id");
    EXPECT_TRUE(a->*c.enabled);
    EXPECT_TRUE(Logged(std::string("Modified : ") + c.type + " : new-id"));
  }
  auto* plain = rt->CreateObject("Plain")->AddComponent<Ads>();
  plain->isDebugLog = true;
  plain->SetNewAdIDsFromRemoteConfig("Banner", "x-1");  // matches nothing (case-sensitive too)
  plain->SetNewAdIDsFromRemoteConfig("smallbanner", "x-2");
  plain->SetNewAdIDsFromRemoteConfig("", "x-3");
  EXPECT_EQ(plain->BannerID, "ENTER_BANNER_AD_UNIT_ID_HERE");
  EXPECT_FALSE(plain->isBanner);
  // The message is logged before or regardless of any match, so seeing it in the log does not
  // prove that an id was changed.
  EXPECT_TRUE(Logged("Modified : Banner : x-1"));
  EXPECT_TRUE(Logged("Modified :  : x-3"));
}

TEST_F(AdapterTest, RekeyingWhileInitialisingStartsTheSdkAgain) {
  ads->LoadInterstitial();
  ASSERT_EQ(ads->initilizeSDKStatus, Init::Initilizing);
  // This type name replaces the SDK key instead of an ad unit. Resetting the status to None is
  // what lets the next request start the SDK again; while it stayed at Initilizing, a request
  // would only be dropped.
  ads->SetNewAdIDsFromRemoteConfig("Applovin", "key-2");
  EXPECT_EQ(ads->initilizeSDKStatus, Init::None);
  EXPECT_EQ(ads->MaxSdkKey, "key-2");
  EXPECT_TRUE(Logged("Modified : App ID : key-2"));
  ads->LoadRewardedVideo();
  EXPECT_EQ(sdk->Count("InitializeSdk"), 2);
  EXPECT_EQ(sdk->sdkKey(), "key-2");
  rt->AdvanceSeconds(1.5);
  EXPECT_EQ(ads->initilizeSDKStatus, Init::Initilized);
  // Two initialisations were under way, but the rewarded request was made once and must be loaded
  // once.
  EXPECT_EQ(sdk->Count("Load", "reward-1"), 1);
}

TEST_F(AdapterTest, NewBannerIdAfterCreationIsUsedByLaterCalls) {
  Ready();
  ShowShown(Type::SmallBannerType, Pos::BottomCenter);
  ads->SetNewAdIDsFromRemoteConfig("SmallBanner", "banner-2");
  // Show and hide read the id field at the time of the call, so they pass the new id at once,
  // while the creation state belongs to the format and is not reset by a new id.
  ads->ShowBanner(Type::SmallBannerType, Pos::BottomCenter);
  ads->HideBanners();
  EXPECT_EQ(sdk->Count("CreateBanner"), 1) << "not created again";
  EXPECT_EQ(sdk->Count("ShowBanner", "banner-2"), 1);
  EXPECT_EQ(sdk->Count("HideBanner", "banner-2"), 1);
}

TEST_F(AdapterTest, DebugLogHasItsPrefixAndItsSwitch) {
  ads->isDebugLog = false;
  ads->ShowDebugLog("quiet");
  // Relies on Boot writing nothing to the log; no time has passed, so the adapter's start-up has
  // not run either.
  EXPECT_TRUE(rt->log().Entries().empty());
  ads->isDebugLog = true;
  ads->ShowDebugLog("loud");
  ASSERT_EQ(rt->log().Entries().size(), 1u);
  EXPECT_EQ(rt->log().Entries()[0].text, "<color=green>Applovin Log :</color> loud");
}

// A duplicate stays, unregistered; its start-up is the instance's, so the SDK is started once,
// by the instance, and a banner created before the duplicate came keeps its place.
TEST_F(AdapterTest, FirstAdapterIsTheInstanceAndADuplicateStartsNothingOfItsOwn) {
  EXPECT_EQ(Ads::Instance(), ads);
  EXPECT_EQ(ads->gameObject()->scene(), Runtime::kKeptScene);
  // The fixture's pointer still refers to the first adapter, so both can be compared after
  // start-up has run on each.
  Ads* early = AddAdapter();  // starts with the instance, before the SDK is up
  early->isAutoInitilize = ads->isAutoInitilize = true;
  early->isSmallBannerLoadedOnInitilization = ads->isSmallBannerLoadedOnInitilization = true;
  rt->AdvanceSeconds(1);
  EXPECT_EQ(Ads::Instance(), ads);
  EXPECT_FALSE(early->destroy_requested());
  EXPECT_EQ(ads->initilizeSDKStatus, Init::Initilized);
  EXPECT_EQ(early->initilizeSDKStatus, Init::None) << "the duplicate's start-up worked on the instance";
  // Moves the banner away from its creation position, so that a second creation at the default
  // place would be noticeable after the late duplicate arrives.
  ads->ShowBanner(Type::SmallBannerType, Pos::TopCenter);

  Ads* late = AddAdapter();  // a reloaded scene's, once the SDK is up
  late->isAutoInitilize = late->isSmallBannerLoadedOnInitilization = late->isInterstitialLoadedOnInitilization = true;
  rt->AdvanceSeconds(1);
  EXPECT_EQ(sdk->Count("InitializeSdk"), 1);
  EXPECT_EQ(sdk->Count("CreateBanner"), 1);
  EXPECT_EQ(sdk->banner("banner-1")->position, SdkPos::TopCenter);
  EXPECT_EQ(late->initilizeSDKStatus, Init::None);
  ads->LoadInterstitial();
  rt->AdvanceSeconds(1);
  const auto& log = rt->log().Entries();
  // Each handler subscribed to the SDK's load event writes its own line, so a duplicate that
  // subscribed again would make this count 2.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& e) { return e.text == L("Interstitial loaded"); }), 1)
      << "one handler per SDK event";

  Ads::statics().instance.Reset();  // an empty accessor finds an adapter among the objects
  EXPECT_EQ(Ads::Instance(), ads);
  ads->ShowMediationDebugger();
  EXPECT_EQ(sdk->Count("ShowMediationDebugger"), 1);
}

// ---------------------------------------------------------------- banners and MRecs

TEST_F(AdapterTest, ShowBeforeTheSdkIsReadyIsPendingUntilItIs) {
  ads->ShowBanner(Type::SmallBannerType, Pos::BottomCenter);
  // The pending show is remembered in this flag. The hide that follows acts only on a banner that
  // is already showing, so the flag survives it.
  EXPECT_TRUE(ads->smallBannerShowingResultBeforeAction);
  ads->HideBanners();  // nothing shows yet: does not cancel
  EXPECT_TRUE(ads->smallBannerShowingResultBeforeAction);
  rt->AdvanceSeconds(1);
  const maxsdk::BannerView* b = sdk->banner("banner-1");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->visible);
  EXPECT_EQ(b->position, SdkPos::BottomCenter);
  EXPECT_EQ(b->width, 320);
  // White with zero alpha: the banner's own background is fully transparent.
  EXPECT_EQ(b->background, (engine::Color{1, 1, 1, 0}));
  EXPECT_TRUE(ads->isBannerShowing);
  // The pending show must create the banner before displaying it, since a show needs an existing
  // ad. Both happen in one go once the SDK is up.
  EXPECT_LT(LogIndex("Creating Banner :BottomCenter"), LogIndex("Show Banner :BottomCenter"));
  rt->AdvanceSeconds(0.5);
  EXPECT_TRUE(Logged("Banner Loaded."));
  EXPECT_TRUE(ads->IsBannerLoaded(Type::SmallBannerType));
}

TEST_F(AdapterTest, ShowWithTheSdkReadyCreatesHiddenThenTheNextShowDisplays) {
  Ready();
  // Unlike a show made before start-up, nothing is remembered here: the first call only creates
  // the hidden ad and the showing flag stays false. A caller that wants it on screen must ask
  // again.
  ads->ShowBanner(Type::SmallBannerType, Pos::BottomRight);
  ASSERT_NE(sdk->banner("banner-1"), nullptr);
  EXPECT_TRUE(sdk->banner("banner-1")->created);
  EXPECT_FALSE(sdk->banner("banner-1")->visible);
  EXPECT_FALSE(ads->isBannerShowing);
  ads->ShowBanner(Type::SmallBannerType, Pos::BottomRight);
  EXPECT_TRUE(sdk->banner("banner-1")->visible);
  EXPECT_EQ(sdk->banner("banner-1")->position, SdkPos::BottomRight);
  EXPECT_TRUE(Logged("Show Banner :BottomRight"));
}

TEST_F(AdapterTest, PositionsMapPerAdAndFallBackWhenOutOfRange) {
  struct Case {
    Type type;
    std::int32_t pos;
    SdkPos shown;
  };
  // Out-of-range numbers fall back differently per ad: 12 gives TopCenter for the banner but
  // TopLeft for the MRec. Number 3 has no place of its own and takes the last position used, which
  // is TopLeft on a new adapter.
  const Case cases[] = {
      {Type::SmallBannerType, 12, SdkPos::TopCenter}, {Type::SmallBannerType, -1, SdkPos::TopCenter},
      {Type::SmallBannerType, 3, SdkPos::TopLeft},  // Centered before any show: the initial last position
      {Type::SmallBannerType, 1, SdkPos::TopCenter},  {Type::SmallBannerType, 4, SdkPos::CenterLeft},
      {Type::LargeBannerType, 12, SdkPos::TopLeft},   {Type::LargeBannerType, 3, SdkPos::TopLeft},
      {Type::LargeBannerType, 1, SdkPos::TopCenter},  {Type::LargeBannerType, 8, SdkPos::BottomRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.type)) + " at " + std::to_string(c.pos));
    // A new run for each case resets the last position; otherwise the result for number 3 would
    // depend on the case before it.
    Boot({});
    Ready();
    ads->ShowBanner(c.type, static_cast<Pos>(c.pos));
    ads->ShowBanner(c.type, static_cast<Pos>(c.pos));
    const maxsdk::BannerView* v = c.type == Type::SmallBannerType ? sdk->banner("banner-1") : sdk->mrec("mrec-1");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->visible);
    EXPECT_EQ(v->position, c.shown);
  }
  // Comparing the length of the trace shows that no SDK call of any kind was made, not only that
  // no banner appeared.
  const std::size_t calls = sdk->trace().size();
  ads->ShowBanner(static_cast<Type>(5), Pos::TopLeft);  // an unknown type does nothing
  EXPECT_EQ(sdk->trace().size(), calls);
}

TEST_F(AdapterTest, ShowingTheMRecHidesTheBannerAndItsPlateFirst) {
  BuildPlates();
  Ready();
  ShowShown(Type::SmallBannerType, Pos::BottomCenter);
  ASSERT_TRUE(Plate("BannerBG")->activeSelf());
  ShowShown(Type::LargeBannerType, Pos::TopRight);
  EXPECT_FALSE(sdk->banner("banner-1")->visible);
  EXPECT_FALSE(Plate("BannerBG")->activeSelf());
  EXPECT_FALSE(ads->isBannerShowing);
  EXPECT_TRUE(sdk->mrec("mrec-1")->visible);
  EXPECT_EQ(sdk->mrec("mrec-1")->position, SdkPos::TopRight);
  EXPECT_TRUE(Plate("MRecBG")->activeSelf());
  // The order matters as much as the result: the banner is hidden before the MRec is shown, so the
  // two are not on screen together.
  EXPECT_LT(LogIndex("Hide Banner"), LogIndex("Show MRec :TopRight"));
}

TEST_F(AdapterTest, IsBannerLoadedCreatesTheAdAndFollowsItsEvents) {
  maxsdk::SimulatedSdkConfig cfg;
  // Only the MRec is left without a fill, so the banner's success and the MRec's failure can be
  // checked in one run.
  cfg.units["mrec-1"].fill = UnitConfig::Fill::Never;
  Boot({}, cfg);
  Ready();
  EXPECT_FALSE(ads->IsBannerLoaded(Type::SmallBannerType));
  EXPECT_EQ(sdk->banner("banner-1")->position, SdkPos::TopLeft) << "created at the last position";
  EXPECT_FALSE(sdk->banner("banner-1")->visible);
  rt->AdvanceSeconds(0.5);
  EXPECT_TRUE(ads->IsBannerLoaded(Type::SmallBannerType));

  EXPECT_FALSE(ads->IsBannerLoaded(Type::LargeBannerType));
  rt->AdvanceSeconds(0.5);
  EXPECT_TRUE(Logged("MRec Failed to Load, error: NoFill"));
  // Asking again after the failure finds the MRec already created, so it answers false and sends
  // nothing new to the SDK.
  EXPECT_FALSE(ads->IsBannerLoaded(Type::LargeBannerType));
  EXPECT_EQ(sdk->Count("CreateMRec"), 1) << "no retry: the MRec exists already";
  EXPECT_FALSE(ads->IsBannerLoaded(static_cast<Type>(7)));
}

TEST_F(AdapterTest, FocusLossHidesAndFocusGainBringsBackTheBanner) {
  BuildPlates();
  Ready();
  ShowShown(Type::SmallBannerType, Pos::BottomLeft);
  rt->NotifyApplicationFocus(false);
  EXPECT_FALSE(sdk->banner("banner-1")->visible);
  EXPECT_FALSE(Plate("BannerBG")->activeSelf());
  // The showing flag deliberately differs from what is on screen: it stays true through the focus
  // loss, and the gain uses it to decide what to bring back. Clearing it on a loss would leave the
  // banner hidden.
  EXPECT_TRUE(ads->isBannerShowing);
  rt->NotifyApplicationFocus(true);
  EXPECT_TRUE(sdk->banner("banner-1")->visible);
  EXPECT_EQ(sdk->banner("banner-1")->position, SdkPos::BottomLeft);
  EXPECT_TRUE(Plate("BannerBG")->activeSelf());
  EXPECT_TRUE(ads->isBannerShowing);

  // Both up (the MRec test control does not hide the banner): only the banner comes back.
  ads->TestMRecBG(5);
  rt->AdvanceSeconds(0.5);
  ads->TestMRecBG(5);
  ASSERT_TRUE(sdk->mrec("mrec-1")->visible);
  ASSERT_TRUE(sdk->banner("banner-1")->visible);
  rt->NotifyApplicationFocus(false);
  EXPECT_FALSE(sdk->banner("banner-1")->visible);
  EXPECT_FALSE(sdk->mrec("mrec-1")->visible);
  rt->NotifyApplicationFocus(true);
  EXPECT_TRUE(sdk->banner("banner-1")->visible);
  EXPECT_FALSE(sdk->mrec("mrec-1")->visible);
  EXPECT_TRUE(ads->isMRecShowing);
}

TEST_F(AdapterTest, FullscreenAdCoversTheBannerAndGivesItBack) {
  Ready();
  ShowShown(Type::SmallBannerType, Pos::TopRight);
  ads->LoadInterstitial();
  rt->AdvanceSeconds(0.5);
  // The test sends no focus change itself, so the hiding of the banner and its return must both
  // follow from showing the ad.
  ads->ShowInterstitial(1);
  rt->Step();
  EXPECT_TRUE(sdk->fullscreenShowing());
  EXPECT_FALSE(sdk->banner("banner-1")->visible);
  rt->AdvanceSeconds(3.5);
  EXPECT_FALSE(sdk->fullscreenShowing());
  EXPECT_TRUE(sdk->banner("banner-1")->visible);
  EXPECT_EQ(sdk->banner("banner-1")->position, SdkPos::TopRight);
}

TEST_F(AdapterTest, SavedBannerStatusComesBackAtItsPosition) {
  Ready();
  ShowShown(Type::LargeBannerType, Pos::BottomCenter);
  // Saving hides the ad but keeps its showing flag, and loading reads that flag to decide what
  // returns. HideBanners clears the flag, so a later load has nothing to restore.
  ads->SaveLastBannerStatus();
  EXPECT_FALSE(sdk->mrec("mrec-1")->visible);
  EXPECT_TRUE(ads->isMRecShowing);
  ads->LoadLastBannerStatus();
  EXPECT_TRUE(sdk->mrec("mrec-1")->visible);
  EXPECT_EQ(sdk->mrec("mrec-1")->position, SdkPos::BottomCenter);
  ads->HideBanners();
  EXPECT_FALSE(ads->isMRecShowing);
  ads->LoadLastBannerStatus();  // nothing remembered after a real hide
  EXPECT_FALSE(sdk->mrec("mrec-1")->visible);
}

TEST_F(AdapterTest, PlatesFollowTheirAdsAndKeepTheLastLayoutOffTheEdges) {
  BuildPlates();
  Ready();
  // CenterLeft and CenterRight have no plate layout of their own, so the plate keeps the previous
  // one. With no earlier show there is none to keep, which gives the zeros below.
  ShowShown(Type::SmallBannerType, Pos::CenterLeft);  // first use off the edges: all zero
  EXPECT_TRUE(Plate("BannerBG")->activeSelf());
  EXPECT_EQ(PlateRect("BannerBG")->anchoredPosition, (Vector2{0, 0}));
  EXPECT_EQ(PlateRect("BannerBG")->anchorMin, (Vector2{0, 0}));

  ads->ShowBanner(Type::SmallBannerType, Pos::BottomLeft);
  // The offset is measured from the anchored corner: anchors at (0, 0) with (150, 60) place the
  // plate to the right of and above the bottom-left corner.
  EXPECT_EQ(PlateRect("BannerBG")->anchoredPosition, (Vector2{150, 60}));
  EXPECT_EQ(PlateRect("BannerBG")->anchorMin, (Vector2{0, 0}));
  EXPECT_EQ(PlateRect("BannerBG")->anchorMax, (Vector2{0, 0}));
  EXPECT_EQ(LabelRect("BannerBG")->anchoredPosition, (Vector2{-20, -10}));
  EXPECT_EQ(LabelRect("BannerBG")->anchorMax, (Vector2{1, 1}));
  ads->ShowBanner(Type::SmallBannerType, Pos::CenterRight);  // keeps the bottom-left layout
  EXPECT_EQ(PlateRect("BannerBG")->anchoredPosition, (Vector2{150, 60}));

  ShowShown(Type::LargeBannerType, Pos::BottomRight);
  // At the right edge the anchor's x is 1 and the offset turns negative, so the plate still moves
  // inwards: -150 from the right where the left side had +150.
  EXPECT_EQ(PlateRect("MRecBG")->anchoredPosition, (Vector2{-150, 250}));
  EXPECT_EQ(PlateRect("MRecBG")->anchorMin, (Vector2{1, 0}));
  EXPECT_EQ(LabelRect("MRecBG")->anchoredPosition, (Vector2{-150, -10}));
  EXPECT_EQ(LabelRect("MRecBG")->anchorMin, (Vector2{0.5f, 1}));
  ads->HideBanners();
  EXPECT_FALSE(Plate("MRecBG")->activeSelf());

  ads->isBannerBG = false;  // switched off: plates are left alone
  ads->ShowBanner(Type::LargeBannerType, Pos::TopCenter);
  EXPECT_TRUE(sdk->mrec("mrec-1")->visible);
  EXPECT_FALSE(Plate("MRecBG")->activeSelf());
}

TEST_F(AdapterTest, MissingPlatesDoNotBreakTheShow) {
  // The switch asks for plates that do not exist. The failed lookup must not stop the show from
  // setting its flag and logging, because the hide at the end acts only when that flag is set.
  ads->isBannerBG = true;  // and no "BannerBGParent" under the adapter
  Ready();
  ShowShown(Type::SmallBannerType, Pos::TopLeft);
  EXPECT_TRUE(sdk->banner("banner-1")->visible);
  EXPECT_TRUE(ads->isBannerShowing);
  EXPECT_TRUE(Logged("Show Banner :TopLeft"));
  ads->HideBanners();
  EXPECT_FALSE(sdk->banner("banner-1")->visible) << "a hide still finds it showing";
}

TEST_F(AdapterTest, MRecTestControl) {
  Ready();
  ShowShown(Type::SmallBannerType, Pos::BottomCenter);
  // The control counts one above the position numbers: 2 shows the MRec at TopCenter, which is
  // number 1 in the positions table. Zero hides it, and 7 and -1 are ignored without an SDK call.
  ads->TestMRecBG(2);
  rt->AdvanceSeconds(0.5);
  ads->TestMRecBG(2);
  EXPECT_TRUE(sdk->mrec("mrec-1")->visible);
  EXPECT_EQ(sdk->mrec("mrec-1")->position, SdkPos::TopCenter);
  EXPECT_TRUE(sdk->banner("banner-1")->visible) << "the banner is not hidden first";
  const int calls = static_cast<int>(sdk->trace().size());
  ads->TestMRecBG(7);
  ads->TestMRecBG(-1);
  EXPECT_EQ(static_cast<int>(sdk->trace().size()), calls);
  ads->TestMRecBG(0);
  EXPECT_FALSE(sdk->mrec("mrec-1")->visible);
  EXPECT_FALSE(ads->isMRecShowing);
}

TEST_F(AdapterTest, FailedCreationLeavesTheBannerUncreatableForTheRun) {
  Ready();
  sdk->FailCalls("CreateBanner");
  ads->ShowBanner(Type::SmallBannerType, Pos::TopLeft);
  // The status moves to Initilizing before the SDK call returns, and a failed call leaves it
  // there. Later shows and queries take creation as already begun, so the SDK sees one attempt
  // even after calls work again.
  EXPECT_EQ(ads->initilizeBannerStatus, Init::Initilizing);
  sdk->FailCalls("CreateBanner", false);
  ads->ShowBanner(Type::SmallBannerType, Pos::TopLeft);
  EXPECT_FALSE(ads->IsBannerLoaded(Type::SmallBannerType));
  EXPECT_EQ(sdk->Count("CreateBanner"), 1);
  EXPECT_FALSE(sdk->banner("banner-1")->visible);
}

// ---------------------------------------------------------------- full-screen formats

TEST_F(AdapterTest, InterstitialLoadsOnlyWhenNoneIsPendingOrHeld) {
  Ready();
  // The status gates each load: Sending refuses a second request and Loaded refuses a third, so
  // three calls produce one load.
  ads->LoadInterstitial();  // format set up and load sent in the same call
  EXPECT_EQ(ads->initilizeInterstitialStatus, Init::Initilized);
  EXPECT_EQ(ads->interstitialRequestStatus, Req::Sending);
  ads->LoadInterstitial();
  rt->AdvanceSeconds(0.5);
  EXPECT_EQ(ads->interstitialRequestStatus, Req::Loaded);
  ads->LoadInterstitial();
  EXPECT_EQ(sdk->Count("Load", "inter-1"), 1);
  EXPECT_TRUE(ads->IsInterstitialLoaded(false));

  ads->ShowInterstitial(1);
  // No time has passed since the show, so the callback is raised inside the call itself. Game code
  // listening to it runs before the ad is displayed, not after it is closed.
  EXPECT_EQ(outcomes->seen, (std::vector<std::string>{"ClosedInterstitial"}));
  EXPECT_EQ(sdk->Count("OnAdDisplayedEvent"), 0) << "raised before any SDK event";
  EXPECT_EQ(ads->interstitialRequestStatus, Req::Loaded) << "a show does not change the status";
  rt->AdvanceSeconds(3.5);
  EXPECT_TRUE(Logged("Interstitial Hidden"));
  // Returning to None on the hidden event is what lets the next load through; the show itself
  // leaves the status at Loaded.
  EXPECT_EQ(ads->interstitialRequestStatus, Req::None);
  EXPECT_EQ(outcomes->seen.size(), 1u) << "the hidden event raises nothing";
  ads->LoadInterstitial();
  EXPECT_EQ(sdk->Count("Load", "inter-1"), 2);
}

TEST_F(AdapterTest, ShowInterstitialWithNothingLoadedAppliesTheTimeScale) {
  maxsdk::SimulatedSdkConfig cfg;
  cfg.units["inter-1"].fill = UnitConfig::Fill::Never;
  Boot({}, cfg);
  Ready();
  // Stands for a game paused for the ad. With nothing to show, the adapter applies the scale
  // passed in, so the game does not stay frozen; no callback comes with it.
  rt->set_timeScale(0);
  ads->ShowInterstitial(1.0f);  // status None
  EXPECT_EQ(rt->timeScale(), 1.0f);
  EXPECT_TRUE(outcomes->seen.empty());

  ads->LoadInterstitial();
  rt->AdvanceSeconds(0.5);
  EXPECT_EQ(ads->interstitialRequestStatus, Req::Failed);
  EXPECT_TRUE(Logged("Interstitial Failed to Load, error: NoFill"));
  EXPECT_EQ(outcomes->seen, (std::vector<std::string>{"ClosedInterstitial"})) << "a failed load lets the game go on";
  // Paused again so that the 0.5 below can only have been written by the second show, this time
  // from the Failed status.
  rt->set_timeScale(0);
  ads->ShowInterstitial(0.5f);
  EXPECT_EQ(rt->timeScale(), 0.5f);
  EXPECT_EQ(outcomes->seen.size(), 1u);
  EXPECT_EQ(sdk->Count("Show"), 0);
}

TEST_F(AdapterTest, DisplayFailureMarksTheAdFailedWithoutACallback) {
  maxsdk::SimulatedSdkConfig cfg;
  cfg.units["inter-1"].displayFails = true;
  Boot({}, cfg);
  Ready();
  ads->LoadInterstitial();
  rt->AdvanceSeconds(0.5);
  ads->ShowInterstitial(1);
  rt->Step();
  EXPECT_EQ(ads->interstitialRequestStatus, Req::Failed);
  EXPECT_TRUE(Logged("Interstitial Failed to Display, error: AdDisplayFailed"));
  EXPECT_EQ(outcomes->seen, (std::vector<std::string>{"ClosedInterstitial"})) << "only the show's own";
  // The query and the show rely on different things: the query asks the SDK, which still has the
  // ad, while the show goes by the Failed status. So this show sends nothing and only applies the
  // time scale.
  EXPECT_TRUE(ads->IsInterstitialLoaded(false)) << "the SDK still holds the ad";
  rt->set_timeScale(0);
  ads->ShowInterstitial(1);
  EXPECT_EQ(rt->timeScale(), 1.0f);
  EXPECT_EQ(sdk->Count("Show"), 1);
}

// The reward callback: once per reward event, once more when a rewarded video closes, in the
// order the SDK delivers them; the reload of the hidden event goes out before its callback.
TEST_F(AdapterTest, RewardedVideoEventOrders) {
  struct Case {
    const char* name;
    UnitConfig::Viewer viewer;
    UnitConfig::RewardOrder order;
    int rewards;
    bool rewardLogFirst;
  };
  // A full view gives two callbacks, one for the reward event and one for the close, in whichever
  // order the SDK sends them. Without a reward event, or when closed early, only the close raises
  // one, and it also reports true.
  const Case cases[] = {
      {"reward then hidden", UnitConfig::Viewer::WatchesToEnd, UnitConfig::RewardOrder::RewardThenHidden, 2, true},
      {"hidden then reward", UnitConfig::Viewer::WatchesToEnd, UnitConfig::RewardOrder::HiddenThenReward, 2, false},
      {"no reward event", UnitConfig::Viewer::WatchesToEnd, UnitConfig::RewardOrder::NoReward, 1, false},
      {"closed early", UnitConfig::Viewer::ClosesEarly, UnitConfig::RewardOrder::RewardThenHidden, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    maxsdk::SimulatedSdkConfig cfg;
    cfg.units["reward-1"].viewer = c.viewer;
    cfg.units["reward-1"].rewardOrder = c.order;
    Boot({}, cfg);
    ads->isAutoReload = ads->isRewardedReloadAfterShow = true;
    Ready();
    ads->LoadRewardedVideo();
    rt->AdvanceSeconds(0.5);
    ASSERT_TRUE(ads->IsRewardedVideoLoaded());
    // Adds the number of loads sent so far to each callback line, which shows whether the reload
    // had already gone out at that moment. The next Boot makes a new listener, so the note does
    // not carry over.
    outcomes->note = [this] { return " after " + std::to_string(sdk->Count("Load", "reward-1")) + " loads"; };
    ads->ShowRewardedVideo();
    rt->AdvanceSeconds(4);
    std::vector<std::string> expected(static_cast<std::size_t>(c.rewards), "UserEarnedReward(true) after 2 loads");
    // A reward that arrives before the hidden event sees only the first load. The hidden event
    // sends the reload before raising its callback, so that line, and any reward after it, sees 2.
    if (c.rewards == 2 && c.rewardLogFirst) expected[0] = "UserEarnedReward(true) after 1 loads";
    EXPECT_EQ(outcomes->seen, expected);
    const int reward = LogIndex("Rewarded Video, GetReward");
    const int hidden = LogIndex("Rewarded Video Hidden");
    ASSERT_GE(hidden, 0);
    if (c.rewards == 2) {
      EXPECT_EQ(reward < hidden, c.rewardLogFirst);
      EXPECT_TRUE(Logged("GetReward function calls"));
    } else {
      EXPECT_EQ(reward, -1);
    }
    EXPECT_EQ(sdk->Count("Load", "reward-1"), 2) << "reloaded after the hidden event";
  }
}

TEST_F(AdapterTest, RewardedInterstitialRewardsOnlyOnItsRewardEvent) {
  Ready();
  ads->LoadRewardedInterstitial();
  rt->AdvanceSeconds(0.5);
  ASSERT_TRUE(ads->IsRewardedInterstitialLoaded());
  ads->ShowRewardedInterstitial();
  rt->AdvanceSeconds(4);
  // Unlike a rewarded video, closing this format raises no callback, so a full view gives exactly
  // one line.
  EXPECT_EQ(outcomes->seen, (std::vector<std::string>{"UserEarnedReward(true)"}));
  EXPECT_TRUE(Logged("Rewarded Interstitial Hidden"));
  EXPECT_LT(LogIndex("Showing Rewarded Interstitial"), LogIndex("Rewarded Interstitial, GetReward"));
  EXPECT_EQ(ads->rewardedInterstitialRequestStatus, Req::None);
}

TEST_F(AdapterTest, FailedLoadsOfTheRewardedFormats) {
  maxsdk::SimulatedSdkConfig cfg;
  cfg.units["reward-1"].fill = UnitConfig::Fill::Scripted;
  // The script holds one failure, which the adapter logs as NoNetwork. The second load, after the
  // script is used up, succeeds.
  cfg.units["reward-1"].script = {-1009};
  cfg.units["ri-1"].fill = UnitConfig::Fill::Never;
  Boot({}, cfg);
  Ready();
  ads->LoadRewardedInterstitial();
  ads->LoadRewardedVideo();
  rt->AdvanceSeconds(0.5);
  // Both loads fail, but only the rewarded video tells the game; the rewarded interstitial's
  // failure is just logged.
  EXPECT_EQ(outcomes->seen, (std::vector<std::string>{"UserEarnedReward(false)"}));
  EXPECT_TRUE(Logged("Rewarded Video Failed to Load, error : NoNetwork"));
  EXPECT_TRUE(Logged("Rewarded Interstitial Failed to Load, error: NoFill"));
  ads->ShowRewardedVideo();  // nothing loaded: silent
  EXPECT_EQ(sdk->Count("Show"), 0);
  ads->LoadRewardedVideo();  // Failed allows the next load
  rt->AdvanceSeconds(0.5);
  EXPECT_EQ(ads->rewardedVideoRequestStatus, Req::Loaded);
}

TEST_F(AdapterTest, IsRewardedVideoLoadedBeforeTheSdkStartsItThroughTheReload) {
  ads->isAutoReload = ads->isRewardedReloadAfterShow = true;
  // A negative answer with both reload switches on requests a load, and that request passes
  // through the same gate as any other. A plain question can therefore start the SDK, with the
  // load sent as its follow-up.
  EXPECT_FALSE(ads->IsRewardedVideoLoaded());
  EXPECT_EQ(ads->initilizeSDKStatus, Init::Initilizing);
  rt->AdvanceSeconds(1);
  EXPECT_EQ(sdk->Count("Load", "reward-1"), 1);
  EXPECT_TRUE(ads->IsRewardedVideoLoaded());

  ads->isAutoReload = false;  // without both switches a negative answer loads nothing
  EXPECT_FALSE(ads->IsInterstitialLoaded(false));
  EXPECT_EQ(sdk->Count("Load", "inter-1"), 0);
}

TEST_F(AdapterTest, InterstitialReloadsAndTheOnlyCheckQuery) {
  ads->isAutoReload = ads->isInterstitialReloadAfterShow = true;
  Ready();
  EXPECT_FALSE(ads->IsInterstitialLoaded(false));  // negative: reloads
  EXPECT_EQ(sdk->Count("Load", "inter-1"), 1);
  rt->AdvanceSeconds(0.5);
  EXPECT_TRUE(ads->IsInterstitialLoaded(true));
  ads->ShowInterstitial(1);
  rt->AdvanceSeconds(3.5);
  EXPECT_EQ(sdk->Count("Load", "inter-1"), 2) << "reloaded after the hidden event";

  sdk->FailCalls("IsReady");
  // With true the query goes straight to the SDK and lets its exception through. With false the
  // failure is absorbed and reported as not loaded, as the app-open query does.
  EXPECT_THROW(ads->IsInterstitialLoaded(true), std::runtime_error) << "asks the SDK only";
  EXPECT_FALSE(ads->IsInterstitialLoaded(false));
  EXPECT_FALSE(ads->IsAppOpenLoaded());
}

TEST_F(AdapterTest, AppOpenIsAskedForOncePerInstallation) {
  Ready();
  ads->LoadAppOpen();
  EXPECT_EQ(ads->appOpenRequestStatus, Req::Sending);
  // The marker is stored when the request is sent, not when an ad is shown, so even a request that
  // brings no ad would use up the installation's only one.
  EXPECT_EQ(rt->prefs().GetInt("isResessionApplovin", 0), 1);
  EXPECT_TRUE(Logged("Loading App Open"));
  rt->AdvanceSeconds(0.5);
  EXPECT_TRUE(ads->IsAppOpenLoaded());
  ads->ShowAppOpen();
  EXPECT_TRUE(Logged("Show App Open"));
  rt->AdvanceSeconds(3.5);
  EXPECT_EQ(ads->appOpenRequestStatus, Req::None);
  ads->LoadAppOpen();  // status allows it; the marker does not
  EXPECT_EQ(sdk->Count("Load", "open-1"), 1);
  EXPECT_TRUE(outcomes->seen.empty()) << "app-open ads raise no callback";

  // The new SDK's trace starts empty, so the zero count below covers this run alone: neither the
  // start-up request nor the direct call gets past the stored marker.
  Boot(dir.path() / "data");  // the next run on the same installation
  ads->isAutoInitilize = ads->isAppOpenLoadedOnInitilization = true;
  rt->AdvanceSeconds(1);
  ads->LoadAppOpen();
  EXPECT_EQ(sdk->Count("Load", "open-1"), 0);
  EXPECT_EQ(ads->appOpenRequestStatus, Req::None);
}

TEST_F(AdapterTest, TestHarnessButtons) {
  auto* panel = rt->CreateObject("TestPanel")->AddComponent<applovin::Testing_Applovin>();
  Ready();
  panel->ShowInterstitial();  // nothing loaded: no show
  panel->LoadInterstitial();
  panel->LoadRewardedVideo();
  // The first press creates the banner and leaves it hidden; the second, after the load, displays
  // it.
  panel->ShowBanner();  // asks first, which creates the banner
  rt->AdvanceSeconds(0.5);
  panel->ShowInterstitial();
  panel->ShowBanner();
  EXPECT_EQ(sdk->Count("Show", "inter-1"), 1);
  EXPECT_EQ(outcomes->seen, (std::vector<std::string>{"ClosedInterstitial"}));
  EXPECT_TRUE(sdk->banner("banner-1")->visible);
  EXPECT_EQ(sdk->banner("banner-1")->position, SdkPos::TopLeft);
  panel->HideBanner();
  EXPECT_FALSE(sdk->banner("banner-1")->visible);
  panel->ShowMediationDebugger();
  EXPECT_EQ(sdk->Count("ShowMediationDebugger"), 1);

  // A second runtime beside the fixture's, which still holds an adapter. The panel must look only
  // in its own runtime, so it finds none and logs that to its own log.
  Runtime empty;  // no adapter: the buttons say so and do nothing
  auto* lonely = empty.CreateObject("TestPanel")->AddComponent<applovin::Testing_Applovin>();
  lonely->ShowRewardedVideo();
  EXPECT_TRUE(empty.log().Contains("Testing_Applovin: no AdsManager_Applovin in the scene"));
}

}  // namespace
