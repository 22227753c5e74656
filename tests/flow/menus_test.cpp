// The menus on the game scene's real objects, driven as a player would: pressing the buttons on
// screen (or their highlighted copies while the tutorial runs) and waiting on the virtual clock.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/mediation/ads_manager.h"
#include "ads/mediation/ads_manager_general.h"
#include "campaign/level_selection.h"
#include "flow/default_main_menu_screen.h"
#include "flow/versus_mode_screen.h"
#include "platform/engine/animator.h"
#include "platform/engine/preference_store.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"
#include "platform/maxsdk/simulated_sdk.h"
#include "scenes/game_scenes.h"
#include "scenes/game_settings.h"
#include "scenes/menu_screens.h"
#include "support/analytics_recorder.h"
#include "support/tap.h"
#include "support/test_runtime.h"
#include "tutorial/tutorial_manager.h"

namespace {

using namespace ringside;
using engine::Runtime;
using fighting::ScreenKind;
using scenes::MenuScreens;
using tutorial::TutorialManager;

// The network figures set the waits used below: 0.5 s to start the SDK and 0.3 s to load make an
// interstitial ready after about 0.8 s, so tests that advance 1.5 s have one. An ad then stays up
// for 1.0 s.
constexpr const char* kSettings = R"(
[pages]
store = "https://store.example/ringside"
crossPromoGame1 = "https://store.example/racer"
crossPromoGame2 = ""
privacy = "https://example.com/privacy"
[applovin]
MaxSdkKey = "key"
BannerID = "banner-1"
MRecID = "mrec-1"
InterstitialID = "inter-1"
RewardedID = "reward-1"
isBanner = true
isMRec = true
isInterstitial = true
isRewarded = true
isAutoInitilize = true
isInterstitialLoadedOnInitilization = true
isSmallBannerLoadedOnInitilization = true
NoApplovinBelowTotalRAM = "_NoThreshold"
NoInterstitialBelow = 300
[facade]
smallBannerList = ["Applovin"]
largeBannerList = ["Applovin"]
interstitialList = ["Applovin"]
[network]
initDelaySeconds = 0.5
loadLatencySeconds = 0.3
adDurationSeconds = 1.0
)";

// A run of the game from a data folder: splash, loading, then the game scene's first main menu.
struct GameRun {
  // Declared before rt and therefore destroyed after it, so the data folder outlives the runtime
  // that was given its path.
  ringside::testing::TempDir dir;
  scenes::GameSettings settings;
  std::unique_ptr<Runtime> rt;
  // This and sdk are non-owning and are set in the constructor from what the two Install calls
  // return.
  ringside::testing::AnalyticsRecorder* analytics = nullptr;
  maxsdk::SimulatedSdk* sdk = nullptr;

  using Network = std::function<void(maxsdk::SimulatedSdkConfig&)>;

