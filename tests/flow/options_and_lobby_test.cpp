// The options screen and the network lobby as the game scene authors them, on the framework
// alone (no ad objects unless a test adds them).
#include <gtest/gtest.h>

#include "ads/mediation/ads_manager.h"
#include "ads/mediation/ads_manager_general.h"
#include "flow/default_options_screen.h"
#include "platform/engine/preference_store.h"
#include "platform/fighting/framework.h"
#include "scenes/game_settings.h"
#include "scenes/menu_screens.h"
#include "support/tap.h"

namespace {

using namespace ringside;
using engine::Runtime;
using fighting::ScreenKind;
using mediation::BannerType;
using ringside::testing::Tap;

struct Menus {
  Runtime rt;
  scenes::GameSettings settings;
  // Owned by rt through its game object, and null unless withFacade was passed.
  mediation::AdsManagerGeneral* facade = nullptr;

  // `facade` / `waitPanel`: which of the two ad objects the scene has.
  Menus(bool withFacade, bool withWaitPanel) {
    // Stored before the screens are built, so the tutorial does not start when they come up.
    rt.prefs().SetInt("TutorialStarted", 1);  // its overlay would keep every tap off these screens
    if (withWaitPanel) rt.CreateObject("_ads_manager")->AddComponent<mediation::_ads_manager>();
    if (withFacade) facade = rt.CreateObject("AdsManagerGeneral")->AddComponent<mediation::AdsManagerGeneral>();
    fighting::GlobalConfig c;
    c.musicVolume = 0.4f;
    c.soundsVolume = 0.7f;
    // The options screen addresses these by index: three entries give the slider a maximum of 2,
    // and the selected 1 reads as "Normal".
    c.difficultySettings = {{"Easy"}, {"Normal"}, {"Hard"}};
    c.selectedDifficulty = 1;
    c.debugMode = true;
    c.network.port = 7777;
    fw().LoadConfig(c);
    scenes::MenuScreens::Build(rt, settings);
    rt.Step();
  }
  fighting::Framework& fw() { return fighting::Framework::Of(rt); }
  flow::DefaultOptionsScreen* Options() {
    fw().StartOptionsScreen();
    // Null if the framework ended on another screen, so callers check it before use or rely on an
    // earlier test having done so.
    return dynamic_cast<flow::DefaultOptionsScreen*>(fw().currentScreen());
  }
};

TEST(OptionsScreen, ShowPutsTheFrameworkOptionsOnTheControlsThenTheLargeBanner) {
  Menus m(true, true);
  auto* o = m.Options();
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->visible);
  EXPECT_FLOAT_EQ(o->musicSlider->value(), 0.4f);
  EXPECT_FLOAT_EQ(o->soundSlider->value(), 0.7f);
  EXPECT_EQ(o->difficultySlider->maxValue, 2);
  EXPECT_TRUE(o->difficultySlider->wholeNumbers);
  EXPECT_EQ(o->difficultySlider->value(), 1);
  EXPECT_EQ(o->difficultyName->text(), "Normal");
  EXPECT_EQ(o->aiEngineName->text(), "Random");
  EXPECT_TRUE(o->debugModeToggle->isOn());
  EXPECT_FALSE(o->changeControlsButton->gameObject()->activeSelf());
  EXPECT_EQ(o->highlightedOption(), o->musicSlider.Get());
  EXPECT_EQ(m.facade->lastBannerType, BannerType::largeBanner);

  // The controls write the framework's options.
  o->difficultySlider->set_value(2);
  // Index 2 is "Hard". The default of -1 tells a missing key from a stored index, since 0 is a
  // valid difficulty.
  EXPECT_EQ(m.rt.prefs().GetInt("DifficultyLevel", -1), 2);
  EXPECT_EQ(o->difficultyName->text(), "Hard");
  ASSERT_TRUE(Tap(m.rt, scenes::MenuScreens::ScreenButton(*o, "AIEngine")));
  EXPECT_EQ(o->aiEngineName->text(), "Fuzzy");
  o->musicSlider->set_value(0.1f);
  EXPECT_FLOAT_EQ(m.rt.prefs().GetFloat("MusicVolume"), 0.1f);

