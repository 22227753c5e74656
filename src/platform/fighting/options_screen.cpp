/*
 * Carries option changes from the controls to the framework and copies the current options back
 * onto the controls. Each control is a weak reference checked before use, so a screen may leave
 * some out. Labels are filled from what the framework holds after a change, not from the value
 * passed in.
 */
#include "platform/fighting/options_screen.h"

#include <cmath>

#include "platform/engine/game_object.h"

namespace ringside::fighting {

void OptionsScreen::SetDifficulty(float value) {
  // Rounding a NaN or an infinity to an integer has no defined result, so such values are dropped;
  // 1.6 becomes entry 2.
  if (!std::isfinite(value)) return;
  Framework& fw = framework();
  fw.SetAIDifficulty(static_cast<std::int32_t>(std::lround(value)));
  if (engine::Text* t = difficultyName.Get())
    if (const DifficultySettings* d = fw.GetAIDifficulty()) t->set_text(d->difficultyName);
}

void OptionsScreen::ToggleAIEngine() {
  Framework& fw = framework();
  if (!fw.config) return;
  fw.SetAIEngine(fw.config->aiEngine == AIEngine::RandomAI ? AIEngine::FuzzyAI : AIEngine::RandomAI);
  if (engine::Text* t = aiEngineName.Get()) t->set_text(AIEngineName(fw.config->aiEngine));
}

void OptionsScreen::RefreshControls() {
  Framework& fw = framework();
  if (!fw.config) return;
  const GlobalConfig& c = *fw.config;
  if (engine::Slider* s = musicSlider.Get()) s->set_value(c.musicVolume);
  if (engine::Slider* s = soundSlider.Get()) s->set_value(c.soundsVolume);
  if (engine::Slider* s = difficultySlider.Get()) {
    // The range goes in before the value, so the index is not set against an older table's limits.
    s->minValue = 0;
    s->maxValue = static_cast<float>(c.difficultySettings.size()) - 1;
    s->wholeNumbers = true;
    s->set_value(static_cast<float>(c.selectedDifficulty));
    if (engine::Text* t = difficultyName.Get())
      if (const DifficultySettings* d = fw.GetAIDifficulty()) t->set_text(d->difficultyName);
  }
  if (engine::Text* t = aiEngineName.Get()) t->set_text(AIEngineName(c.aiEngine));
  if (engine::Toggle* t = debugModeToggle.Get()) t->set_isOn(c.debugMode);
  if (engine::Button* b = changeControlsButton.Get()) b->gameObject()->SetActive(c.inputs.allowChangeControls);
}

void OptionsScreen::MoveSideways(engine::Component* option, int direction) {
  auto* slider = dynamic_cast<engine::Slider*>(option);
  if (!slider) return;
  // At the default speed of 0.1, a slider from 0 to 1 moves by 0.1 a press; whole-number sliders
  // move one entry.
  const float step = slider->wholeNumbers ? 1.0f : sliderSpeed * (slider->maxValue - slider->minValue);
  slider->set_value(slider->value() + step * static_cast<float>(direction));
}

}  // namespace ringside::fighting
