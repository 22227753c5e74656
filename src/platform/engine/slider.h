/*
 * Holds a control's number and reports real changes: set_value drops NaN, limits and optionally
 * rounds the input, and stores it before invoking the listeners, so they read the new value.
 */
#pragma once
#include <algorithm>
#include <cmath>

#include "platform/engine/component.h"
#include "platform/engine/ui_event.h"

namespace ringside::engine {

class Slider : public Cloneable<Slider> {
 public:
  Slider() : Cloneable(kSliderKind) {}
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  bool interactable = true;
  UiEvent<float> onValueChanged;

  float value() const { return value_; }
  // Clamped to [minValue, maxValue]; listeners run when the value changes.
  void set_value(float v) {
    if (std::isnan(v)) return;
    // std::clamp needs its low bound first, so the two limits are sorted in case minValue is the
    // larger.
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (wholeNumbers) v = std::round(v);
    if (v == value_) return;
    value_ = v;
    onValueChanged.Invoke(v);
  }

 private:
  float value_ = 0;
};
template <>
inline constexpr std::uint8_t kKindOf<Slider> = kSliderKind;

}  // namespace ringside::engine
