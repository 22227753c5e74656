#pragma once
// A drawn UI element with a colour (images and texts).
#include "platform/engine/component.h"
#include "platform/engine/ui_types.h"

namespace ringside::engine {

class Graphic : public Component {
 public:
  // Whether the graphic catches taps, so that what lies under it cannot be tapped. The stand-in
  // delivers no taps by position: this is read by whoever decides what a tap reaches.
  bool raycastTarget = true;

  const Color& color() const { return color_; }
  void set_color(Color c) { color_ = c; }

 private:
  Color color_{};
};

}  // namespace ringside::engine
