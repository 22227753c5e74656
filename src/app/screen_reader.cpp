#include "app/screen_reader.h"

#include <map>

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

void CollectCatchers(const GameObject& o, std::vector<Catcher>& out) {
  if (!o.activeInHierarchy()) return;
  const auto* g = o.GetComponent<engine::Graphic>();
  const auto* r = o.GetComponent<engine::RectTransform>();
  if (g && r && g->raycastTarget && g->isActiveAndEnabled()) out.push_back({&o, SortingOrder(&o), r->WorldRect()});
  for (const auto& child : o.children()) CollectCatchers(*child, out);
}

bool Covered(const GameObject& button, const std::vector<Catcher>& catchers) {
  const auto* r = button.GetComponent<engine::RectTransform>();
  if (!r) return false;  // no layout: nothing can lie over it
  const engine::Rect rect = r->WorldRect();
  const engine::Vector2 centre{rect.x + rect.width / 2, rect.y + rect.height / 2};
  const int order = SortingOrder(&button);
  for (const Catcher& c : catchers)
    if (c.order > order && Contains(c.rect, centre) && !Within(c.object, &button) && !Within(&button, c.object))
      return true;
  return false;
}

void CollectButtons(GameObject& o, const std::string& path, const std::vector<Catcher>& catchers,
                    std::vector<UiButton>& out) {
  if (!o.activeInHierarchy()) return;
  if (auto* b = o.GetComponent<engine::Button>(); b && b->interactable && b->isActiveAndEnabled() &&
                                                   !Covered(o, catchers)) {
    const auto* text = o.GetComponentInChildren<engine::Text>();
    out.push_back({path, text ? text->text() : "", b});
  }
  std::map<std::string, int> seen;
  for (const auto& child : o.children()) {
    const int n = ++seen[child->name()];
    const std::string name = n == 1 ? child->name() : child->name() + "#" + std::to_string(n);
    CollectButtons(*child, path.empty() ? name : path + "/" + name, catchers, out);
  }
}

GameObject* FindPath(GameObject& root, std::string_view path) {
  GameObject* at = &root;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    std::map<std::string, int> seen;
    GameObject* next = nullptr;
    for (const auto& child : at->children()) {
      const int n = ++seen[child->name()];
      if ((n == 1 ? child->name() : child->name() + "#" + std::to_string(n)) == part) {
        next = child.get();
        break;
      }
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

std::optional<ScreenView> ReadScreen(engine::Runtime& rt) {
  fighting::Screen* top = TopScreen(rt);
  if (!top) return std::nullopt;
  fighting::BattleGUI* gui = fighting::Framework::Of(rt).battleGUI();
  ScreenView view;
  view.screen = top;
  view.name = gui && top == gui->pauseScreenInstance() ? "pause" : fighting::ScreenKindName(top->kind());
  std::vector<Catcher> catchers;
  for (const auto& root : rt.roots()) CollectCatchers(*root, catchers);
  GameObject* screenObject = view.screen->gameObject();
  CollectButtons(*screenObject, "", catchers, view.buttons);
  // What is drawn over the screen by others (a tutorial's highlighted copies, a dialog) is
  // pressed as well; those buttons go by their path from their root.
  const int order = SortingOrder(screenObject);
  const GameObject* own = screenObject;
  while (own->parent()) own = own->parent();
  for (const auto& root : rt.roots()) {
    if (root.get() == own || !root->activeInHierarchy()) continue;
    std::vector<UiButton> above;
    CollectButtons(*root, root->name(), catchers, above);
    for (UiButton& b : above)
      if (SortingOrder(b.button->gameObject()) > order) view.buttons.push_back(std::move(b));
  }
  return view;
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
  std::vector<Catcher> catchers;
  for (const auto& root : rt.roots()) CollectCatchers(*root, catchers);
  if (Covered(*o, catchers)) return PressResult::Covered;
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
