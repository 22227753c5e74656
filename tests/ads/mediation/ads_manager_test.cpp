/*
 * Runs the ad manager component in a simulated runtime and checks which instance survives a scene
 * reload, how the wait panel is moved, recoloured and toggled, and how focus and pause
 * notifications switch the audio and the sound-effects setting. The fixture registers scene 0 with
 * a builder, so loading that scene again runs the builder again and produces a second manager. The
 * panel, image and label pointers keep the first build, while the manager pointer follows the
 * latest one. The tests move time themselves by stepping or advancing the runtime, so the order of
 * those calls decides what each check sees.
 */
#include <gtest/gtest.h>

#include "ads/mediation/ads_manager.h"
#include "battle/managergame.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/text.h"
#include "platform/fighting/framework.h"
#include "support/fighting_roster.h"

namespace {

using namespace ringside;
using engine::Color;
using engine::Runtime;
using mediation::_ads_manager;

struct AdsManagerTest : ::testing::Test {
  Runtime rt;
  engine::GameObject* panel = nullptr;
  engine::Image* image = nullptr;
  engine::Text* label = nullptr;
  _ads_manager* manager = nullptr;
  engine::Weak<engine::GameObject> latestPanel;  // the panel of the last manager built

  void SetUp() override {
    rt.RegisterScene(0, [this](Runtime& r) { manager = Build(r); });
    rt.LoadScene(0);
  }
  // Sets up an inactive panel parked at y -10000, plus an image and a text whose listed colours
  // are the ones expected while the panel is up.
  _ads_manager* Build(Runtime& r) {
    auto* obj = r.CreateObject("_ads_manager");
    auto* p = r.CreateObject("Panel", obj);
    p->AddComponent<engine::RectTransform>()->anchoredPosition = {25, -10000};
    p->SetActive(false);
    auto* m = obj->AddComponent<_ads_manager>();
    m->loadingTime = 3;
    m->adWaitCanvas = p;
    auto* img = r.CreateObject("Shade", obj)->AddComponent<engine::Image>();
    auto* txt = r.CreateObject("Label", obj)->AddComponent<engine::Text>();
    m->maskableGraphics = {{img, Color{0.1f, 0.2f, 0.3f, 0.8f}}, {txt, Color{1, 1, 1, 1}}};
    latestPanel = p;
    // Only the first build fills these pointers. A reload would otherwise point them at objects
    // that go away with the duplicate.
    if (!panel) {
      panel = p;
      image = img;
      label = txt;
    }
    return m;
  }
};

TEST_F(AdsManagerTest, LaunchedOneSecondAfterStartAndKeptAcrossLoads) {
  EXPECT_EQ(_ads_manager::Instance(), manager);
  // 0.9 s falls short of the one-second launch and 0.9 + 0.2 = 1.1 s is past it, so the two checks
  // bracket the moment without relying on an exact frame.
  rt.AdvanceSeconds(0.9);
  EXPECT_FALSE(_ads_manager::statics().isLaunched);
  rt.AdvanceSeconds(0.2);
  EXPECT_TRUE(_ads_manager::statics().isLaunched);

  // Kept before the reload, because the scene builder overwrites the fixture's pointer with the
  // duplicate.
  auto* first = manager;
  first->ClosedInterstitial.Subscribe(first, &_ads_manager::TurnOffAdWaitPanel);
  // Counted after the extra subscription, so an unchanged number later shows that the duplicate
  // added no handler to the surviving event.
  const auto subscribers = first->ClosedInterstitial.size();
  rt.LoadScene(0);  // the reloaded scene brings a duplicate
  rt.Step();
  rt.Step();
  EXPECT_EQ(_ads_manager::Instance(), first);
  EXPECT_EQ(first->ClosedInterstitial.size(), subscribers);
  int managers = 0;
  for (auto& root : rt.roots()) managers += root->GetComponent<_ads_manager>() != nullptr;
  EXPECT_EQ(managers, 1) << "the duplicate destroyed its own object";

  // The first manager's panel is the one the screens raise and its own handler lowers.
  EXPECT_FALSE(latestPanel) << "the duplicate's panel went with it";
  ASSERT_EQ(first->adWaitCanvas.Get(), panel);
  _ads_manager::Instance()->ToggleAdWaitPanel(true);
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_EQ(image->color(), (Color{0.1f, 0.2f, 0.3f, 0.8f}));
  first->ClosedInterstitial.Raise();
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(image->color(), (Color{0, 0, 0, 0}));
}

TEST_F(AdsManagerTest, WaitPanelMovesRecoloursAndToggles) {
  manager->ToggleAdWaitPanel(true);
  EXPECT_TRUE(panel->activeSelf());
  // Raising the panel changes only y, from -10000 to 0; x keeps the 25 given by the builder.
  EXPECT_EQ(panel->GetComponent<engine::RectTransform>()->anchoredPosition, (engine::Vector2{25, 0}));
  EXPECT_EQ(image->color(), (Color{0.1f, 0.2f, 0.3f, 0.8f}));
  EXPECT_EQ(label->color(), (Color{1, 1, 1, 1}));

  manager->ClosedInterstitial.Raise();  // the manager's own handler hides the panel
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(panel->GetComponent<engine::RectTransform>()->anchoredPosition, (engine::Vector2{25, -10000}));
  EXPECT_EQ(image->color(), (Color{0, 0, 0, 0}));

  // Called directly with both arguments false, this leaves the label opaque black, whereas hiding
  // the panel left the image at alpha 0.
  manager->ToggleMaskable(false, false);
  EXPECT_EQ(label->color(), (Color{0, 0, 0, 1}));
}

TEST_F(AdsManagerTest, PanelWithoutRectangleStaysAsItIs) {
  // This object has no RectTransform, so the toggle leaves its active flag alone but still applies
  // the stored colours.
  auto* bare = rt.CreateObject("Bare");
  bare->SetActive(false);
  manager->adWaitCanvas = bare;
  manager->ToggleAdWaitPanel(true);
  EXPECT_FALSE(bare->activeSelf());
  EXPECT_EQ(image->color(), (Color{0.1f, 0.2f, 0.3f, 0.8f})) << "colours still switch";
}

TEST_F(AdsManagerTest, DisabledManagerNoLongerHidesThePanel) {
  manager->ToggleAdWaitPanel(true);
  manager->SetEnabled(false);
  // With the component disabled, raising the event no longer reaches the hiding step, so the panel
  // raised beforehand stays up.
  manager->ClosedInterstitial.Raise();
  EXPECT_TRUE(panel->activeSelf());
}

// Focus and pause keep the framework's sound-effects switch in step with the audio pause.
TEST_F(AdsManagerTest, FocusAndPauseAgainstTheFramework) {
  auto& fw = fighting::Framework::Of(rt);
  auto& app = rt.app();

  rt.NotifyApplicationPause(true);  // no framework configuration: nothing
  EXPECT_FALSE(app.audio_paused());

  fw.LoadConfig(ringside::testing::FightingRoster());
  rt.NotifyApplicationFocus(false);  // outside a battle focus changes leave audio alone
  EXPECT_FALSE(app.audio_paused());
  rt.NotifyApplicationPause(true);  // pause notifications still act
  EXPECT_TRUE(app.audio_paused());
  EXPECT_FALSE(fw.config->soundfx);
  rt.NotifyApplicationPause(false);  // resume switches the setting on even if it was off
  EXPECT_FALSE(app.audio_paused());
  EXPECT_TRUE(fw.config->soundfx);

  auto* battle_obj = rt.CreateObject("Battle");
  auto* battle = battle_obj->AddComponent<battle::managergame>();
  battle->pausepanel = rt.CreateObject("PausePanel", battle_obj);
  rt.Step();                         // the manager registers when it starts
  rt.NotifyApplicationFocus(false);  // a manager alone is not a battle
  EXPECT_FALSE(app.audio_paused());

  // Two players and a stage are set before the battle starts; from then on focus changes act on
  // the audio.
  const auto roster = fw.GetVersusModeSelectableCharacters();
  fw.SetPlayer(1, roster[0]);
  fw.SetPlayer(2, roster[1]);
  fw.SetStage(&fw.config->stages[0]);
  fw.StartBattle(0);
  rt.NotifyApplicationFocus(false);
  EXPECT_TRUE(app.audio_paused());
  EXPECT_FALSE(fw.config->soundfx);
  rt.NotifyApplicationFocus(true);
  EXPECT_FALSE(app.audio_paused());
  EXPECT_TRUE(fw.config->soundfx);

  fw.isRoundComplete = true;  // focus back during a completed round mutes the game
  rt.NotifyApplicationFocus(true);
  EXPECT_TRUE(app.audio_paused());
  EXPECT_FALSE(fw.config->soundfx);
}

TEST(AdsManagerInstance, NoneWhenNoManagerExists) {
  // A runtime without a manager gives null, so callers have to check the result before using it.
  Runtime rt;
  EXPECT_EQ(_ads_manager::Instance(), nullptr);
}

}  // namespace
