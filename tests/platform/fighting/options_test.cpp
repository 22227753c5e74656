/*
 * Checks that the fighting framework keeps its options in the runtime's preference store and that
 * the options screen reads and changes them. Two tests use bare runtimes, because they decide what
 * the store holds before LoadConfig applies it over the file's values. The third builds the scene
 * through the shared fixture and drives an options screen made from a template of its own.
 */
#include <gtest/gtest.h>

#include "platform/engine/preference_store.h"
#include "platform/fighting/fighting_fixture.h"
#include "platform/fighting/options_screen.h"
#include "support/test_runtime.h"

namespace ringside::testing {
namespace {

using fighting::AIEngine;
using fighting::Framework;

// The framework's options go to its own keys and come back in the next run.
TEST(FrameworkOptions, SurviveARestart) {
  TempDir dir;
  {
    // The inner scope ends this runtime before the second one opens the same folder, so the values
    // can reach the next run only through what was stored.
    engine::Runtime rt({.data_dir = dir.path()});
    Framework& fw = Framework::Of(rt);
    fw.LoadConfig(ShippedFightingConfig());
    fw.SetMusicVolume(0.25f);
    fw.SetSoundsVolume(2.0f);  // clamped
    fw.SetAIDifficulty(4);
    fw.SetAIDifficulty(99);  // refused
    fw.SetAIEngine(AIEngine::FuzzyAI);
    fw.SetDebugMode(true);
    fw.SetMusic(false);
    fw.UnlockCharacterInVersusMode(fw.config->characters[0]);
    EXPECT_TRUE(rt.log().Contains("AI difficulty 99 is not in the difficulty table"));
  }
  engine::Runtime rt({.data_dir = dir.path()});
  Framework& fw = Framework::Of(rt);
  // The same file configuration is loaded again, so difficulty 4, which is not the file's default,
  // can only come from the store.
  fw.LoadConfig(ShippedFightingConfig());
  const fighting::GlobalConfig& c = *fw.config;
  EXPECT_FLOAT_EQ(c.musicVolume, 0.25f);
  EXPECT_FLOAT_EQ(c.soundsVolume, 1.0f);
  EXPECT_EQ(c.selectedDifficulty, 4);
  EXPECT_EQ(fw.GetAIDifficulty()->difficultyName, "Champion");
  EXPECT_EQ(c.aiEngine, AIEngine::FuzzyAI);
  EXPECT_TRUE(c.debugMode);
  EXPECT_FALSE(c.music);
  EXPECT_TRUE(c.soundfx);
  EXPECT_EQ(rt.prefs().GetInt("DifficultyLevel", -1), 4);
  EXPECT_EQ(rt.prefs().GetInt("AIEngine", -1), 1);
  EXPECT_EQ(rt.prefs().GetString("UCVM", ""), c.characters[0].id);
}

// A stored entry or engine this configuration lacks keeps the file's default; a volume is clamped.
TEST(FrameworkOptions, StoredValuesOutOfRangeAreNotTaken) {
  engine::Runtime rt;
  // Stored values must be in place before LoadConfig, which reads them: 17 and 5 give way to the
  // file's choices, while -3 is clamped to 0.
  rt.prefs().SetInt("DifficultyLevel", 17);
  rt.prefs().SetInt("AIEngine", 5);
  rt.prefs().SetFloat("MusicVolume", -3);
  Framework& fw = Framework::Of(rt);
  const fighting::GlobalConfig file = ShippedFightingConfig();
  fw.LoadConfig(file);
  EXPECT_EQ(fw.config->selectedDifficulty, file.selectedDifficulty);
  EXPECT_EQ(fw.config->aiEngine, file.aiEngine);
  EXPECT_FLOAT_EQ(fw.config->musicVolume, 0.0f);
}

// The options screen puts the options on its controls and its handlers change them.
TEST_F(FightingTest, OptionsScreenControls) {
  fighting::ScreenTemplates t;
  // The template fills these when the screen is created, so they are empty until
  // StartOptionsScreen has run.
  engine::Weak<engine::Slider> music, difficulty;
  engine::Weak<engine::Text> name, engineName;
  t[static_cast<std::size_t>(fighting::ScreenKind::Options)] = [&](engine::GameObject* parent) -> fighting::Screen* {
    engine::GameObject* o = rt.CreateObject("Options", parent);
    o->SetActive(false);
    auto* s = o->AddComponent<fighting::OptionsScreen>();
    s->musicSlider = music = rt.CreateObject("Music", o)->AddComponent<engine::Slider>();
    s->difficultySlider = difficulty = rt.CreateObject("Difficulty", o)->AddComponent<engine::Slider>();
    s->difficultyName = name = rt.CreateObject("Name", o)->AddComponent<engine::Text>();
    s->aiEngineName = engineName = rt.CreateObject("Engine", o)->AddComponent<engine::Text>();
    return s;
  };
  Build(t);
  fw.StartOptionsScreen();
  auto* screen = dynamic_cast<fighting::OptionsScreen*>(fw.currentScreen());
  ASSERT_NE(screen, nullptr);
  screen->RefreshControls();
  EXPECT_FLOAT_EQ(music->value(), fw.config->musicVolume);
  EXPECT_EQ(difficulty->maxValue, 5);
  EXPECT_EQ(name->text(), "Contender");
  EXPECT_EQ(engineName->text(), "Random");
  screen->ToggleAIEngine();
  EXPECT_EQ(engineName->text(), "Fuzzy");
  screen->SetDifficulty(5);
  EXPECT_EQ(name->text(), "Legend");
  // Right on the music slider moves it by sliderSpeed of its range.
  screen->HighlightOption(music.Get());
  // The press waits until the navigation call below takes it. Left lowers the slider by 0.1 while
  // the configured volume stays where it was, which is why the two are compared with that offset.
  fw.PressMenuButton(fighting::MenuButton::Left);
  screen->DefaultNavigationSystem({}, {}, nullptr, {});
  EXPECT_NEAR(music->value(), fw.config->musicVolume - 0.1f, 1e-5);
}

}  // namespace
}  // namespace ringside::testing
