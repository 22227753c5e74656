#include "app/player/screen_reader.h"

#include <utility>

#include "platform/engine/canvas.h"
#include "platform/engine/hit_test.h"
#include "platform/engine/text.h"
#include "platform/fighting/battle_gui.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::app {

namespace {

using engine::GameObject;
using engine::TapMap;

int SortingOrder(const GameObject* o) {
  for (; o; o = o->parent())
    if (const auto* c = o->GetComponent<engine::Canvas>()) return c->sortingOrder;
  return 0;
}

// The n of `child` among its siblings: it is the n-th of its name (1 for most).
int Rank(const GameObject& child) {
  int n = 1;
  if (const GameObject* parent = child.parent())
    for (const auto& sibling : parent->children()) {
      if (sibling.get() == &child) break;
      if (sibling->name() == child.name()) ++n;
    }
  return n;
}

// The name of `child` among its siblings: "#n" for the n-th of a shared name.
std::string Step(const GameObject& child) {
  const int n = Rank(child);
  return n == 1 ? child.name() : child.name() + "#" + std::to_string(n);
}

// Appends the path of `o` below `base` to `path`, in one string.
void AppendPath(const GameObject& o, const GameObject& base, std::string& path) {
  if (&o == &base) return;
  AppendPath(*o.parent(), base, path);
  if (!path.empty()) path += '/';
  path += o.name();
  if (const int n = Rank(o); n != 1) {
    path += '#';
    path += std::to_string(n);
  }
}

// The buttons a tap may reach on the top screen, before they are named: all of the screen's
// own (under its object), then those of other roots drawn above the screen (a tutorial's
// highlighted copies, a dialog), each in tree order. The rest of the screen's own root only
// catches taps. Whether a tap does reach one is the map's word; what lies under a full-screen ad
// still counts, as the screen still shows it.
struct Reach {
  GameObject* screenObject = nullptr;
  TapMap map;
  struct Found {
    std::size_t index;  // in the map's drawing: active and interactable
    GameObject* base;   // the screen's object or the root it is under
  };
  std::vector<Found> found;

  Reach(engine::Runtime& rt, fighting::Screen& screen) : screenObject(screen.gameObject()), map(rt, screenObject) {
    const std::vector<TapMap::Drawn>& drawn = map.drawn();
    const std::size_t at = map.IndexOf(*screenObject);
    if (at == TapMap::npos) return;
    // The screen's own root (the screen itself when it lies outside the roots, drawn last).
    std::size_t ownRoot = at;
    while (drawn[ownRoot].up != TapMap::npos) ownRoot = drawn[ownRoot].up;
    const int screenOrder = SortingOrder(screenObject);
    const std::size_t screenEnd = drawn[at].end;
    found.reserve(16);  // a screen's worth, in one allocation
    auto candidate = [&](std::size_t i) {
      const auto* b = drawn[i].object->GetComponent<engine::Button>();
      return b && b->interactable && b->isActiveAndEnabled();
    };
    for (std::size_t i = map.FirstButton(); i != TapMap::npos && i <= screenEnd; i = map.NextButton(i))
      if (i >= at && candidate(i)) found.push_back({i, screenObject});
    // The others, root by root (the screen's own root, or the screen itself when it has none
    // among the roots, lies under the screen).
    std::size_t root = 0;
    for (std::size_t i = map.FirstButton(); i != TapMap::npos; i = map.NextButton(i)) {
      while (i > drawn[root].end) root = drawn[root].end + 1;
      if (root == ownRoot || root == at) continue;
      if (drawn[i].order > screenOrder && candidate(i)) found.push_back({i, drawn[root].object});
    }
  }
  bool reachable(std::size_t k) const {
    const engine::TapBlock b = map.BlockOf(found[k].index);
    return b == engine::TapBlock::None || b == engine::TapBlock::UnderFullScreenAd;
  }
  GameObject* object(std::size_t k) const { return map.drawn()[found[k].index].object; }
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

fighting::Screen* TopScreen(engine::Runtime& rt) { return TopScreen(fighting::Framework::Of(rt)); }

fighting::Screen* TopScreen(fighting::Framework& fw) {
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
  view.buttons.reserve(reach.found.size());
  for (std::size_t i = 0; i < reach.found.size(); ++i) {
    if (!reach.reachable(i)) continue;
    GameObject& o = *reach.object(i);
    GameObject& base = *reach.found[i].base;
    const auto* text = o.GetComponentInChildren<engine::Text>();
    UiButton& b = view.buttons.emplace_back();
    if (&base != reach.screenObject) b.path = base.name();
    AppendPath(o, base, b.path);
    if (text) b.label = text->text();
    b.button = o.GetComponent<engine::Button>();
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
      if (root->name() == first && root->activeInHierarchy() &&
          (o = FindPath(*root, path.substr(first.size() + (first.size() < path.size())))))
        break;
  }
  engine::Button* b = o ? o->GetComponent<engine::Button>() : nullptr;
  if (!b) return PressResult::NotFound;
  if (!b->interactable || !b->isActiveAndEnabled()) return PressResult::NotInteractable;
  // Not among the buttons a tap reaches on this screen: something is drawn over it, or it lies
  // under the screen itself.
  const Reach reach(rt, *view.screen);
  std::size_t k = 0;
  while (k < reach.found.size() && reach.object(k) != o) ++k;
  if (k == reach.found.size() || !reach.reachable(k)) return PressResult::Covered;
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
