#pragma once
// Small builders the scene authors share: a component set up before it wakes, a rectangle, a full-screen rectangle, a
// screen's root, a label, a picture, a button bound to a component, a panel's backdrop, the plate behind the MRec, a
// hidden object.
//
//   GameObject* root = ScreenObject(parent, "AfterBattleScreen");
//   MakeButton(root, "NextButton", {0, -300}, "NEXT", screen, [](Screen& s) { s.Next_Level(); });
#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "platform/engine/button.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/runtime.h"
#include "platform/engine/text.h"

namespace ringside::scenes {

// Adds a component with its authored fields set before it wakes, as a loaded scene does.
template <class T, class Configure>
T* AddConfigured(engine::GameObject* o, Configure&& configure) {
  const bool active = o->activeSelf();
  o->SetActive(false);
  T* c = o->AddComponent<T>();
  configure(*c);
  o->SetActive(active);
  return c;
}

// A name or text made of a written prefix and a number ("Level12", "250"), spelt in place as
// std::to_string spells the number: pass it where a name or a text is taken.
class Numbered {
 public:
  template <std::size_t N>
  Numbered(const char (&prefix)[N], long long n) {
    static_assert(N - 1 + kDigits <= kRoom, "the prefix is too long for a numbered name");
    std::copy(prefix, prefix + N - 1, chars_);
    size_ = static_cast<std::size_t>(std::to_chars(chars_ + N - 1, chars_ + kRoom, n).ptr - chars_);
  }
  operator std::string_view() const { return {chars_, size_}; }  // NOLINT: used as a name or a text
  std::string str() const { return std::string(chars_, size_); }

 private:
  static constexpr std::size_t kDigits = 20;  // a long long's sign and digits
  static constexpr std::size_t kRoom = 48;
  char chars_[kRoom];
  std::size_t size_;
};

// Under a button's white label.
inline constexpr engine::Color kButtonColor{0.15f, 0.2f, 0.35f, 1};

// A panel's backdrop colour.
inline constexpr engine::Color kPanelColor{0.05f, 0.05f, 0.1f, 0.95f};

// A panel that covers what lies under it (and takes the taps there) in `color`.
inline engine::GameObject* Backdrop(engine::GameObject* panel, engine::Color color) {
  panel->AddComponent<engine::Image>()->set_color(color);
  return panel;
}

// Names and texts are taken as views and copied once, into the object or the text that keeps them.
inline engine::GameObject* Ui(engine::GameObject* parent, std::string_view name, engine::Vector2 position,
                              engine::Vector2 size) {
  engine::GameObject* o = parent->runtime().CreateObject(std::string(name), parent);
  auto* r = o->AddComponent<engine::RectTransform>();
  r->anchoredPosition = position;
  r->sizeDelta = size;
  return o;
}

// A rectangle filling its parent.
inline engine::RectTransform* FullScreen(engine::GameObject* o) {
  auto* r = o->AddComponent<engine::RectTransform>();
  r->anchorMin = {0, 0};
  r->anchorMax = {1, 1};
  r->sizeDelta = {0, 0};
  return r;
}

// A screen's root filling its parent, built inactive: the framework activates it with its
// fields set, as a prefab wakes.
inline engine::GameObject* ScreenObject(engine::GameObject* parent, std::string name) {
  engine::GameObject* o = parent ? parent->runtime().CreateObject(std::move(name), parent)
                                 : engine::Runtime::Current()->CreateObject(std::move(name));
  o->SetActive(false);
  FullScreen(o);
  return o;
}

inline engine::Text* Label(engine::GameObject* parent, std::string_view name, engine::Vector2 position,
                           std::string_view text = {}) {
  return Ui(parent, name, position, {240, 40})->AddComponent<engine::Text>(text);
}

inline engine::Image* Picture(engine::GameObject* parent, std::string_view name, engine::Vector2 position,
                              engine::Vector2 size) {
  return Ui(parent, name, position, size)->AddComponent<engine::Image>();
}

// A button whose press runs `press` on `target` while the target lives.
template <class T, class Press>
engine::Button* MakeButton(engine::GameObject* parent, std::string_view name, engine::Vector2 position,
                           std::string_view label, T* target, Press press) {
  engine::GameObject* o = Ui(parent, name, position, {160, 60});
  o->AddComponent<engine::Image>()->set_color(kButtonColor);
  auto* b = o->AddComponent<engine::Button>();
  // The label fills its button, so that it takes taps for the button there and nowhere else.
  auto* fill = Label(o, "Label", {0, 0}, label)->gameObject()->GetComponent<engine::RectTransform>();
  fill->anchorMin = {0, 0};
  fill->anchorMax = {1, 1};
  fill->sizeDelta = {0, 0};
  b->onClick.AddListener(target, press);
  return b;
}

// The game's own plate behind the MRec, which the ad network draws 300 x 250 in the bottom
// right corner of the screen: pinned there exactly, whatever the place of `parent` (as laid out
// now), hidden, and no catcher of taps, which are the ad's there or the game's around it.
inline engine::GameObject* BottomRightAdPlate(engine::GameObject* parent, std::string_view name) {
  engine::Image* plate = Picture(parent, name, {0, 0}, {300, 250});
  plate->raycastTarget = false;
  auto* r = plate->gameObject()->GetComponent<engine::RectTransform>();
  const engine::Rect box = parent->GetComponent<engine::RectTransform>()->WorldRect();
  const engine::Vector2 screen = parent->runtime().app().screen_size();
  r->anchorMin = r->anchorMax = r->pivot = {1, 0};
  r->anchoredPosition = {screen.x - (box.x + box.width), -box.y};
  plate->gameObject()->SetActive(false);
  return plate->gameObject();
}

inline engine::GameObject* Hidden(engine::GameObject* o) {
  o->SetActive(false);
  return o;
}

}  // namespace ringside::scenes
