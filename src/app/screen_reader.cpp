#include "app/screen_reader.h"

#include <algorithm>
#include <limits>
#include <typeinfo>
#include <utility>

#include "platform/engine/canvas.h"
#include "platform/engine/graphic.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/text.h"
#include "platform/fighting/battle_gui.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::app {

namespace {

using engine::GameObject;

int SortingOrder(const GameObject* o) {
  for (; o; o = o->parent())
    if (const auto* c = o->GetComponent<engine::Canvas>()) return c->sortingOrder;
  return 0;
}

// The kinds of component an object holds that reading a screen asks about. Looking each kind
// up by a cast over every component of every object is what reading used to spend most on, so
// the kinds are told by the components' own types, each type worked out once (a scene has few).
enum Kind : unsigned { kCanvas = 1, kButton = 2, kGraphic = 4 };

unsigned Kinds(const GameObject& o) {
  thread_local std::vector<std::pair<const std::type_info*, unsigned>> known;
  unsigned kinds = 0;
  for (const auto& c : o.components()) {
    const engine::Component& component = *c;
    const std::type_info* type = &typeid(component);
    auto it = std::find_if(known.begin(), known.end(), [type](const auto& k) { return k.first == type; });
    if (it == known.end()) {
      const unsigned k = (dynamic_cast<const engine::Canvas*>(&component) ? kCanvas : 0u) |
                         (dynamic_cast<const engine::Button*>(&component) ? kButton : 0u) |
                         (dynamic_cast<const engine::Graphic*>(&component) ? kGraphic : 0u);
      it = known.insert(known.end(), {type, k});
    }
    kinds |= it->second;
  }
  return kinds;
}

// The order `o` is drawn at, given the order its parent is drawn at: its own canvas decides.
int OwnOrder(const GameObject& o, unsigned kinds, int parentOrder) {
  const auto* c = kinds & kCanvas ? o.GetComponent<engine::Canvas>() : nullptr;
  return c ? c->sortingOrder : parentOrder;
}

bool Within(const GameObject* o, const GameObject* root) {
  for (; o; o = o->parent())
    if (o == root) return true;
  return false;
}

bool Contains(const engine::Rect& r, engine::Vector2 p) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

// A graphic that may catch taps, numbered in drawing order (a walk of the roots in order, each
// tree in pre-order). Whether it does catch taps and where it lies, the dear part, are worked out
// only when a button's covering asks, once.
struct Catcher {
  const GameObject* object;
  int order;
  std::size_t seq;
  mutable signed char catches = -1;  // -1 not yet known
  mutable engine::Rect rect{};

  bool CatchesAt(engine::Vector2 p) const {
    if (catches < 0) {
      const auto* g = object->GetComponent<engine::Graphic>();
      const auto* r = g && g->raycastTarget && g->isActiveAndEnabled() ? object->GetComponent<engine::RectTransform>()
                                                                       : nullptr;
      catches = r ? 1 : 0;
      if (r) rect = r->WorldRect();
    }
    return catches == 1 && Contains(rect, p);
  }
};

// An active, enabled, interactable button, before the covering check: what it takes to name
// it is worked out only for the ones that stay. `seq` to `end` are its own and its children's
// numbers in the walk.
struct Candidate {
  GameObject* object;
  engine::Button* button;
  int order;
  std::size_t seq, end;
};

// A tap at the button's centre reaches the topmost catcher there: one of a higher order, or of
// the same order drawn after it (a panel put up over a screen's buttons in the same canvas). The
// button's own graphics and those of what holds it do not count.
bool Covered(const Candidate& b, const std::vector<Catcher>& catchers) {
  const auto* r = b.object->GetComponent<engine::RectTransform>();
  if (!r) return false;  // no layout: nothing can lie over it
  const engine::Rect rect = r->WorldRect();
  const engine::Vector2 centre{rect.x + rect.width / 2, rect.y + rect.height / 2};
  for (const Catcher& c : catchers) {
    if (c.order < b.order || (c.seq >= b.seq && c.seq <= b.end)) continue;
    if (c.seq < b.seq && (c.order == b.order || Within(b.object, c.object))) continue;
    if (c.CatchesAt(centre)) return true;
  }
  return false;
}

// The walk: every graphic as a catcher, and the buttons a tap may reach: all of the screen's
// own (under `screen`), and those of other roots drawn above `screenOrder` (a tutorial's
// highlighted copies, a dialog). The rest of the screen's own root only catches taps.
struct Walk {
  const GameObject* screen;
  int screenOrder;
  std::vector<Candidate> own, others;
  std::vector<Catcher> catchers;
  std::size_t next = 0;

  void Visit(GameObject& o, int parentOrder, bool inScreen, bool inOwnRoot) {
    if (!o.activeInHierarchy()) return;
    const unsigned kinds = Kinds(o);
    const int order = OwnOrder(o, kinds, parentOrder);
    inScreen = inScreen || &o == screen;
    const std::size_t seq = next++;
    std::vector<Candidate>* into = inScreen ? &own : (!inOwnRoot && order > screenOrder ? &others : nullptr);
    std::size_t at = SIZE_MAX;
    if (into && (kinds & kButton))
      if (auto* b = o.GetComponent<engine::Button>(); b && b->interactable && b->isActiveAndEnabled()) {
        at = into->size();
        into->push_back({&o, b, order, seq, seq});
      }
    if (kinds & kGraphic) catchers.push_back({&o, order, seq});
    for (const auto& child : o.children()) Visit(*child, order, inScreen, inOwnRoot);
    if (at != SIZE_MAX) (*into)[at].end = next - 1;
  }
};

// The name of `child` among its siblings: "#n" for the n-th of a shared name.
std::string Step(const GameObject& child) {
  int n = 1;
  if (const GameObject* parent = child.parent())
    for (const auto& sibling : parent->children()) {
      if (sibling.get() == &child) break;
      if (sibling->name() == child.name()) ++n;
    }
  return n == 1 ? child.name() : child.name() + "#" + std::to_string(n);
}

// The path of `o` below `base`, which starts as `path`.
std::string PathBelow(const GameObject& o, const GameObject& base, std::string path) {
  std::vector<const GameObject*> chain;
  for (const GameObject* at = &o; at != &base; at = at->parent()) chain.push_back(at);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    std::string step = Step(**it);
    path = path.empty() ? std::move(step) : path + "/" + step;
  }
  return path;
}

