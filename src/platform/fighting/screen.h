#pragma once
// Base of every screen of the framework's screen system.
//
//   class DefaultMainMenuScreen : public fighting::MainMenuScreen {
//     void OnShow() override {
//       MainMenuScreen::OnShow();                   // the framework's handling first
//       HighlightOption(FindFirstSelectable());
//     }
//     void DoFixedUpdate() override {
//       MainMenuScreen::DoFixedUpdate();
//       DefaultNavigationSystem(selectSound, moveCursorSound, nullptr, cancelSound);
//     }
//   };
//
// Lifetime: the framework creates the screen's object from the scene's template when it shows
// the screen (Awake and OnEnable run then, OnShow right after, then OnScreenChanged; Start on
// the next frame) and, when it hides the screen, calls OnHide, deactivates the object (OnDisable
// at once) and destroys it. A screen never outlives being hidden.
#include <functional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/fighting/audio_log.h"
#include "platform/fighting/screen_kind.h"

namespace ringside::fighting {

class Framework;

class Screen : public engine::Component {
 public:
  // Created with the canvas-preview flag (the after-battle screen is).
  bool canvasPreview = false;

  // The framework's own handling: OnShow/OnHide keep `IsVisible`; DoFixedUpdate does nothing.
  virtual void OnShow();
  virtual void OnHide();
  virtual void DoFixedUpdate() {}
  bool IsVisible() const { return visible_; }

  // Selectable options: interactable buttons, sliders and toggles of the screen's subtree that
  // are active, in tree order.
  std::vector<engine::Component*> Selectables() const;
  engine::Component* FindFirstSelectable() const;
  // Null clears the highlight.
  void HighlightOption(engine::Component* option);
  engine::Component* highlightedOption() const { return highlighted_.Get(); }

  // The framework's default menu navigation, once per fixed update: up/down move the highlight
  // (with `moveCursorSound`), confirm presses it (`selectSound`), cancel runs `cancelAction` if
  // there is one (`cancelSound` either way). Left/right go to MoveSideways.
  void DefaultNavigationSystem(const AudioClip& selectSound, const AudioClip& moveCursorSound,
                               const std::function<void()>& cancelAction, const AudioClip& cancelSound);

  ScreenKind kind() const { return kind_; }
  Framework& framework() const;

 protected:
  // Left/right on the highlighted option; `direction` is -1 or 1. Default: nothing.
  virtual void MoveSideways(engine::Component* /*option*/, int /*direction*/) {}

 private:
  friend class Framework;
  bool visible_ = false;
  ScreenKind kind_ = ScreenKind::MainMenu;
  mutable Framework* framework_ = nullptr;  // its runtime's, found on first use
  engine::Weak<engine::Component> highlighted_;
};

}  // namespace ringside::fighting
