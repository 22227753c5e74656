#include "platform/engine/rect_transform.h"

#include "platform/engine/game_object.h"
#include "platform/engine/runtime.h"

namespace ringside::engine {

namespace {
const RectTransform* ParentRect(const GameObject* o) {
  for (GameObject* p = o->parent(); p; p = p->parent())
    if (auto* r = p->GetComponent<RectTransform>()) return r;
  return nullptr;
}
}  // namespace

Rect RectTransform::WorldRect() const {
  Rect parent;
  Vector2 scale{1, 1};
  if (const RectTransform* pr = gameObject() ? ParentRect(gameObject()) : nullptr) {
    parent = pr->WorldRect();
    // The parent's own scale is already in its rectangle; offsets inside it scale alike.
    scale = pr->localScale;
  } else if (gameObject()) {
    const Vector2 screen = runtime().app().screen_size();
    parent = {0, 0, screen.x, screen.y};
  }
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

Vector2 RectTransform::WorldPosition() const {
  const Rect r = WorldRect();
  return {r.x + pivot.x * r.width, r.y + pivot.y * r.height};
}

}  // namespace ringside::engine
