/*
 * An on/off value that stores a change before announcing it, so a listener that sets the same
 * state again returns at once instead of looping.
 */
#pragma once
#include "platform/engine/component.h"
#include "platform/engine/ui_event.h"

namespace ringside::engine {

class Toggle : public Cloneable<Toggle> {
 public:
  Toggle() : Cloneable(kToggleKind) {}
  bool interactable = true;
  UiEvent<bool> onValueChanged;

  bool isOn() const { return is_on_; }
  void set_isOn(bool on) {
    if (on == is_on_) return;
    is_on_ = on;
    onValueChanged.Invoke(on);
  }

 private:
  bool is_on_ = false;
};
template <>
inline constexpr std::uint8_t kKindOf<Toggle> = kToggleKind;

}  // namespace ringside::engine
