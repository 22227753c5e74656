#include "platform/engine/rect_transform.h"

#include <cmath>
#include <numbers>

#include "platform/engine/game_object.h"
#include "platform/engine/runtime.h"

namespace ringside::engine {

namespace {
const RectTransform* ParentRect(const GameObject* o) {
  for (GameObject* p = o->parent(); p; p = p->parent())
    if (auto* r = p->GetComponent<RectTransform>()) return r;
  return nullptr;
}

// Where local positions are measured from, and the scale an offset inside the parent gets.
struct Frame {
  Vector2 origin;
  Vector2 scale{1, 1};
};
Frame ParentFrame(const RectTransform& r) {
  if (const RectTransform* pr = r.gameObject() ? ParentRect(r.gameObject()) : nullptr)
    return {pr->WorldPosition(), pr->localScale};
  if (!r.gameObject()) return {};
  const Vector2 screen = r.runtime().app().screen_size();
  return {{screen.x / 2, screen.y / 2}, {1, 1}};
}
// A parent scaled to nothing holds every child on one point: no offset can move it.
float Unscale(float offset, float scale) { return scale != 0 ? offset / scale : 0; }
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
  return WorldRectIn(parent, scale);
}

Vector2 RectTransform::WorldPosition() const {
  const Rect r = WorldRect();
  return {r.x + pivot.x * r.width, r.y + pivot.y * r.height};
}

void RectTransform::SetWorldPosition(Vector2 position) {
  // The pivot moves by the parent's scale times the change of anchoredPosition.
  const Vector2 now = WorldPosition();
  const Vector2 scale = ParentFrame(*this).scale;
  anchoredPosition.x += Unscale(position.x - now.x, scale.x);
  anchoredPosition.y += Unscale(position.y - now.y, scale.y);
}

Vector2 RectTransform::localPosition() const {
  const Frame f = ParentFrame(*this);
  const Vector2 w = WorldPosition();
  return {Unscale(w.x - f.origin.x, f.scale.x), Unscale(w.y - f.origin.y, f.scale.y)};
}

void RectTransform::set_localPosition(Vector2 position) {
  const Frame f = ParentFrame(*this);
  SetWorldPosition({f.origin.x + position.x * f.scale.x, f.origin.y + position.y * f.scale.y});
}

Vector2 RectTransform::up() const {
  const double radians = rotation * std::numbers::pi / 180;
  return {static_cast<float>(-std::sin(radians)), static_cast<float>(std::cos(radians))};
}

void RectTransform::set_up(Vector2 direction) {
  if (!std::isfinite(direction.x) || !std::isfinite(direction.y)) return;
  if (direction.x == 0 && direction.y == 0) return;
  // 0 - x rather than -x: straight down reads 180 degrees, not -180.
  rotation = static_cast<float>(std::atan2(0.0f - direction.x, direction.y) * 180 / std::numbers::pi);
}

void RectTransform::SetParent(GameObject* parent, bool worldPositionStays) {
  if (!gameObject()) return;
  const Vector2 before = WorldPosition();
  gameObject()->SetParent(parent);
  if (worldPositionStays) SetWorldPosition(before);
}

}  // namespace ringside::engine
