#include "platform/engine/hit_test.h"

#include <algorithm>
#include <utility>

#include "platform/engine/canvas.h"
#include "platform/engine/graphic.h"
#include "platform/engine/runtime.h"

namespace ringside::engine {

namespace {

// The kinds of component an object holds that a tap asks about, by the components' tags: a cast
// over every component of every object is what taking the picture would spend most on.
unsigned Kinds(const GameObject& o) {
  unsigned kinds = 0;
  for (const auto& c : o.components()) kinds |= c->kinds();
  return kinds;
}

int SortingOrder(const GameObject* o) {
  for (; o; o = o->parent())
    if (const auto* c = o->GetComponent<Canvas>()) return c->sortingOrder;
  return 0;
}

bool Within(const GameObject* o, const GameObject* root) {
  for (; o; o = o->parent())
    if (o == root) return true;
  return false;
}

bool Contains(const Rect& r, Vector2 p) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

bool Pressable(const Button& b) { return b.interactable && b.isActiveAndEnabled(); }

}  // namespace

std::string_view TapBlockText(TapBlock block) {
  switch (block) {
    case TapBlock::None: return "reached";
    case TapBlock::Inactive: return "inactive";
    case TapBlock::NotInteractable: return "not interactable";
    case TapBlock::Covered: return "covered by a panel drawn over it";
    case TapBlock::UnderFullScreenAd: return "under a full-screen ad";
  }
  return "?";
}

TapMap::TapMap(Runtime& rt, GameObject* alsoDrawn) : paused_(rt.application_paused()) {
  bool drawnAlready = !alsoDrawn;
  const GameObject* alsoRoot = alsoDrawn;
  while (alsoRoot && alsoRoot->parent()) alsoRoot = alsoRoot->parent();
  for (const auto& root : rt.roots()) {
    drawnAlready = drawnAlready || root.get() == alsoRoot;
    Visit(*root, 0, npos);
  }
  if (!drawnAlready) Visit(*alsoDrawn, SortingOrder(alsoDrawn->parent()), npos);
}

void TapMap::Visit(GameObject& o, int parentOrder, std::size_t up) {
  if (!o.activeInHierarchy()) return;
  const unsigned kinds = Kinds(o);
  const auto* canvas = kinds & kCanvasKind ? o.GetComponent<Canvas>() : nullptr;
  const int order = canvas ? canvas->sortingOrder : parentOrder;
  const std::size_t index = drawn_.size();
  drawn_.push_back({&o, order, index});
  kinds_.push_back(kinds);
  layout_.push_back({kinds & kRectTransformKind ? o.GetComponent<RectTransform>() : nullptr, up});
  if (kinds & kGraphicKind) catchers_.push_back({index});
  for (const auto& child : o.children()) Visit(*child, order, index);
  drawn_[index].end = drawn_.size() - 1;
}

// The parents' rectangles are worked out once for the whole picture rather than again up the
// chain for every button and catcher under them: the same steps, so the same figures.
Rect TapMap::WorldRectOf(std::size_t index) const {
  Layout& l = layout_[index];
  if (l.known) return l.world;
  std::size_t up = l.up;
  while (up != npos && !layout_[up].rect) up = layout_[up].up;
  // Without a drawn parent rectangle the chain may still hold one outside the picture.
  l.world = up != npos ? l.rect->WorldRectIn(WorldRectOf(up), layout_[up].rect->localScale) : l.rect->WorldRect();
  l.known = true;
  return l.world;
}

bool TapMap::CatchesAt(const Catcher& c, Vector2 p) const {
  if (c.catches < 0) {
    const GameObject* o = drawn_[c.index].object;
    const auto* g = o->GetComponent<Graphic>();
    const bool catches = g && g->raycastTarget && g->isActiveAndEnabled() && layout_[c.index].rect;
    c.catches = catches ? 1 : 0;
    if (catches) c.rect = WorldRectOf(c.index);
  }
  return c.catches == 1 && Contains(c.rect, p);
}

std::size_t TapMap::IndexOf(const GameObject& object) const {
  for (std::size_t i = 0; i < drawn_.size(); ++i)
    if (drawn_[i].object == &object) return i;
  return npos;
}

bool TapMap::HoldsButton(std::size_t index) const { return index < kinds_.size() && (kinds_[index] & kButtonKind); }

TapReach TapMap::Reach(const Button& button) const {
  const GameObject* o = button.gameObject();
  if (!o->activeInHierarchy() || !button.isActiveAndEnabled()) return {TapBlock::Inactive};
  const std::size_t index = IndexOf(*o);
  // Active but not drawn: a subtree outside the runtime's roots that the map was not told of.
  if (index == npos) return {TapBlock::Inactive};
  return Reach(index);
}

TapReach TapMap::Reach(std::size_t index) const {
  const Drawn& b = drawn_[index];
  const auto* button = b.object->GetComponent<Button>();
  if (!button || !button->isActiveAndEnabled()) return {TapBlock::Inactive};
  if (!button->interactable) return {TapBlock::NotInteractable};
  const TapReach open{paused_ ? TapBlock::UnderFullScreenAd : TapBlock::None};
  if (!layout_[index].rect) return open;
  const Rect rect = WorldRectOf(index);
  const Vector2 centre{rect.x + rect.width / 2, rect.y + rect.height / 2};
  const GameObject* cover = nullptr;
  int coverOrder = 0;
  for (const Catcher& c : catchers_) {
    const Drawn& d = drawn_[c.index];
    if (d.order < b.order || (c.index >= index && c.index <= b.end)) continue;
    if (c.index < index && (d.order == b.order || Within(b.object, d.object))) continue;
    // The topmost of the covering ones is the one to name: the highest order, then drawn last.
    if ((!cover || d.order >= coverOrder) && CatchesAt(c, centre)) {
      cover = d.object;
      coverOrder = d.order;
    }
  }
  return cover ? TapReach{TapBlock::Covered, cover} : open;
}

const GameObject* TapMap::CatcherAt(Vector2 point) const {
  const Catcher* top = nullptr;
  for (const Catcher& c : catchers_)
    if ((!top || drawn_[c.index].order >= drawn_[top->index].order) && CatchesAt(c, point)) top = &c;
  return top ? drawn_[top->index].object : nullptr;
}

Button* TapMap::ButtonAt(Vector2 point) const {
  if (paused_) return nullptr;
  for (const GameObject* o = CatcherAt(point); o; o = o->parent())
    if (auto* b = o->GetComponent<Button>()) return Pressable(*b) ? b : nullptr;
  return nullptr;
}

}  // namespace ringside::engine