  // Tracks by index, within bounds only.
  for (int bad : {-1, 3}) o->ChangeTrack(bad);
  // -1 and 3 lie just outside the valid indices. Music stays empty, so an index out of bounds is
  // ignored, not clamped to the first or last track.
  EXPECT_EQ(m.fw().audio().music(), "");
  o->trackSelector->set_value(1);
  EXPECT_EQ(m.fw().audio().music(), "dojo_theme") << "at once";

  o->credits(true);
  EXPECT_TRUE(o->creditsPanel->activeSelf());
  EXPECT_EQ(m.facade->lastBannerType, BannerType::largeBanner) << "hidden, kept for after the next ad";
  // Opening the panel left largeBanner here, which would hide a repeated request for it. Resetting
  // to none makes a request on closing visible.
  m.facade->lastBannerType = BannerType::none;
  o->credits(false);
  EXPECT_FALSE(o->creditsPanel->activeSelf());
  EXPECT_EQ(m.facade->lastBannerType, BannerType::none) << "closing brings no banner";
  ASSERT_TRUE(Tap(m.rt, scenes::MenuScreens::ScreenButton(*o, "Privacy")));
  EXPECT_TRUE(m.rt.log().Contains("No address is set for the privacy policy; nothing opened"));

  m.fw().StartMainMenuScreen();
  EXPECT_FALSE(o->visible);
}

TEST(OptionsScreen, WithoutTheWaitPanelManagerNoBannerIsShownOrHidden) {
  // The facade exists, so it could take a banner request; the missing _ads_manager alone has to
  // hold it back. The test above covers the case with both.
  Menus m(true, false);
  m.facade->lastBannerType = BannerType::smartBanner;  // a marker only a banner request changes
  auto* o = m.Options();
  // Leaving the screen is checked along with showing it, since the hide on the way out depends on
  // the same manager.
  m.fw().StartMainMenuScreen();
  EXPECT_EQ(m.facade->lastBannerType, BannerType::smartBanner);
  EXPECT_FALSE(o->visible);
}

TEST(NetworkScreen, ShowsTheDeviceAddressAndThePort) {
  Menus m(false, false);
  // Set before the lobby opens, and followed by a step, so the address is there when the text is
  // filled. The port in that text comes from the 7777 in Menus.
  m.fw().set_deviceAddress("10.0.0.5");
  m.fw().StartNetworkGameScreen();
  m.rt.Step();
  auto* info = m.fw().currentScreen()->gameObject()->FindChild("MyInfo")->GetComponent<engine::Text>();
  EXPECT_EQ(info->text(), "IP: 10.0.0.5\nPort: 7777");
  // Each tap looks its button up on the screen that is current at that moment. Two screens have a
  // "Join": the lobby's opens JoinGame, and JoinGame's own ends on ConnectionLost in this setup.
  ASSERT_TRUE(Tap(m.rt, scenes::MenuScreens::ScreenButton(*m.fw().currentScreen(), "Join")));
  EXPECT_EQ(m.fw().currentScreen()->kind(), ScreenKind::JoinGame);
  ASSERT_TRUE(Tap(m.rt, scenes::MenuScreens::ScreenButton(*m.fw().currentScreen(), "Join")));
  EXPECT_EQ(m.fw().currentScreen()->kind(), ScreenKind::ConnectionLost);
  ASSERT_TRUE(Tap(m.rt, scenes::MenuScreens::ScreenButton(*m.fw().currentScreen(), "Back")));
  EXPECT_EQ(m.fw().currentScreen()->kind(), ScreenKind::MainMenu);
}

}  // namespace