  // `returning`: "NotFirstSession" and "TutorialStarted" stored by an earlier run; `tutorialSeen`
  // alone: only "TutorialStarted" (no returning player's wait at the first menu).
  explicit GameRun(bool returning = false, bool online = true, const Network& changeNetwork = {},
                   bool tutorialSeen = false)
      : settings(scenes::GameSettings::Parse(kSettings, "test.toml")) {
    // Whatever tells a first launch from a returning player, or online from offline, is set before
    // LoadScene. The first main menu decides about its ad and tutorial during the boot, so a
    // change made after the constructor comes too late for that decision.
    engine::RuntimeOptions o;
    o.data_dir = dir.path();
    rt = std::make_unique<Runtime>(o);
    if (returning) {
      // The stored 0 matters elsewhere: the first menu goes by the key being present, while the
      // fight button's first-battle ad goes by its value, as the VersusFight table shows with 0
      // and 1.
      rt->prefs().SetInt("NotFirstSession", 0);  // any value counts as present
      rt->prefs().SetInt("TutorialStarted", 1);
    }
    if (tutorialSeen) rt->prefs().SetInt("TutorialStarted", 1);
    if (!online) rt->app().set_reachability(engine::NetworkReachability::NotReachable);
    rt->app().set_system_memory_mb(4096);
    rt->app().set_meminfo_path(dir.path() / "meminfo");
    // Needs the meminfo path set above. 2048 MB is well over the configured NoInterstitialBelow of
    // 300, so memory does not hold an interstitial back until a test lowers it.
    SetAvailableMb(2048);
    analytics = &ringside::testing::AnalyticsRecorder::Install(*rt);
    // changeNetwork edits a copy, so the settings passed to the scenes keep their parsed values.
    maxsdk::SimulatedSdkConfig network = settings.network;
    if (changeNetwork) changeNetwork(network);
    sdk = &maxsdk::SimulatedSdk::Install(*rt, network);
    scenes::GameScenes::Register(*rt, settings);
    rt->LoadScene(scenes::GameScenes::kSplash);
    // A fatal gtest assertion cannot be used in a constructor, so a boot that misses the menu
    // within 15 s is recorded as a failure and the test body still runs.
    EXPECT_TRUE(StepUntil([&] { return Shows(ScreenKind::MainMenu); }, 15));
  }

