#pragma once
// Layout of a UI element relative to its parent's rectangle.
//
// The element's rectangle: anchors are fractions of the parent rectangle; the pivot is a fraction
// of the element's own rectangle; anchoredPosition is the pivot's offset from the anchor point;
// sizeDelta adds to the size spanned by the anchors. A RectTransform without a RectTransform
// parent is laid out in the screen (Application::screen_size). Scale multiplies the size of the
// element and of everything under it.
#include "platform/engine/component.h"
#include "platform/engine/ui_types.h"

namespace ringside::engine {

class RectTransform : public Cloneable<RectTransform> {
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition{};
  Vector2 sizeDelta{100, 100};
  Vector2 localScale{1, 1};

  // The rectangle on screen, after the layout of every parent.
  Rect WorldRect() const;
  // Where the pivot sits on screen.
  Vector2 WorldPosition() const;
};

}  // namespace ringside::engine
