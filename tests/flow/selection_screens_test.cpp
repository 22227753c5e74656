// The game's character and stage selection screens: tutorial end, banners, the back buttons and
// the stage screen's listening to the ad layer.
#include <gtest/gtest.h>

#include "campaign/campaign_world.h"
#include "flow/default_character_selection_screen.h"
#include "flow/default_stage_selection_screen.h"
#include "platform/fighting/framework_host.h"
#include "platform/fighting/game_mode_selection_screen.h"
#include "platform/fighting/network_screen.h"
#include "platform/fighting/versus_mode_screen.h"
#include "support/analytics_recorder.h"
#include "tutorial/tutorial_manager.h"

namespace {

using namespace ringside;
using fighting::GameMode;
using fighting::ScreenKind;
using ringside::testing::CampaignWorld;
using ringside::testing::Tap;

// Plain framework screens for where the back buttons lead.
template <class S>
void AddPlainScreen(CampaignWorld& w, ScreenKind kind) {
  // Replaces whatever factory the host held for this kind. The object is made inactive before the
  // component is added, so the screen is not live until the framework shows it.
  w.fw().host()->screen(kind) = [](engine::GameObject* parent) {
    engine::GameObject* o = parent->runtime().CreateObject(fighting::ScreenKindName(ScreenKind::MainMenu), parent);
    o->SetActive(false);
    return o->AddComponent<S>();
  };
}

// Registers the three screens the back button can lead to. A test that needs one absent clears its
// slot afterwards, as the next table does for versus mode.
void AddMenus(CampaignWorld& w) {
  AddPlainScreen<fighting::VersusModeScreen>(w, ScreenKind::VersusMode);
  AddPlainScreen<fighting::GameModeSelectionScreen>(w, ScreenKind::GameModeSelection);
  AddPlainScreen<fighting::NetworkScreen>(w, ScreenKind::Network);
}

TEST(CharacterSelectionScreen, TheBackButtonWalksBackThroughTheCampaignsPanels) {
  struct Case {
    const char* name;
    bool inapp, levels, store;
    // after one back press: the panels, and where the player is 0.25 s later
    bool inappAfter, levelsAfter, storeAfter;
    ScreenKind at;
  };
  // One press does one thing, tried in this order: close an open in-app panel, else leave if the
  // levels are open, else close an open store, else open the levels. The third row shows levels
  // going before the store: the player leaves and both panels stay as they were.
  for (const Case& c : {
           Case{"in-app open", true, true, false, false, true, false, ScreenKind::CharacterSelection},
           Case{"levels open", false, true, false, false, true, false, ScreenKind::GameModeSelection},
           Case{"levels and store open", false, true, true, false, true, true, ScreenKind::GameModeSelection},
           Case{"store only", false, false, true, false, false, false, ScreenKind::CharacterSelection},
           Case{"none open", false, false, false, false, true, false, ScreenKind::CharacterSelection},
       }) {
    SCOPED_TRACE(c.name);
    CampaignWorld w;
    AddMenus(w);
    w.ShowCharacterSelection();
    // Set by hand after the screen is up, because showing it puts the panels in their own starting
    // state.
    w.At("InApppanel")->SetActive(c.inapp);
    w.At("LevelSelctionPanel")->SetActive(c.levels);
    w.At("StorePanel")->SetActive(c.store);
    ASSERT_TRUE(w.Press("BackButton"));
    EXPECT_EQ(w.Active("InApppanel"), c.inappAfter);
    EXPECT_EQ(w.Active("LevelSelctionPanel"), c.levelsAfter);
    EXPECT_EQ(w.Active("StorePanel"), c.storeAfter);
    w.rt.AdvanceSeconds(0.2);
    EXPECT_EQ(w.screen()->kind(), ScreenKind::CharacterSelection) << "not before 0.25 s";
    // 0.3 s in total, just past the delay. For the rows that stay, this also shows that no delayed
    // screen change follows the panel change.
    w.rt.AdvanceSeconds(0.1);
    EXPECT_EQ(w.screen()->kind(), c.at);
  }
}

TEST(CharacterSelectionScreen, OutsideVersusModeTheBackButtonLeavesAfterPointEightSeconds) {
  struct Case {
    const char* name;
    GameMode mode;
    bool versusScreen;
    ScreenKind to;
  };
  for (const Case& c :
       {Case{"network game", GameMode::NetworkGame, true, ScreenKind::Network},
        Case{"training", GameMode::TrainingRoom, true, ScreenKind::GameModeSelection},
        Case{"versus without its screen", GameMode::VersusMode, false, ScreenKind::GameModeSelection}}) {
    SCOPED_TRACE(c.name);
    CampaignWorld w;
    AddMenus(w);
    // Clears the slot AddMenus has just filled. The mode is still versus, but with no versus
    // screen registered the button behaves as in the other modes.
    if (!c.versusScreen) w.fw().host()->screen(ScreenKind::VersusMode) = nullptr;
    w.ShowCharacterSelection();
    // Changed after the screen has come up, so the button has to go by the mode in force when it
    // is pressed.
    w.fw().SetGameMode(c.mode);
    ASSERT_TRUE(w.Press("BackButton"));
    EXPECT_TRUE(w.Active("LevelSelctionPanel")) << "the panels are not walked";
    // 0.75 s and then 0.85 s after the press, on either side of the 0.8 s delay.
    w.rt.AdvanceSeconds(0.75);
    EXPECT_EQ(w.screen()->kind(), ScreenKind::CharacterSelection);
    w.rt.AdvanceSeconds(0.1);
    EXPECT_EQ(w.screen()->kind(), c.to);
  }
}

TEST(CharacterSelectionScreen, TheSmallBannerWhileUpHiddenByTheBackButton) {
  CampaignWorld w;
  AddMenus(w);
  w.ShowCharacterSelection();
  // Gives the banner time to load and appear. Hiding needs no such wait: it is checked straight
  // after the press, without a step.
  w.rt.AdvanceSeconds(0.5);
  EXPECT_TRUE(w.AnyBannerVisible());
  EXPECT_EQ(w.facade()->lastBannerType, mediation::BannerType::smallBanner);
  ASSERT_TRUE(w.Press("BackButton"));
  EXPECT_FALSE(w.AnyBannerVisible());
}

TEST(CharacterSelectionScreen, TheFirstPressOfTheHighlightedLevelEndsTheTutorial) {
  CampaignWorld w({}, {}, /*firstLaunch=*/true);
  auto& analytics = ringside::testing::AnalyticsRecorder::Install(w.rt);
  // The scene's tutorial overlay, as the menus leave it on a first launch.
  auto* manager = tutorial::TutorialManager::Instance();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->isTutorialStarted);

