#pragma once
// A drawn UI element with a colour (images and texts).
#include "platform/engine/component.h"
#include "platform/engine/ui_types.h"

namespace ringside::engine {

class Graphic : public Component {
 public:
  Graphic() : Component(kGraphicKind) {}
  // Whether the graphic catches taps, so that what lies under it cannot be tapped. The stand-in
  // delivers no taps by position: this is read by whoever decides what a tap reaches.
  bool raycastTarget = true;

  const Color& color() const { return color_; }
  void set_color(Color c) { color_ = c; }

 protected:
  explicit Graphic(std::uint8_t kinds) : Component(static_cast<std::uint8_t>(kGraphicKind | kinds)) {}

 private:
  Color color_{};
};
template <>
inline constexpr std::uint8_t kKindOf<Graphic> = kGraphicKind;

}  // namespace ringside::engine
