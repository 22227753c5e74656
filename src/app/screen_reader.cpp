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

struct Catcher {
  const GameObject* object;
  int order;
  engine::Rect rect;
};

// A graphic that may catch taps, before the dear part: whether it does and where it lies are
// worked out only for those drawn at or above the lowest button at hand.
struct Pending {
  const GameObject* object;
  int order;
};

std::vector<Catcher> Above(const std::vector<Pending>& pending, int minOrder) {
  std::vector<Catcher> out;
  for (const Pending& p : pending) {
    if (p.order < minOrder) continue;
    const auto* g = p.object->GetComponent<engine::Graphic>();
    if (g && g->raycastTarget && g->isActiveAndEnabled())
      if (const auto* r = p.object->GetComponent<engine::RectTransform>()) out.push_back({p.object, p.order, r->WorldRect()});
  }
  return out;
}

// Whether `a` is drawn after `b` in a canvas they share: the later one in tree order, roots
// in the runtime's order. Neither may hold the other.
bool DrawnAfter(engine::Runtime& rt, const GameObject* a, const GameObject* b) {
  std::vector<const GameObject*> chainA, chainB;  // root first
  for (; a; a = a->parent()) chainA.insert(chainA.begin(), a);
  for (; b; b = b->parent()) chainB.insert(chainB.begin(), b);
  if (chainA.front() != chainB.front()) {
    for (const auto& root : rt.roots()) {
      if (root.get() == chainA.front()) return false;
      if (root.get() == chainB.front()) return true;
    }
    return false;
  }
  std::size_t i = 1;
  while (chainA[i] == chainB[i]) ++i;  // they part below the shared root
  for (const auto& child : chainA[i - 1]->children()) {
    if (child.get() == chainA[i]) return false;
    if (child.get() == chainB[i]) return true;
  }
  return false;
}

// A tap at the button's centre reaches the topmost catcher there: one of a higher order, or of
// the same order drawn after it (a panel put up over a screen's buttons in the same canvas).
bool Covered(engine::Runtime& rt, const GameObject& button, int order, const std::vector<Catcher>& catchers) {
  const auto* r = button.GetComponent<engine::RectTransform>();
  if (!r) return false;  // no layout: nothing can lie over it
  const engine::Rect rect = r->WorldRect();
  const engine::Vector2 centre{rect.x + rect.width / 2, rect.y + rect.height / 2};
  for (const Catcher& c : catchers)
    if (c.order >= order && Contains(c.rect, centre) && !Within(c.object, &button) && !Within(&button, c.object) &&
        (c.order > order || DrawnAfter(rt, c.object, &button)))
      return true;
  return false;
}

// An active, enabled, interactable button, before the covering check: what it takes to name
// it is worked out only for the ones that stay.
struct Candidate {
  GameObject* object;
  engine::Button* button;
  int order;
};

// One walk of the active tree under `o` for both: the buttons drawn above `aboveOrder` (when
// `buttons` is given) and the graphics that may catch taps (when `catchers` is given), leaving
// out the subtree of `skip`, already walked.
void Collect(GameObject& o, int parentOrder, int aboveOrder, std::vector<Candidate>* buttons,
             std::vector<Pending>* catchers, const GameObject* skip = nullptr) {
  if (!o.activeInHierarchy() || &o == skip) return;
  const unsigned kinds = Kinds(o);
  const int order = OwnOrder(o, kinds, parentOrder);
  if (buttons && order > aboveOrder && (kinds & kButton))
    if (auto* b = o.GetComponent<engine::Button>(); b && b->interactable && b->isActiveAndEnabled())
      buttons->push_back({&o, b, order});
  if (catchers && (kinds & kGraphic)) catchers->push_back({&o, order});
  for (const auto& child : o.children()) Collect(*child, order, aboveOrder, buttons, catchers, skip);
}

std::vector<Catcher> Catchers(engine::Runtime& rt, int minOrder) {
  std::vector<Pending> pending;
  for (const auto& root : rt.roots()) Collect(*root, 0, 0, nullptr, &pending);
  return Above(pending, minOrder);
}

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
  engine::Runtime* runtime;
  GameObject* screenObject = nullptr;
  std::vector<Candidate> found;
  std::vector<GameObject*> base;  // of each found one: the screen's object or the root it is under
  std::vector<Catcher> catchers;  // those that may cover any of them

  Reach(engine::Runtime& rt, fighting::Screen& screen) : runtime(&rt), screenObject(screen.gameObject()) {
    const int order = SortingOrder(screenObject);
    const GameObject* own = screenObject;
    while (own->parent()) own = own->parent();
    bool ownListed = false;
    for (const auto& root : rt.roots()) ownListed = ownListed || root.get() == own;
    // The catchers come from every root's tree, the screen's included, in the same walks that
    // find the buttons; the rest of the screen's own root is walked for catchers alone.
    std::vector<Pending> pending;
    Collect(*screenObject, screenObject->parent() ? SortingOrder(screenObject->parent()) : 0,
            std::numeric_limits<int>::min(), &found, ownListed ? &pending : nullptr);
    base.assign(found.size(), screenObject);
    // What is drawn over the screen by others (a tutorial's highlighted copies, a dialog) is
    // pressed as well; those buttons go by their path from their root.
    for (const auto& root : rt.roots()) {
      if (root.get() == own) {
        Collect(*root, 0, 0, nullptr, &pending, screenObject);
        continue;
      }
      Collect(*root, 0, order, &found, &pending);
      base.resize(found.size(), root.get());
    }
    if (found.empty()) return;
    int minOrder = found.front().order;
    for (const Candidate& c : found) minOrder = std::min(minOrder, c.order);
    catchers = Above(pending, minOrder);
  }
  bool reachable(std::size_t i) const { return !Covered(*runtime, *found[i].object, found[i].order, catchers); }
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
  const int order = SortingOrder(o);
  if (Covered(rt, *o, order, Catchers(rt, order))) return PressResult::Covered;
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