// The buttons a tap reaches on the top screen, before they are named: the screen's own, then
// those other roots draw above it, each in tree order.
struct Reach {
  GameObject* screenObject = nullptr;
  std::vector<Candidate> found;
  std::vector<GameObject*> base;  // of each found one: the screen's object or the root it is under
  std::vector<Catcher> catchers;

  Reach(engine::Runtime& rt, fighting::Screen& screen) : screenObject(screen.gameObject()) {
    const GameObject* own = screenObject;
    while (own->parent()) own = own->parent();
    Walk walk{screenObject, SortingOrder(screenObject), {}, {}, {}};
    std::vector<GameObject*> otherBase;
    bool ownWalked = false;
    for (const auto& root : rt.roots()) {
      const std::size_t before = walk.others.size();
      ownWalked = ownWalked || root.get() == own;
      walk.Visit(*root, 0, false, root.get() == own);
      otherBase.resize(otherBase.size() + walk.others.size() - before, root.get());
    }
    // A screen outside the runtime's roots still offers its own buttons.
    if (!ownWalked)
      walk.Visit(*screenObject, screenObject->parent() ? SortingOrder(screenObject->parent()) : 0, true, true);
    found = std::move(walk.own);
    base.assign(found.size(), screenObject);
    found.insert(found.end(), walk.others.begin(), walk.others.end());
    base.insert(base.end(), otherBase.begin(), otherBase.end());
    catchers = std::move(walk.catchers);
  }
  bool reachable(std::size_t i) const { return !Covered(found[i], catchers); }
};

GameObject* FindPath(GameObject& root, std::string_view path) {
  GameObject* at = &root;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    GameObject* next = nullptr;
    for (const auto& child : at->children())
      if (Step(*child) == part) {
        next = child.get();
        break;
      }
    if (!next) return nullptr;
    at = next;
  }
  return at;
}

}  // namespace

fighting::Screen* TopScreen(engine::Runtime& rt) {
  fighting::Framework& fw = fighting::Framework::Of(rt);
  if (!fw.host()) return nullptr;
  fighting::BattleGUI* gui = fw.battleGUI();
  if (fighting::Screen* pause = gui ? gui->pauseScreenInstance() : nullptr; pause && pause->IsVisible()) return pause;
  return fw.currentScreen();
}

std::string_view ScreenName(engine::Runtime& rt, fighting::Screen& top) {
  fighting::BattleGUI* gui = fighting::Framework::Of(rt).battleGUI();
  return gui && &top == gui->pauseScreenInstance() ? "pause" : fighting::ScreenKindName(top.kind());
}

std::optional<ScreenView> ReadScreen(engine::Runtime& rt) {
  fighting::Screen* top = TopScreen(rt);
  if (!top) return std::nullopt;
  ScreenView view;
  view.screen = top;
  view.name = ScreenName(rt, *top);
  const Reach reach(rt, *top);
  for (std::size_t i = 0; i < reach.found.size(); ++i) {
    if (!reach.reachable(i)) continue;
    const Candidate& c = reach.found[i];
    GameObject& base = *reach.base[i];
    const auto* text = c.object->GetComponentInChildren<engine::Text>();
    view.buttons.push_back({PathBelow(*c.object, base, &base == reach.screenObject ? std::string() : base.name()),
                            text ? text->text() : "", c.button});
  }
  return view;
}

bool OffersButtons(engine::Runtime& rt, fighting::Screen& top) {
  const Reach reach(rt, top);
  for (std::size_t i = 0; i < reach.found.size(); ++i)
    if (reach.reachable(i)) return true;
  return false;
}

PressResult PressButton(engine::Runtime& rt, const ScreenView& view, std::string_view path) {
  GameObject* o = FindPath(*view.screen->gameObject(), path);
  if (!o) {
    const std::string_view first = path.substr(0, path.find('/'));
    for (const auto& root : rt.roots())
      if (root->name() == first && root->activeInHierarchy() && (o = FindPath(*root, path.substr(first.size() + (first.size() < path.size()))))) break;
  }
  engine::Button* b = o ? o->GetComponent<engine::Button>() : nullptr;
  if (!b) return PressResult::NotFound;
  if (!b->interactable || !b->isActiveAndEnabled()) return PressResult::NotInteractable;
  // Not among the buttons a tap reaches on this screen: something is drawn over it, or it lies
  // under the screen itself.
  const Reach reach(rt, *view.screen);
  const auto it =
      std::find_if(reach.found.begin(), reach.found.end(), [o](const Candidate& c) { return c.object == o; });
  if (it == reach.found.end() || !reach.reachable(static_cast<std::size_t>(it - reach.found.begin())))
    return PressResult::Covered;
  b->Press();
  return PressResult::Pressed;
}

std::string_view PressResultText(PressResult r) {
  switch (r) {
    case PressResult::Pressed: return "pressed";
    case PressResult::NotFound: return "no button there";
    case PressResult::NotInteractable: return "not interactable (inactive, disabled or switched off)";
    case PressResult::Covered: return "covered by a panel drawn over it";
  }
  return "?";
}

}  // namespace ringside::app