  w.ShowCharacterSelection();
  w.rt.Step();
  // Taken as a baseline because clearing earlier highlights has already been counted; the tap
  // below must add exactly one.
  const int clicksBefore = analytics.Count("tutorialButtonClicked");  // the menu's highlights, cleared
  const auto copies = manager->GetTutorialObjectsList();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_FALSE(w.ButtonAt("LevelSelctionPanel/StoreButton")->interactable);
  EXPECT_FALSE(w.ButtonAt("BackButton")->interactable);
  // Kept across the tap so that the same copy can be pressed again below, with no frame in
  // between.
  auto* copy = copies.front()->GetComponent<engine::Button>();
  ASSERT_TRUE(Tap(w.rt, copy));
  EXPECT_EQ(w.campaign().currentLevel, 1) << "the button does what it always does";
  EXPECT_FALSE(manager->isTutorialStarted);
  EXPECT_EQ(analytics.Count("tutorialButtonClicked"), clicksBefore + 1);
  EXPECT_EQ(analytics.Count("Tutorial_Finished"), 1);
  copy->Press();  // straight on the copy: whether the overlay still lets a tap through is not the point
  EXPECT_EQ(analytics.Count("Tutorial_Finished"), 1) << "the end is reported once";

  // Without the tutorial nothing is highlighted and every button works.
  w.ShowCharacterSelection();
  w.rt.Step();
  EXPECT_TRUE(manager->GetTutorialObjectsList().empty());
  EXPECT_TRUE(w.ButtonAt("BackButton")->interactable);
}

TEST(StageSelectionScreen, ListensForTheInterstitialOnlyWithTheAdapterAndTheWaitPanelManager) {
  CampaignWorld w;
  mediation::_ads_manager* manager = mediation::_ads_manager::Instance();
  w.ShowCharacterSelection();  // the main menu the scene opened on goes, with its subscriptions
  const std::size_t before = manager->ClosedInterstitial.size();
  w.PickFighters();
  ASSERT_EQ(w.screen()->kind(), ScreenKind::StageSelection);
  EXPECT_EQ(fighting::StageSelectionScreen::instance(w.rt), w.screen());
  EXPECT_EQ(manager->ClosedInterstitial.size(), before + 1);
  // Leaving has to drop the subscription again. Without that, each visit would add a listener and
  // one closed ad would be handled several times.
  w.fw().StartCharacterSelectionScreen(0);
  EXPECT_EQ(manager->ClosedInterstitial.size(), before);

  w.rt.Destroy(applovin::AdsManager_Applovin::Instance()->gameObject());
  // The destruction is given a frame to take effect before Instance is read.
  w.rt.Step();
  ASSERT_EQ(applovin::AdsManager_Applovin::Instance(), nullptr);
  w.PickFighters();
  ASSERT_EQ(w.screen()->kind(), ScreenKind::StageSelection);
  // The wait-panel manager is still there, so this time the missing adapter alone keeps the screen
  // from subscribing.
  EXPECT_EQ(manager->ClosedInterstitial.size(), before);
}

TEST(StageSelectionScreen, BackToCharacterSelectionWithTheLargeBannerGone) {
  CampaignWorld w;
  w.ShowCharacterSelection();
  w.PickFighters();
  // Called for its effect, with the answer dropped: asking about the large banner makes the
  // adapter load it, so there is something for ShowBanner to show.
  applovin::AdsManager_Applovin::Instance()->IsBannerLoaded(applovin::AdsManager_Applovin::BannerType::LargeBannerType);
  w.rt.AdvanceSeconds(1.0);  // the MRec loads
  w.facade()->ShowBanner(mediation::BannerType::largeBanner, mediation::BannerPosition::BottomRight,
                         mediation::NetworkType::Automatic);
  w.rt.AdvanceSeconds(0.5);
  const auto* mrec = w.sdk->mrec(applovin::AdsManager_Applovin::Instance()->MRecID);
  ASSERT_TRUE(mrec && mrec->visible);
  // Taken before the press, because w.screen() is already the character selection when closing is
  // read.
  auto* stage = dynamic_cast<flow::DefaultStageSelectionScreen*>(w.screen());
  ASSERT_TRUE(w.Press("BackButton"));
  EXPECT_TRUE(stage->closing);
  EXPECT_FALSE(mrec->visible);
  EXPECT_EQ(w.screen()->kind(), ScreenKind::CharacterSelection);
  // Long enough for the small banner to appear and for a delayed return of the large one to be
  // noticed.
  w.rt.AdvanceSeconds(0.5);
  EXPECT_TRUE(w.AnyBannerVisible()) << "character selection's own small banner stays";
  EXPECT_FALSE(mrec->visible);
}

}  // namespace
