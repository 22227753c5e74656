#pragma once
#include "platform/engine/component.h"
#include "platform/engine/ui_event.h"

namespace ringside::engine {

class Button : public Cloneable<Button> {
 public:
  Button() : Cloneable(kButtonKind) {}
  bool interactable = true;
  UiEvent<> onClick;

  // What a tap does: runs the listeners when the button can be pressed. Returns whether it ran.
  bool Press() {
    if (!interactable || !isActiveAndEnabled()) return false;
    onClick.Invoke();
    return true;
  }
};
template <>
inline constexpr std::uint8_t kKindOf<Button> = kButtonKind;

}  // namespace ringside::engine
