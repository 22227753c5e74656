/*
 * Walks the runtime's object tree from its roots and turns the visible part into nested JSON. Take
 * first drops dead entries from the two id tables, then Node recurses through the children and
 * asks IdOf for an id for each object it keeps. Those ids last from one snapshot to the next, so
 * Find can turn one that a viewer sends back into the live object.
 */
#include "app/serve/ui_snapshot.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/engine/button.h"
#include "platform/engine/canvas.h"
#include "platform/engine/dropdown.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/runtime.h"
#include "platform/engine/slider.h"
#include "platform/engine/text.h"
#include "platform/engine/toggle.h"

namespace ringside::app {

namespace {

using nlohmann::json;
using namespace engine;

// JSON has no NaN or infinity; a broken number reads as 0 rather than as a broken document.
double Finite(float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; }
json Vec(Vector2 v) { return json::array({Finite(v.x), Finite(v.y)}); }
json Rgba(const Color& c) { return json::array({Finite(c.r), Finite(c.g), Finite(c.b), Finite(c.a)}); }

// "ringside::flow::MainMenu" -> "MainMenu".
std::string ShortTypeName(const Component& c) {
  // typeid on a reference to a polymorphic object gives its dynamic class, so a component held by
  // its base still reports its own name.
  const char* mangled = typeid(c).name();
  int status = 0;
  // The demangler returns a buffer from malloc, hence free as the deleter. If it fails, the
  // mangled name is used.
  std::unique_ptr<char, void (*)(void*)> full(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && full ? full.get() : mangled;
  if (const auto at = name.rfind("::"); at != std::string::npos) name.erase(0, at + 2);
  return name;
}

// The casts also match derived classes, so a component that extends Button, for instance, is left
// out of "types" too.
bool IsEngineUi(const Component* c) {
  return dynamic_cast<const RectTransform*>(c) || dynamic_cast<const Graphic*>(c) || dynamic_cast<const Canvas*>(c) ||
         dynamic_cast<const Button*>(c) || dynamic_cast<const Slider*>(c) || dynamic_cast<const Toggle*>(c) ||
         dynamic_cast<const Dropdown*>(c);
}

}  // namespace

// An entry counts only while its weak handle still leads to this very object. If object 3 dies and
// a new one takes its address, the handle no longer matches and the newcomer gets the next number;
// the counter only grows, so 3 is not given out again.
std::int64_t UiSnapshot::IdOf(GameObject* o) {
  auto it = ids_.find(o);
  if (it != ids_.end() && it->second.object.Get() == o) return it->second.id;
  const std::int64_t id = next_id_++;
  ids_[o] = {id, o};
  objects_[id] = o;
  return id;
}

// Null for an id that was never given and for an object that has died. An object that is merely
// inactive is still found, so a caller that needs it active must check that itself.
GameObject* UiSnapshot::Find(std::int64_t id) const {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second.Get();
}

// Null also for an inactive object, which takes its whole subtree with it. The children come first
// because they decide whether an object without a rectangle is kept; so in a first snapshot a
// canvas holding one button gets id 2 and the button id 1.
json UiSnapshot::Node(GameObject* o) {
  if (!o->activeInHierarchy()) return nullptr;
  json children = json::array();
  for (const auto& child : o->children())
    if (json c = Node(child.get()); !c.is_null()) children.push_back(std::move(c));
  const auto* rect = o->GetComponent<RectTransform>();
  // An object without a rectangle stays when something below it was kept, so the tree remains
  // connected; its node then has neither "rect" nor "world".
  if (!rect && children.empty()) return nullptr;

  json n = {{"id", IdOf(o)}, {"name", o->name()}};
  json types = json::array();
  for (const auto& c : o->components())
    if (!IsEngineUi(c.get())) types.push_back(ShortTypeName(*c));
  if (!types.empty()) n["types"] = std::move(types);
  if (rect) {
    n["rect"] = {{"anchorMin", Vec(rect->anchorMin)}, {"anchorMax", Vec(rect->anchorMax)},
                 {"pivot", Vec(rect->pivot)},         {"pos", Vec(rect->anchoredPosition)},
                 {"size", Vec(rect->sizeDelta)},      {"scale", Vec(rect->localScale)},
                 {"rotation", Finite(rect->rotation)}};
    const Rect w = rect->WorldRect();
    n["world"] = json::array({Finite(w.x), Finite(w.y), Finite(w.width), Finite(w.height)});
  }
  if (const auto* canvas = o->GetComponent<Canvas>()) n["canvas"] = {{"order", canvas->sortingOrder}};
  if (const auto* image = o->GetComponent<Image>(); image && image->enabled())
    n["image"] = {{"color", Rgba(image->color())}, {"sprite", image->sprite}, {"raycast", image->raycastTarget}};
  if (const auto* text = o->GetComponent<Text>(); text && text->enabled())
    n["text"] = {{"text", text->text()},
                 {"size", text->fontSize},
                 {"color", Rgba(text->color())},
                 {"raycast", text->raycastTarget}};
  // Unlike images and texts, a disabled button is still listed: it can be interactable and yet not
  // pressable.
  if (const auto* button = o->GetComponent<Button>())
    n["button"] = {{"interactable", button->interactable},
                   {"pressable", button->interactable && button->isActiveAndEnabled()}};
  if (const auto* slider = o->GetComponent<Slider>())
    n["slider"] = {
        {"value", Finite(slider->value())}, {"min", Finite(slider->minValue)}, {"max", Finite(slider->maxValue)}};
  if (const auto* toggle = o->GetComponent<Toggle>()) n["toggle"] = {{"on", toggle->isOn()}};
  if (const auto* dropdown = o->GetComponent<Dropdown>())
    n["dropdown"] = {{"value", dropdown->value()}, {"options", dropdown->options}};
  if (!children.empty()) n["children"] = std::move(children);
  return n;
}

json UiSnapshot::Take() {
  // Forget the objects that are gone, so the tables hold only the living.
  std::erase_if(objects_, [](const auto& e) { return !e.second; });
  // Only dead objects are dropped. One that is hidden keeps its entry, and so has the same id when
  // it is shown again.
  std::erase_if(ids_, [](const auto& e) { return !e.second.object; });
  json roots = json::array();
  for (const auto& root : runtime_.roots())
    if (json n = Node(root.get()); !n.is_null()) roots.push_back(std::move(n));
  return roots;
}

}  // namespace ringside::app