  // Replaces the whole file, giving the available memory in kB: 2048 is written as 2097152 and 100
  // as 102400. The stream is a temporary, so the file is flushed and closed by the end of the
  // statement and can be read at once.
  void SetAvailableMb(int mb) {
    std::ofstream(dir.path() / "meminfo") << "MemTotal: 8000000 kB\nMemAvailable: " << mb * 1024 << " kB\n";
  }
  fighting::Framework& fw() { return fighting::Framework::Of(*rt); }
  fighting::Screen* screen() { return fw().currentScreen(); }
  bool Shows(ScreenKind kind) { return screen() && screen()->kind() == kind; }
  template <class S>
  S* As() {
    // Null when no screen is up or the current one is of another type.
    return dynamic_cast<S*>(screen());
  }
  engine::Button* ButtonNamed(const char* name) {
    // Null when no screen is up as well as when the screen has no such button. The failure is
    // recorded but null is still returned, so calling through the result directly requires the
    // button to exist.
    engine::Button* b = screen() ? MenuScreens::ScreenButton(*screen(), name) : nullptr;
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
  // Taps a button of the current screen; one a tap cannot reach fails the test.
  bool Press(const char* name) { return ringside::testing::Tap(*rt, ButtonNamed(name)); }
  // Taps the first highlighted copy the tutorial shows.
  bool PressHighlight() {
    // With nothing highlighted this records a failure and returns false before the empty list is
    // indexed.
    auto copies = TutorialManager::Instance()->GetTutorialObjectsList();
    EXPECT_FALSE(copies.empty());
    return !copies.empty() && ringside::testing::Tap(*rt, copies[0]->GetComponent<engine::Button>());
  }
  bool StepUntil(const std::function<bool()>& done, double seconds) {
    // The condition is tested before the deadline. One that already holds returns true without
    // moving the clock, and one that becomes true on the last step still counts. The limit is in
    // unscaled time, measured from the call.
    const double end = rt->unscaledTime() + seconds;
    while (!done()) {
      if (rt->unscaledTime() >= end) return false;
      rt->Step();
    }
    return true;
  }
  bool WaitPanelOn() { return mediation::_ads_manager::Instance()->adWaitCanvas->activeSelf(); }
  // Nothing of the ad layer lies over the menu: no wait panel, no loading overlay, no ad.
  bool Clear() {
    // A missing object or overlay counts as not covering the menu, so this can be polled at any
    // point after the boot.
    const engine::GameObject* overlay = rt->Find("AdsManagerGeneral");
    overlay = overlay ? overlay->FindChild("LoadingAdBG") : nullptr;
    return !WaitPanelOn() && !(overlay && overlay->activeSelf()) && !sdk->fullscreenShowing();
  }
  // The SDK may not have created the banner yet; that reads as not visible. MRecVisible treats its
  // unit the same way.
  bool BannerVisible() { return sdk->banner("banner-1") && sdk->banner("banner-1")->visible; }
  bool MRecVisible() { return sdk->mrec("mrec-1") && sdk->mrec("mrec-1")->visible; }
  // Counts shows since the SDK was installed, so it stays at 1 after the ad has closed;
  // fullscreenShowing tells whether one is still up.
  int InterstitialShows() { return sdk->Count("Show", "inter-1"); }
  mediation::AdsManagerGeneral& facade() { return *mediation::AdsManagerGeneral::Instance(); }
  engine::GameObject* Child(const char* name) {
    // Searches depth first, testing a child's own name before its descendants, so the first match
    // in that order wins if a name repeats. Inactive objects are found too, which the tests need
    // when they check that a panel is off. The lambda is held in a std::function so that it can
    // call itself. A current screen is required.
    std::function<engine::GameObject*(engine::GameObject*)> walk = [&](engine::GameObject* o) -> engine::GameObject* {
      for (const auto& c : o->children()) {
        if (c->name() == name) return c.get();
        if (engine::GameObject* f = walk(c.get())) return f;
      }
      return nullptr;
    };
    return walk(screen()->gameObject());
  }
  // The tests use the lines "here4" (first menu), "here5" (quit dialog) and "here2" (fight button)
  // as marks of the point at which each path gets to its interstitial.
  int Logged(const char* line) { return rt->log().Count(line); }
};

// Carries one new player from the main menu through versus mode and game-mode selection to
// character selection. A highlight list of size 1 means something different at each stop: the play
// button, then an empty highlight that only keeps the blocker up, then the campaign button. The
// steps build on each other, so those that later ones depend on use ASSERT.
TEST(FirstLaunch, ThroughTheMenusToCharacterSelectionWithTheTutorialAndNoReturningPlayerAd) {
  GameRun run;
  TutorialManager* tutorial = TutorialManager::Instance();
  ASSERT_NE(tutorial, nullptr);
  EXPECT_TRUE(tutorial->isTutorialStarted);
  run.rt->Step();
  EXPECT_FALSE(run.WaitPanelOn());
  EXPECT_EQ(run.facade().lastBannerType, mediation::BannerType::smallBanner) << "small banner at once";

  // The main menu lifts its play button over the overlay; the other buttons wait.
  ASSERT_EQ(tutorial->GetTutorialObjectsList().size(), 1u);
  EXPECT_FALSE(run.Child("VersusMode")->activeSelf()) << "the highlighted copy stands in for it";
  EXPECT_EQ(ringside::testing::TapBlockOf(*run.rt, run.ButtonNamed("Options")), engine::TapBlock::NotInteractable)
      << "switched off during the tutorial";
  EXPECT_TRUE(tutorial->raycastBlockingPanel->gameObject()->activeSelf());
  // The arrows appear some frames after the highlight. The same wait is repeated for the empty
  // highlight below, so its count of zero is not merely a reading taken too early.
  run.rt->AdvanceFrames(12);
  EXPECT_EQ(tutorial->_arrowsTransformList.size(), 2u) << "arrows point at it";
  // Eight seconds is past the six a returning player waits, so silence here means that no ad was
  // scheduled, not that it is still to come.
  run.rt->AdvanceSeconds(8);
  EXPECT_EQ(run.Logged("here4"), 0) << "no returning-player ad on a first launch";
  EXPECT_EQ(run.InterstitialShows(), 0);
  EXPECT_TRUE(run.rt->prefs().HasKey("TutorialStarted"));

  ASSERT_TRUE(run.PressHighlight());
  ASSERT_TRUE(run.Shows(ScreenKind::VersusMode));
  EXPECT_TRUE(tutorial->GetTutorialObjectsList().empty());

  // The fight button: a first battle with an interstitial ready gets it, then game-mode selection.
  ASSERT_TRUE(run.Press("Fight"));
  EXPECT_TRUE(run.Child("FakeLoading")->activeSelf());
  EXPECT_EQ(tutorial->GetTutorialObjectsList().size(), 1u) << "an empty highlight keeps the blocker";
  run.rt->AdvanceFrames(12);
  EXPECT_TRUE(tutorial->_arrowsTransformList.empty()) << "nothing to point at";
  ASSERT_TRUE(run.StepUntil([&] { return run.Shows(ScreenKind::GameModeSelection); }, 3));
  EXPECT_EQ(run.InterstitialShows(), 1);
  // Game-mode selection comes up while the ad is still on screen. The ad has to be gone before the
  // campaign button's copy can be tapped, and it lasts 1.0 s, well inside this limit.
  ASSERT_TRUE(run.StepUntil([&] { return !run.sdk->fullscreenShowing(); }, 2));
  run.rt->AdvanceFrames(12);

  ASSERT_EQ(tutorial->GetTutorialObjectsList().size(), 1u) << "the campaign button is highlighted";
  ASSERT_TRUE(run.PressHighlight());
  ASSERT_TRUE(run.Shows(ScreenKind::CharacterSelection));
  EXPECT_TRUE(tutorial->isTutorialStarted) << "the character selection ends it";
  EXPECT_TRUE(tutorial->raycastBlockingPanel->gameObject()->activeSelf());
  EXPECT_EQ(run.analytics->Count("Tutorial_Started"), 1);
  // The empty highlight counts as well: removing the play button's, the fight button's and the
  // campaign's gives 1, 2 and 3.
  EXPECT_EQ(run.analytics->ButtonNumbers(), (std::vector<int>{1, 2, 3})) << "one per highlight removed";
  EXPECT_FALSE(campaign::LevelSelection::statics(*run.rt).isStore);
}

TEST(ReturningPlayer, WaitPanelForSixSecondsThenTheInterstitialThenTheSmallBanner) {
  GameRun run(true);
  EXPECT_FALSE(TutorialManager::Instance()->isTutorialStarted);
  run.rt->Step();
  EXPECT_TRUE(run.WaitPanelOn());
  // Stops just short of six seconds, when the panel must still be up and nothing asked for. The
  // 0.5 s window that follows has to contain the request.
  run.rt->AdvanceSeconds(5.8);
  EXPECT_TRUE(run.WaitPanelOn());
  EXPECT_EQ(run.Logged("here4"), 0);
  EXPECT_FALSE(run.BannerVisible());
  ASSERT_TRUE(run.StepUntil([&] { return run.Logged("here4") == 1; }, 0.5));
  ASSERT_TRUE(run.StepUntil([&] { return run.InterstitialShows() == 1; }, 0.5));
  EXPECT_FALSE(run.WaitPanelOn()) << "ClosedInterstitial takes it down";
  ASSERT_TRUE(run.StepUntil([&] { return !run.sdk->fullscreenShowing(); }, 3));
  // The banner returns shortly after the ad has closed, not in the same frame, so it is read 0.3 s
  // later.
  run.rt->AdvanceSeconds(0.3);
  EXPECT_TRUE(run.BannerVisible());
  EXPECT_EQ(run.facade().lastBannerType, mediation::BannerType::smallBanner);
}

TEST(ReturningPlayer, OfflineGetsNoAdAndTheBannerRequestAtOnce) {
  GameRun run(true, false);
  run.rt->Step();
  EXPECT_FALSE(run.WaitPanelOn());
  // Online this request follows the interstitial; with no ad to wait for it is made straight away.
  // It is read from the facade and the banner's background object, since offline the SDK need not
  // have a banner to show.
  EXPECT_EQ(run.facade().lastBannerType, mediation::BannerType::smallBanner);
  EXPECT_TRUE(run.Child("SmallBannerBG")->activeSelf());
  run.rt->AdvanceSeconds(8);
  EXPECT_EQ(run.Logged("here4"), 0);
}

TEST(ReturningPlayer, OnlyTheFirstMainMenuOfARunSchedulesTheAd) {
  for (bool firstOnline : {true, false}) {
    SCOPED_TRACE(firstOnline ? "first menu showed it" : "first menu skipped it offline");
    GameRun run(true, firstOnline);
    // Covers the six-second wait and the 1.0 s ad, so nothing lies over the VersusMode button when
    // it is tapped.
    run.rt->AdvanceSeconds(8);
    // In the offline case the network has to return before the second visit; otherwise that menu
    // could skip the ad merely for being offline, and the test would prove nothing.
    run.rt->app().set_reachability(engine::NetworkReachability::ViaLocalAreaNetwork);
    // One when the first menu showed the ad and zero when it was skipped. The count must not
    // change in either case, so a skipped chance is used up just like a taken one.
    const int before = run.Logged("here4");
    ASSERT_TRUE(run.Press("VersusMode"));
    ASSERT_TRUE(run.Press("Back"));
    ASSERT_TRUE(run.Shows(ScreenKind::MainMenu));
    run.rt->Step();
    EXPECT_FALSE(run.WaitPanelOn());
    run.rt->AdvanceSeconds(8);
    EXPECT_EQ(run.Logged("here4"), before);
  }
}

// The last automatic load picked a placeholder network: the ad layer then reports an interstitial
// ready but shows nothing and raises no ClosedInterstitial.
void PickPlaceholder(GameRun& r) {
  // The list is replaced before the load because an Automatic load picks from it. With UTM as the
  // sole entry the load ends with UTM as the current type, which the next test asserts before
  // relying on it.
  r.facade().interstitialList = {mediation::NetworkType::UTM};
  r.facade().currentNetworkTypeInterstitial = mediation::NetworkType::None;  // as after a show
  r.facade().LoadInterstitial(mediation::InterstitialType::interstitial, mediation::NetworkType::Automatic);
}

TEST(ReturningPlayer, AnInterstitialThatNeverComesStillTakesTheWaitPanelDown) {
  GameRun run(true);
  PickPlaceholder(run);
  ASSERT_EQ(run.facade().currentNetworkTypeInterstitial, mediation::NetworkType::UTM);
  ASSERT_TRUE(run.StepUntil([&] { return run.Logged("here4") == 1; }, 7));
  EXPECT_TRUE(run.WaitPanelOn());
  EXPECT_EQ(run.InterstitialShows(), 0) << "the placeholder network shows nothing";
  // No ClosedInterstitial will arrive, so the panel has to go by time alone, within 2.5 s of the
  // request. The small banner is then asked for just as it is after a real ad.
  ASSERT_TRUE(run.StepUntil([&] { return !run.WaitPanelOn(); }, 2.5));
  EXPECT_EQ(run.facade().lastBannerType, mediation::BannerType::smallBanner);
}

TEST(QuitDialog, QuitOnceAsksForAnAdQuitAgainQuitsCancelBringsTheSmallBannerBack) {
  // Booting offline keeps the first menu from scheduling an ad, and the stored TutorialStarted
  // keeps the overlay away. The network comes back right after, so an interstitial can load for
  // the quit dialog without another ad getting in first.
  GameRun run(false, false, {}, /*tutorialSeen=*/true);
  run.rt->app().set_reachability(engine::NetworkReachability::ViaLocalAreaNetwork);
  run.rt->AdvanceSeconds(1.5);  // SDK up, interstitial loaded
  ASSERT_TRUE(run.StepUntil([&] { return run.Clear(); }, 5)) << "nothing of the ad layer over the menu";
  auto* menu = run.As<flow::DefaultMainMenuScreen>();
  ASSERT_TRUE(run.Press("Quit"));
  EXPECT_TRUE(menu->QuitPanel->activeSelf());
  EXPECT_EQ(run.Logged("here5"), 1);
  EXPECT_FALSE(run.Child("SmallBannerBG")->activeSelf());
  ASSERT_TRUE(run.StepUntil([&] { return run.InterstitialShows() == 1; }, 0.5));
  EXPECT_TRUE(run.Child("LargeBannerBG")->activeSelf()) << "ClosedInterstitial brings the large banner";
  EXPECT_EQ(run.facade().lastBannerType, mediation::BannerType::largeBanner);
  ASSERT_TRUE(run.StepUntil([&] { return !run.sdk->fullscreenShowing(); }, 3));

  ASSERT_TRUE(run.Press("QuitNo"));
  EXPECT_FALSE(menu->QuitPanel->activeSelf());
  EXPECT_TRUE(run.Child("SmallBannerBG")->activeSelf());
  EXPECT_EQ(run.facade().lastBannerType, mediation::BannerType::smallBanner);
  EXPECT_FALSE(run.rt->app().quit_requested());

  // Every attempt subscribes the large banner once more; the last callback decides.
  ASSERT_TRUE(run.Press("Quit"));
  // Taken after the second Quit has subscribed and before the confirmation, so an unchanged count
  // shows that QuitYes adds no subscriber and asks for no ad of its own.
  const std::size_t subscribers = mediation::_ads_manager::Instance()->ClosedInterstitial.size();
  ASSERT_TRUE(run.Press("QuitYes"));
  EXPECT_TRUE(run.rt->app().quit_requested());
  EXPECT_EQ(mediation::_ads_manager::Instance()->ClosedInterstitial.size(), subscribers);
}

TEST(MainMenuCommands, ButtonsArgsMatchExactlyAndPagesComeFromTheSettings) {
  GameRun run(true, false);
  auto* menu = run.As<flow::DefaultMainMenuScreen>();
  auto* animator = menu->GetComponent<engine::Animator>();
  // These differ from real commands by case, a trailing space or a missing or extra letter. They
  // run before the valid commands, while the trigger list and the opened pages are still empty and
  // the move panel is closed, so an accepted near miss would show.
  for (const char* nearMiss : {"Menu", "menu ", "rateus", "rateUs ", "Move", "mback", "trainingmode", ""}) {
    SCOPED_TRACE(nearMiss);
    menu->ButtonsArgs(nearMiss);
    EXPECT_TRUE(animator->triggers().empty());
    EXPECT_TRUE(run.rt->app().opened_urls().empty());
    EXPECT_FALSE(menu->MovePanel->activeSelf());
    EXPECT_TRUE(run.Shows(ScreenKind::MainMenu));
  }
  menu->ButtonsArgs("menu");
  EXPECT_EQ(animator->triggers(), (std::vector<std::string>{"menu"}));
  menu->ButtonsArgs("move");
  EXPECT_TRUE(menu->MovePanel->activeSelf());
  EXPECT_EQ(run.facade().lastBannerType, mediation::BannerType::largeBanner);
  ASSERT_TRUE(run.Press("CrossPromo1"));
  ASSERT_TRUE(run.Press("CrossPromo2"));
  EXPECT_TRUE(run.rt->log().Contains("No address is set for cross-promoted game 2; nothing opened"));
  ASSERT_TRUE(run.Press("MoveBack"));
  EXPECT_FALSE(menu->MovePanel->activeSelf());
  EXPECT_EQ(run.facade().lastBannerType, mediation::BannerType::smallBanner);
  menu->ButtonsArgs("rateUs");
  ASSERT_TRUE(run.Press("Privacy"));
  // Three addresses in the order requested: the first cross-promotion, the store page from rateUs,
  // then the privacy page. CrossPromo2 was pressed between the first two and added nothing.
  EXPECT_EQ(run.rt->app().opened_urls(),
            (std::vector<std::string>{"https://store.example/racer", "https://store.example/ringside",
                                      "https://example.com/privacy"}));

  run.rt->prefs().SetInt("cash", 250);
  // The menu's gold text follows the stored cash while the menu is up, unlike game-mode selection,
  // which reads it once when enabled.
  run.rt->Step();
  EXPECT_EQ(menu->RewardGoldText->text(), "250") << "within one frame";

  ASSERT_TRUE(run.Press("Options"));
  EXPECT_TRUE(run.Shows(ScreenKind::Options));
  EXPECT_EQ(run.facade().lastBannerType, mediation::BannerType::largeBanner);
  ASSERT_TRUE(run.Press("Back"));
  // Fetched again because the earlier pointer belongs to the menu that was up before Options.
  menu = run.As<flow::DefaultMainMenuScreen>();
  menu->ButtonsArgs("trainingMode");
  EXPECT_TRUE(run.Shows(ScreenKind::CharacterSelection));
  EXPECT_EQ(run.fw().gameMode(), fighting::GameMode::TrainingRoom);
}

// The versus screen's fight button in its three cases; each ends on game-mode selection with the
// banners hidden and the canvas drawn as an overlay, handed over once.
TEST(VersusFight, HandsOverOnceWithOrWithoutTheFirstBattleInterstitial) {
  // `ad` is the expected result and follows from the other two: an interstitial needs a first
  // battle and a filled load. Thus false/true gives an ad, while false/false and true/true do not.
  struct Case {
    const char* name;
    bool notFirstSession;
    bool fill;
    bool ad;
  };
  for (Case k :
       {Case{"first battle, ad ready", false, true, true}, Case{"first battle, none ready", false, false, false},
        Case{"NotFirstSession set", true, true, false}}) {
    SCOPED_TRACE(k.name);
    GameRun run(true, false, [&](maxsdk::SimulatedSdkConfig& n) {
      // Without a fill no interstitial is ever loaded, so the fight button's check finds none
      // ready.
      if (!k.fill) n.defaults.fill = maxsdk::UnitConfig::Fill::Never;
    });
    // Overwrites the 0 stored by GameRun. This is early enough because the fight button reads the
    // value at the press, long after the first menu made its own decision.
    run.rt->prefs().SetInt("NotFirstSession", k.notFirstSession ? 1 : 0);
    run.rt->app().set_reachability(engine::NetworkReachability::ViaLocalAreaNetwork);
    run.rt->AdvanceSeconds(1.5);
    int handOvers = 0;
    // Adds one for each change to game-mode selection. The new screen is tested for null before
    // its kind is read, and changes to other screens add zero.
    struct Counter {
      int* n;
      void On(fighting::Screen*, fighting::Screen* s) { *n += s && s->kind() == ScreenKind::GameModeSelection; }
    } counter{&handOvers};
    run.fw().OnScreenChanged.Subscribe(&counter, &Counter::On);
    // Straight presses: the offline boot leaves the returning player's wait panel over the menu
    // until the network brings that player's interstitial, and what is timed here is the
    // fight button's hand-over, not that wait (the tapped flow is QuitDialog's and the table's).
    ASSERT_TRUE(run.ButtonNamed("VersusMode")->Press());
    ASSERT_TRUE(run.ButtonNamed("Fight")->Press());
    const std::int64_t pressed = run.rt->frameCount();
    EXPECT_EQ(run.facade().lastBannerType, mediation::BannerType::none);
    if (k.ad) {
      EXPECT_TRUE(run.Child("FakeLoading")->activeSelf());
      // Just short of the 1.5 s between the check and the show, so the request must not have been
      // made yet; the next half second has to bring it.
      run.rt->AdvanceSeconds(1.45);
      EXPECT_EQ(run.Logged("here2"), 0);
      ASSERT_TRUE(run.StepUntil([&] { return run.InterstitialShows() == 1; }, 0.5));
      EXPECT_EQ(run.Logged("here2"), 1);
      // Imitates an ad layer that reports the same ad twice. The repeat must not move the screen
      // on again, which handOvers checks at the end.
      mediation::_ads_manager::Instance()->ClosedInterstitial.Raise();  // a second report
    } else {
      run.rt->Step();
      EXPECT_TRUE(run.Shows(ScreenKind::VersusMode));
      run.rt->Step();
      EXPECT_TRUE(run.Shows(ScreenKind::GameModeSelection)) << "two frames after the press";
      EXPECT_EQ(run.rt->frameCount() - pressed, 2);
    }
    ASSERT_TRUE(run.StepUntil([&] { return run.Shows(ScreenKind::GameModeSelection); }, 3));
    // Leaves room for a late second hand-over, whether from the repeated report or from a timer
    // still pending, before the count is read.
    run.rt->AdvanceSeconds(6);
    EXPECT_EQ(handOvers, 1);
    EXPECT_EQ(run.InterstitialShows(), k.ad ? 1 : 0);
    EXPECT_EQ(run.fw().canvas()->renderMode, engine::RenderMode::ScreenSpaceOverlay);
    // counter is declared after run and is destroyed first, so it has to be unsubscribed before
    // the run's teardown, which could otherwise call into a dead object.
    run.fw().OnScreenChanged.Unsubscribe(&counter, &Counter::On);
  }
}

// A player before the first battle is never left on the loading panel, whichever way the ad
// layer fails to report the interstitial.
TEST(VersusFight, NeverLeftOnTheLoadingPanel) {
  struct Case {
    const char* name;
    std::function<void(GameRun&)> between;  // in the 1.5 s between the check and the show
  };
  const std::vector<Case> cases = {
      {"network lost", [](GameRun& r) { r.rt->app().set_reachability(engine::NetworkReachability::NotReachable); }},
      {"memory low",
       [](GameRun& r) {
         // The flag goes together with the 100 MB written next, which is under the configured 300.
         applovin::AdsManager_Applovin::Instance()->isMemoryThreshold = true;
         r.SetAvailableMb(100);
       }},
      {"placeholder picked", PickPlaceholder},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A first launch, so the versus screen is reached through the tutorial's highlight, and the
    // stored first-session state lets the fight button choose the ad path.
    GameRun run;
    run.rt->AdvanceSeconds(1.5);
    ASSERT_TRUE(run.PressHighlight());
    ASSERT_TRUE(run.Press("Fight"));
    ASSERT_TRUE(run.Child("FakeLoading")->activeSelf());
    // Has to come after FakeLoading is up: by then the check for a ready interstitial has passed,
    // so the failure falls between the check and the show.
    k.between(run);
    // The limit comes to 3.9 s: 1.5 s up to the attempted show, then 2.4 s in which the screen
    // must move on without a report.
    ASSERT_TRUE(run.StepUntil([&] { return run.Shows(ScreenKind::GameModeSelection); }, 1.5 + 2.2 + 0.2));
  }
}

TEST(GameModeSelection, CashAtEnablingSmallBannerWhileUpTutorialHighlight) {
  GameRun run(true, false);
  run.rt->prefs().SetInt("cash", 40);
  run.fw().StartGameModeSelectionScreen();
  auto* text = run.Child("Cash")->GetComponent<engine::Text>();
  EXPECT_EQ(text->text(), "40");
  EXPECT_TRUE(run.Child("SmallBannerBG")->activeSelf());
  EXPECT_EQ(run.facade().lastBannerType, mediation::BannerType::smallBanner);
  // Changed while the screen is up and followed by three frames, so a text refreshed per frame
  // would read 90 by the check.
  run.rt->prefs().SetInt("cash", 90);
  run.rt->AdvanceFrames(3);
  EXPECT_EQ(text->text(), "40") << "read once, when enabled";
  ASSERT_TRUE(run.Press("PromoTile"));
  EXPECT_TRUE(run.rt->log().Contains("No address is set for the promoted game's store page; nothing opened"));
  EXPECT_TRUE(run.rt->app().opened_urls().empty());
  ASSERT_TRUE(run.Press("Back"));
  EXPECT_EQ(run.facade().lastBannerType, mediation::BannerType::smallBanner)
      << "hidden with smallBanner: the kind is kept for after the next ad";
}

}  // namespace
