/*
 * Gives menu screens button-driven navigation over whatever controls lie under their game object.
 * Each step takes queued menu buttons from the framework, moves the highlight through a freshly
 * collected list of usable controls, and presses, toggles or slides the highlighted one. The list
 * is rebuilt for each vertical move, so controls shown, hidden or disabled in between are taken
 * into account.
 */
#include "platform/fighting/screen.h"

#include "platform/engine/button.h"
#include "platform/engine/game_object.h"
#include "platform/engine/runtime.h"
#include "platform/engine/slider.h"
#include "platform/engine/toggle.h"
#include "platform/fighting/framework.h"

namespace ringside::fighting {

namespace {
// Told by the components' kind tags: a cast of every component under a screen is what a
// navigation step would spend most on.
bool Selectable(engine::Component* c) {
  const std::uint8_t kinds = c->kinds();
  if (!(kinds & (engine::kButtonKind | engine::kSliderKind | engine::kToggleKind)) || !c->isActiveAndEnabled())
    return false;
  // The static casts have no runtime check and rely on the kind tag matching the component's real
  // type.
  if (kinds & engine::kButtonKind) return static_cast<engine::Button*>(c)->interactable;
  if (kinds & engine::kSliderKind) return static_cast<engine::Slider*>(c)->interactable;
  return static_cast<engine::Toggle*>(c)->interactable;
}

// Walks depth first, an object's own components before its children, so hierarchy order is the
// cursor's order. An inactive or dying object drops its whole subtree.
void Collect(const engine::GameObject& o, std::vector<engine::Component*>& out) {
  if (!o.activeInHierarchy() || o.destroy_requested()) return;
  for (const auto& c : o.components())
    if (!c->destroy_requested() && Selectable(c.get())) out.push_back(c.get());
  for (const auto& child : o.children()) Collect(*child, out);
}
}  // namespace

// Asked several times every fixed update (navigation, the screens' own steps); a screen never
// changes runtime.
Framework& Screen::framework() const {
  // Looked up on first use and kept from then on.
  if (!framework_) framework_ = &Framework::Of(runtime());
  return *framework_;
}

void Screen::OnShow() { visible_ = true; }
void Screen::OnHide() { visible_ = false; }

std::vector<engine::Component*> Screen::Selectables() const {
  std::vector<engine::Component*> out;
  if (gameObject()) Collect(*gameObject(), out);
  return out;
}

engine::Component* Screen::FindFirstSelectable() const {
  const auto all = Selectables();
  return all.empty() ? nullptr : all.front();
}

void Screen::HighlightOption(engine::Component* option) { highlighted_ = option; }

void Screen::DefaultNavigationSystem(const AudioClip& selectSound, const AudioClip& moveCursorSound,
                                     const std::function<void()>& cancelAction, const AudioClip& cancelSound) {
  Framework& fw = framework();
  while (std::optional<MenuButton> b = fw.TakeMenuButton()) {
    switch (*b) {
      case MenuButton::Up:
      case MenuButton::Down: {
        const auto all = Selectables();
        if (all.empty()) break;
        std::size_t i = 0;
        while (i < all.size() && all[i] != highlighted_.Get()) ++i;
        // Also reached when the highlighted option has since been hidden, disabled or destroyed,
        // as it is then missing from the list.
        if (i == all.size()) {
          i = 0;  // nothing highlighted yet: the first option
        } else if (*b == MenuButton::Down) {
          i = (i + 1) % all.size();
        } else {
          // Adding the size before subtracting keeps the unsigned index from wrapping below zero:
          // with 3 options, 0 goes to 2.
          i = (i + all.size() - 1) % all.size();
        }
        HighlightOption(all[i]);
        fw.PlaySound(moveCursorSound);
        break;
      }
      case MenuButton::Left:
      case MenuButton::Right:
        if (engine::Component* h = highlighted_.Get()) MoveSideways(h, *b == MenuButton::Left ? -1 : 1);
        break;
      case MenuButton::Confirm: {
        engine::Component* h = highlighted_.Get();
        // The option may have been disabled since it was highlighted, so it is tested again before
        // any sound or press.
        if (!h || !Selectable(h)) break;
        fw.PlaySound(selectSound);
        // A highlighted slider matches neither branch: confirming it plays the sound and changes
        // nothing.
        if (auto* button = dynamic_cast<engine::Button*>(h)) {
          button->Press();
        } else if (auto* toggle = dynamic_cast<engine::Toggle*>(h)) {
          toggle->set_isOn(!toggle->isOn());
        }
        break;
      }
      case MenuButton::Cancel:
        fw.PlaySound(cancelSound);
        if (cancelAction) cancelAction();
        break;
    }
    // A press may have replaced this screen; what is left belongs to the next one.
    if (!IsVisible()) break;
  }
}

}  // namespace ringside::fighting
