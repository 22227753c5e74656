#include "platform/engine/hit_test.h"

#include <algorithm>
#include <utility>

#include "platform/engine/canvas.h"
#include "platform/engine/graphic.h"
#include "platform/engine/runtime.h"

namespace ringside::engine {

namespace {

int SortingOrder(const GameObject* o) {
  for (; o; o = o->parent())
    if (const auto* c = o->GetComponent<Canvas>()) return c->sortingOrder;
  return 0;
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

namespace {
// A player reads the screen several times a second, and a picture of a menu is larger than the
// allocator keeps at hand: the storage of the last picture taken on a thread serves the next.
thread_local std::vector<TapMap::Drawn> t_spare;
thread_local std::vector<std::size_t> t_spareCatchers;
}  // namespace

TapMap::TapMap(Runtime& rt, GameObject* alsoDrawn) : paused_(rt.application_paused()), alsoDrawn_(alsoDrawn) {
  drawn_.swap(t_spare);
  drawn_.clear();
  catchers_.swap(t_spareCatchers);
  catchers_.clear();
  bool drawnAlready = !alsoDrawn;
  const GameObject* alsoRoot = alsoDrawn;
  while (alsoRoot && alsoRoot->parent()) alsoRoot = alsoRoot->parent();
  for (const auto& root : rt.roots()) {
    drawnAlready = drawnAlready || root.get() == alsoRoot;
    if (root->activeInHierarchy()) Visit(*root, 0, npos);
  }
  if (!drawnAlready && alsoDrawn->activeInHierarchy()) Visit(*alsoDrawn, SortingOrder(alsoDrawn->parent()), npos);
}

TapMap::~TapMap() {
  if (drawn_.capacity() > t_spare.capacity()) t_spare.swap(drawn_);
  if (catchers_.capacity() > t_spareCatchers.capacity()) t_spareCatchers.swap(catchers_);
}

// `o` is active in the hierarchy (the callers look before the call).
void TapMap::Visit(GameObject& o, int order, std::size_t up) {
  // One pass over the components gives their kinds and, as GetComponent would find them (the
  // first of each kind not being destroyed), the canvas, the rectangle and the graphic: a cast
  // or a search per kind over every object is what taking the picture would spend most on.
  unsigned kinds = 0;
  const Canvas* canvas = nullptr;
  const RectTransform* rect = nullptr;
  const Graphic* graphic = nullptr;
  for (const auto& c : o.components()) {
    const unsigned k = c->kinds();
    if (k == 0) continue;
    kinds |= k;
    if (c->destroying()) continue;
    if ((k & kCanvasKind) && !canvas) canvas = static_cast<const Canvas*>(c.get());
    if ((k & kRectTransformKind) && !rect) rect = static_cast<const RectTransform*>(c.get());
    if ((k & kGraphicKind) && !graphic) graphic = static_cast<const Graphic*>(c.get());
  }
  if (canvas) order = canvas->sortingOrder;
  const bool catcher = rect && graphic && graphic->raycastTarget && graphic->isActiveAndEnabled();
  // A leaf that neither catches taps nor holds a button is nothing a tap asks about.
  if (!catcher && !(kinds & kButtonKind) && o.children().empty() && &o != alsoDrawn_) return;
  const std::size_t index = drawn_.size();
  drawn_.emplace_back(&o, order, index, up, kinds, rect);
  if (catcher) {
    topCatcherOrder_ = catchers_.empty() ? order : std::max(topCatcherOrder_, order);
    catchers_.push_back(index);
  }
  if (kinds & kButtonKind) {
    (lastButton_ == npos ? firstButton_ : drawn_[lastButton_].nextButton_) = index;
    lastButton_ = index;
  }
  for (const auto& child : o.children())
    if (child->activeInHierarchy()) Visit(*child, order, index);
  drawn_[index].end = drawn_.size() - 1;
}

// The parents' rectangles are worked out once for the whole picture rather than again up the
// chain for every button and catcher under them: the same steps, so the same figures.
Rect TapMap::WorldRectOf(std::size_t index) const {
  const Drawn& d = drawn_[index];
  if (d.placed_) return d.world_;
  std::size_t up = d.up;
  while (up != npos && !drawn_[up].rect) up = drawn_[up].up;
  // Without a drawn parent rectangle the chain may still hold one outside the picture.
  d.world_ = up != npos ? d.rect->WorldRectIn(WorldRectOf(up), drawn_[up].rect->localScale) : d.rect->WorldRect();
  d.placed_ = true;
  return d.world_;
}

// Down the object's chain of parents from the top, stepping over whole subtrees of the picture.
std::size_t TapMap::IndexOf(const GameObject& object) const {
  const GameObject* chain[kIndexDepth];  // the object, its parent, ..., its root
  std::size_t depth = 0;
  for (const GameObject* o = &object; o; o = o->parent()) {
    if (depth == kIndexDepth) return IndexOfByScan(object);
    chain[depth++] = o;
  }
  const std::size_t i = Descend(chain, depth);
  // `alsoDrawn` drawn apart after the roots: what lies under it is found from it.
  if (i == npos && alsoDrawn_)
    for (std::size_t k = 0; k < depth; ++k)
      if (chain[k] == alsoDrawn_) return Descend(chain, k + 1);
  return i;
}

// The entry of chain[0], looked for among the top entries of the picture by chain[depth - 1],
// then among that one's children by chain[depth - 2], and so on.
std::size_t TapMap::Descend(const GameObject* const* chain, std::size_t depth) const {
  std::size_t i = 0, stop = drawn_.size();
  for (std::size_t k = depth; k-- > 0;) {
    while (i < stop && drawn_[i].object != chain[k]) i = drawn_[i].end + 1;
    if (i == stop) return npos;
    if (k == 0) return i;
    stop = drawn_[i].end + 1;
    ++i;
  }
  return npos;
}

std::size_t TapMap::IndexOfByScan(const GameObject& object) const {
  for (std::size_t i = 0; i < drawn_.size(); ++i)
    if (drawn_[i].object == &object) return i;
  return npos;
}

TapReach TapMap::Reach(const Button& button) const {
  const GameObject* o = button.gameObject();
  if (!o->activeInHierarchy() || !button.isActiveAndEnabled()) return {TapBlock::Inactive};
  const std::size_t index = IndexOf(*o);
  // Active but not drawn: a subtree outside the runtime's roots that the map was not told of.
  if (index == npos) return {TapBlock::Inactive};
  return Reach(index);
}

TapReach TapMap::Reach(std::size_t index) const { return Reach(index, false); }

TapBlock TapMap::BlockOf(std::size_t index) const { return Reach(index, true).block; }

TapReach TapMap::Reach(std::size_t index, bool anyCover) const {
  const Drawn& b = drawn_[index];
  const auto* button = b.object->GetComponent<Button>();
  if (!button || !button->isActiveAndEnabled()) return {TapBlock::Inactive};
  if (!button->interactable) return {TapBlock::NotInteractable};
  const TapReach open{paused_ ? TapBlock::UnderFullScreenAd : TapBlock::None};
  if (!b.rect) return open;
  const Rect rect = WorldRectOf(index);
  const Vector2 centre{rect.x + rect.width / 2, rect.y + rect.height / 2};
  if (anyCover && lastCover_ != npos && Over(lastCover_, index) && CatchesAt(lastCover_, centre))
    return {TapBlock::Covered, drawn_[lastCover_].object};
  // The topmost of the covering ones is the one to name: the highest order, then drawn last.
  std::size_t cover = npos;
  // True when the search is over.
  auto consider = [&](std::size_t c) {
    if ((cover != npos && drawn_[c].order < drawn_[cover].order) || !CatchesAt(c, centre)) return false;
    cover = c;
    return anyCover;
  };
  // Drawn before it, only a catcher of a higher order covers it: none does when no catcher of
  // the picture has one.
  bool done = false;
  auto k = catchers_.begin();
  if (topCatcherOrder_ > b.order)
    for (; k != catchers_.end() && *k < index && !done; ++k) done = Over(*k, index) && consider(*k);
  // Its own subtree never covers it: on from the first catcher after it.
  for (k = std::upper_bound(k, catchers_.end(), b.end); k != catchers_.end() && !done; ++k)
    done = Over(*k, index) && consider(*k);
  if (cover == npos) return open;
  if (anyCover) lastCover_ = cover;
  return {TapBlock::Covered, drawn_[cover].object};
}

const GameObject* TapMap::CatcherAt(Vector2 point) const {
  std::size_t top = npos;
  for (const std::size_t c : catchers_)
    if ((top == npos || drawn_[c].order >= drawn_[top].order) && CatchesAt(c, point)) top = c;
  return top == npos ? nullptr : drawn_[top].object;
}

Button* TapMap::ButtonAt(Vector2 point) const {
  if (paused_) return nullptr;
  for (const GameObject* o = CatcherAt(point); o; o = o->parent())
    if (auto* b = o->GetComponent<Button>()) return Pressable(*b) ? b : nullptr;
  return nullptr;
}

}  // namespace ringside::engine
