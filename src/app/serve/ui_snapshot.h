#pragma once
// The live UI tree as JSON, for a viewer that draws it: every active object that has a
// rectangle, or holds one somewhere below it, with its layout and what it draws.
//
//   UiSnapshot ui(rt);
//   nlohmann::json roots = ui.Take();           // [{"id": 3, "name": "Canvas", ...}, ...]
//   engine::GameObject* o = ui.Find(3);         // null once that object is gone
//
// A node: "id" (stable while the object lives, never reused), "name", "types" (the class
// names of its components other than the engine's own UI elements, e.g. "MainMenu"), and when
// present:
//   "rect"     {"anchorMin", "anchorMax", "pivot", "pos" (anchoredPosition), "size" (sizeDelta),
//              "scale", "rotation"} as authored: the viewer does the layout itself;
//   "world"    [x, y, width, height], the engine's own layout of the same rectangle (origin at the
//              bottom left), for checking the viewer's;
//   "canvas"   {"order"} (sorting order);
//   "image"    {"color": [r, g, b, a], "sprite", "raycast"};   (enabled graphics only)
//   "text"     {"text", "size", "color", "raycast"};
//   "button"   {"interactable", "pressable"} (pressable: a press would run now);
//   "slider"   {"value", "min", "max"}; "toggle" {"on"}; "dropdown" {"value", "options"};
//   "children" [...] in tree order (drawing order: later is above).
// Objects without any rectangle in their subtree (managers, the camera) are left out.
//
// Reads only; the runtime must outlive the snapshot. Main thread only.
#include <cstdint>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"

namespace ringside::engine {
class Runtime;
}

namespace ringside::app {

class UiSnapshot {
 public:
  explicit UiSnapshot(engine::Runtime& runtime) : runtime_(runtime) {}

  nlohmann::json Take();
  engine::GameObject* Find(std::int64_t id) const;

 private:
  struct Entry {
    std::int64_t id;
    engine::Weak<engine::GameObject> object;
  };
  std::int64_t IdOf(engine::GameObject* o);
  // Null when neither the object nor anything below it has a rectangle.
  nlohmann::json Node(engine::GameObject* o);

  engine::Runtime& runtime_;
  // By address, checked against the weak handle: an address reused by a new object gets a new id.
  std::unordered_map<const engine::GameObject*, Entry> ids_;
  std::unordered_map<std::int64_t, engine::Weak<engine::GameObject>> objects_;
  std::int64_t next_id_ = 1;
};

}  // namespace ringside::app
