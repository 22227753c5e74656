/*
 * Drives the versus splash shown between stage selection and the battle, checking what it draws,
 * when its audio plays and when the battle begins. Each test builds its own CampaignWorld, goes
 * through character selection and the fighter pick, then reaches the splash by pressing a stage or
 * by showing the screen directly. Timing is checked by moving the world's runtime to just before
 * and just after an expected moment. Audio is read from the recorded entries, so the tests that
 * check it clear that record before the press that starts the splash.
 */
#include "flow/default_loading_battle_screen.h"

#include <gtest/gtest.h>

#include "campaign/campaign_world.h"
#include "platform/engine/animator.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/framework_host.h"

namespace {

using namespace ringside;
using fighting::AudioKind;
using fighting::GameMode;
using fighting::ScreenKind;
using ringside::testing::CampaignWorld;

flow::DefaultLoadingBattleScreen& Splash(CampaignWorld& w) {
  // Dereferences the cast without a check, so it may be called only while the loading screen is
  // the current one.
  return *dynamic_cast<flow::DefaultLoadingBattleScreen*>(w.screen());
}

TEST(LoadingBattleScreen, ShowsBothFightersAndTheStageThenStartsTheBattle) {
  CampaignWorld w;
  w.ShowCharacterSelection();
  // A banner has to be up before the stage press; otherwise the later check that none is visible
  // would pass without the splash hiding anything.
  w.facade()->ShowBanner(mediation::BannerType::smallBanner, mediation::BannerPosition::TopCentre,
                         mediation::NetworkType::Automatic);
  w.rt.AdvanceSeconds(0.5);
  ASSERT_TRUE(w.AnyBannerVisible()) << "the character selection's small banner";
  w.PickFighters();
  w.fw().audio().Clear();
  ASSERT_TRUE(w.Press("Stages/Stage3"));
  ASSERT_EQ(w.screen()->kind(), ScreenKind::LoadingBattle);
  EXPECT_FALSE(w.AnyBannerVisible());
  EXPECT_EQ(w.facade()->lastBannerType, mediation::BannerType::none) << "nothing to bring back after an ad";

  const fighting::CharacterInfo* p1 = w.fw().GetPlayer(1);
  auto* portrait = w.At("PortraitPlayer1")->GetComponent<engine::Image>();
  EXPECT_EQ(portrait->sprite, p1->profilePictureBig.name);
  const auto width = static_cast<float>(p1->profilePictureBig.width);
  const auto height = static_cast<float>(p1->profilePictureBig.height);
  EXPECT_EQ(portrait->spriteRect, (engine::Rect{0, 0, width, height}));
  EXPECT_EQ(portrait->spritePivot, (engine::Vector2{width / 2, height / 2}));
  EXPECT_EQ(w.At("NamePlayer2")->GetComponent<engine::Text>()->text(), w.fw().GetPlayer(2)->characterName);
  auto* stage = w.At("ScreenshotStage")->GetComponent<engine::Image>();
  EXPECT_EQ(stage->sprite, "shot_stage3");
  EXPECT_EQ(stage->spriteRect, (engine::Rect{0, 0, 1280, 720}));
  EXPECT_TRUE(stage->GetComponent<engine::Animator>()->enabled());
  EXPECT_EQ(w.At("NameStage")->GetComponent<engine::Text>()->text(), "VS") << "left as authored";

  // Sounds stopped at once, music and the call 0.1 s later, the battle 3 s after the show.
  ASSERT_FALSE(w.fw().audio().entries().empty());
  EXPECT_EQ(w.fw().audio().entries().front().kind, AudioKind::StopSounds);
  // The steps from here add up to 0.05, 0.15, 2.95 and 3.05 s after the press, which brackets the
  // 0.1 s music start and the 3 s battle start.
  w.rt.AdvanceSeconds(0.05);
  EXPECT_EQ(w.fw().audio().music(), "");
  w.rt.AdvanceSeconds(0.1);
  EXPECT_EQ(w.fw().audio().music(), "versus_splash");
  w.rt.AdvanceSeconds(2.8);
  EXPECT_EQ(w.fw().battle(), nullptr);
  EXPECT_EQ(w.screen()->kind(), ScreenKind::LoadingBattle);
  EXPECT_FALSE(w.AnyBannerVisible());
  w.rt.AdvanceSeconds(0.1);
  ASSERT_NE(w.fw().battle(), nullptr);
  EXPECT_EQ(w.fw().canvas()->renderMode, engine::RenderMode::ScreenSpaceOverlay);
}

TEST(LoadingBattleScreen, ASideWithoutAFighterAndTheStoryModeStagePicture) {
  CampaignWorld w;
  w.ShowCharacterSelection();
  w.PickFighters();
  // Side 1 keeps its fighter, so the checks show that an empty side blanks only its own portrait
  // and name.
  w.fw().SetPlayer(2, nullptr);
  w.fw().SetStage(&w.fw().config->stages[1]);
  w.fw().SetGameMode(GameMode::StoryMode);
  w.fw().ShowScreen(ScreenKind::LoadingBattle, 0);
  EXPECT_EQ(w.At("PortraitPlayer2")->GetComponent<engine::Image>()->sprite, "");
  EXPECT_EQ(w.At("NamePlayer2")->GetComponent<engine::Text>()->text(), "");
  EXPECT_NE(w.At("PortraitPlayer1")->GetComponent<engine::Image>()->sprite, "");
  EXPECT_FALSE(w.At("ScreenshotStage")->GetComponent<engine::Animator>()->enabled()) << "still in story mode";
}

TEST(LoadingBattleScreen, AnOnLoadSoundWithoutMusic) {
  CampaignWorld w;
  w.ShowCharacterSelection();
  w.PickFighters();
  fighting::FrameworkHost* host = w.fw().host();
  auto authored = host->screen(ScreenKind::LoadingBattle);
  // The authored factory is captured by value because the slot it came from is overwritten here.
  // The wrapper changes the fields on the new object before the framework gets it, so the splash
  // never runs with the authored values.
  host->screen(ScreenKind::LoadingBattle) = [authored](engine::GameObject* parent) {
    auto* s = dynamic_cast<flow::DefaultLoadingBattleScreen*>(authored(parent));
    s->music = {};
    s->stopPreviousSoundEffectsOnLoad = false;
    return s;
  };
  w.fw().audio().Clear();
  ASSERT_TRUE(w.Press("Stages/Stage0"));
  EXPECT_EQ(Splash(w).delayBeforePlayingMusic, 0.1f);
  w.rt.AdvanceSeconds(0.07);
  // 0.07 s is short of the 0.1 s delay and 0.12 s is past it. With the stop switched off and no
  // music, the call is the sole entry.
  EXPECT_TRUE(w.fw().audio().entries().empty());
  w.rt.AdvanceSeconds(0.05);
  ASSERT_EQ(w.fw().audio().entries().size(), 1u);
  EXPECT_EQ(w.fw().audio().entries()[0].kind, AudioKind::Sound);
  EXPECT_EQ(w.fw().audio().entries()[0].clip, "versus_call");
}

}  // namespace
