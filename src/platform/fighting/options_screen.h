#pragma once
// The framework's options screen: volumes, AI difficulty and engine, debug mode, controls.
// The handlers write the framework's options (and so its preference keys); RefreshControls
// puts the current options on the controls, which a screen does when it is shown.
#include "platform/engine/button.h"
#include "platform/engine/slider.h"
#include "platform/engine/text.h"
#include "platform/engine/toggle.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::fighting {

class OptionsScreen : public Screen {
 public:
  engine::Weak<engine::Slider> musicSlider, soundSlider, difficultySlider;
  engine::Weak<engine::Text> difficultyName, aiEngineName;
  engine::Weak<engine::Toggle> debugModeToggle;
  engine::Weak<engine::Button> changeControlsButton, cancelButton;
  float sliderSpeed = 0.1f;  // share of a slider's range one left/right press moves it

  virtual void SetMusicVolume(float volume) { framework().SetMusicVolume(volume); }
  virtual void SetSoundVolume(float volume) { framework().SetSoundsVolume(volume); }
  // The difficulty slider's value is the entry's index.
  virtual void SetDifficulty(float value);
  virtual void ToggleAIEngine();
  virtual void SetDebugMode(bool on) { framework().SetDebugMode(on); }
  // The controls screen is not part of this game; the button is shown only when the input
  // configuration allows it.
  virtual void ChangeControls() {}
  virtual void GoToMainMenu() { framework().StartMainMenuScreen(); }

  // Sliders from the volumes; the difficulty slider 0 .. entries - 1 in whole steps at the
  // current entry, with its name; "Random" or "Fuzzy"; the debug toggle; the controls button.
  void RefreshControls();
  static const char* AIEngineName(AIEngine engine) { return engine == AIEngine::RandomAI ? "Random" : "Fuzzy"; }

 protected:
  void MoveSideways(engine::Component* option, int direction) override;
};

}  // namespace ringside::fighting
