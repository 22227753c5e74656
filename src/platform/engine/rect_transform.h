#pragma once
// Layout of a UI element relative to its parent's rectangle.
//
// The element's rectangle: anchors are fractions of the parent rectangle; the pivot is a fraction
// of the element's own rectangle; anchoredPosition is the pivot's offset from the anchor point;
// sizeDelta adds to the size spanned by the anchors. A RectTransform without a RectTransform
// parent is laid out in the screen (Application::screen_size). Scale multiplies the size of the
// element and of everything under it. Rotation turns the element about its pivot; it does not
// change the rectangle (layout stays axis-aligned), only the way the element points.
//
//   arrow->set_up(target->WorldPosition() - arrow->WorldPosition());   // aim, then move
//   copy->SetParent(overlay, /*worldPositionStays=*/true);             // stays where it is drawn
#include "platform/engine/component.h"
#include "platform/engine/ui_types.h"

namespace ringside::engine {

class RectTransform : public Cloneable<RectTransform> {
 public:
  RectTransform() : Cloneable(kRectTransformKind) {}
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition{};
  Vector2 sizeDelta{100, 100};
  Vector2 localScale{1, 1};
  float rotation = 0;  // degrees about the pivot, counter-clockwise

  // The rectangle on screen, after the layout of every parent.
  Rect WorldRect() const;
  // The rectangle on screen given the world rectangle and the scale of the nearest parent with a
  // RectTransform (the screen and 1 without one): one step of WorldRect, for callers that keep
  // the parents' rectangles at hand (inline: a picture of the screen works out many).
  Rect WorldRectIn(const Rect& parent, Vector2 parentScale) const;
  // Where the pivot sits on screen.
  Vector2 WorldPosition() const;
  // Moves the pivot to `position` on screen by changing anchoredPosition (anchors stay).
  void SetWorldPosition(Vector2 position);
  // The pivot's offset from the parent's pivot (the screen's centre without a parent rectangle),
  // in the parent's units, that is before the parent's scale.
  Vector2 localPosition() const;
  void set_localPosition(Vector2 position);
  // The direction the element's top points to, as a unit vector.
  Vector2 up() const;
  // Turns the element so that its top points along `direction`; a zero direction changes nothing.
  void set_up(Vector2 direction);
  // Re-parents the object; with `worldPositionStays` the pivot keeps its place on screen (the
  // scale and the rotation are kept as values, not recomputed).
  void SetParent(GameObject* parent, bool worldPositionStays);
};

inline Rect RectTransform::WorldRectIn(const Rect& parent, Vector2 scale) const {
  const float ax = parent.x + anchorMin.x * parent.width;
  const float ay = parent.y + anchorMin.y * parent.height;
  const float aw = (anchorMax.x - anchorMin.x) * parent.width;
  const float ah = (anchorMax.y - anchorMin.y) * parent.height;
  const float w = (aw + sizeDelta.x * scale.x) * localScale.x;
  const float h = (ah + sizeDelta.y * scale.y) * localScale.y;
  // Pivot position: the anchor reference point (pivot fraction along the anchor span) plus offset.
  const float px = ax + pivot.x * aw + anchoredPosition.x * scale.x;
  const float py = ay + pivot.y * ah + anchoredPosition.y * scale.y;
  return {px - pivot.x * w, py - pivot.y * h, w, h};
}

template <>
inline constexpr std::uint8_t kKindOf<RectTransform> = kRectTransformKind;

}  // namespace ringside::engine
