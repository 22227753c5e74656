#pragma once
// What a player's tap reaches. The stand-in delivers no taps by position, so whoever taps as a
// player does (the autopilot, the lab, the game's flow tests) asks here first.
//
//   const engine::TapMap map(rt);                     // a picture of the UI as it is drawn now
//   const engine::TapReach r = map.Reach(*button);
//   if (r.block == engine::TapBlock::None) button->Press();
//   else std::printf("%s (%s)\n", engine::TapBlockText(r.block).data(), r.cover ? r.cover->name().c_str() : "");
//   engine::Button* b = map.ButtonAt({960, 540});    // what a tap at a point would press, or null
//
// Drawing order: the runtime's roots in order, each tree in pre-order, active objects only. An
// object is drawn at the sorting order of the nearest Canvas on it or above it (0 without one).
// A tap catcher is an active, enabled Graphic with `raycastTarget` on an object with a
// RectTransform (texts are graphics too: a label catches taps unless told not to).
//
// A button is reached at its centre unless a catcher covers that point: one outside the button's
// own subtree and not holding it, drawn at a higher sorting order, or at the same order after it
// (a panel put up over a screen's buttons in the same canvas). A button without a RectTransform
// has no place on screen: nothing covers it. A tap at a point lands on the topmost catcher there
// (highest order, then drawn last) and presses the nearest button at or above it.
//
// While the application is paused a full-screen ad lies over the game and no tap reaches it:
// a button that nothing of the game's covers answers UnderFullScreenAd then (one that is covered
// still answers Covered, so what the game shows under the ad can be told apart).
//
// The picture is taken once, at construction (which objects are drawn, at which order, which
// catch taps). It lists what a tap asks about: a drawn object that neither catches taps nor holds
// a button, and has no children, is left out (it is not in drawn(), IndexOf says npos),
// except `alsoDrawn`; where a catcher or a button lies is worked out only when a covering question
// needs it, each rectangle (and its parents') once per picture. A button's own state is read
// when it is asked about. It holds raw pointers: use it before the tree changes.
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/game_object.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/ui_types.h"

namespace ringside::engine {

class Runtime;

enum class TapBlock {
  None,             // a tap at its centre presses it
  Inactive,         // the button or an object above it is inactive, or the button is disabled
  NotInteractable,  // switched off
  Covered,          // a tap catcher lies over its centre (TapReach::cover)
  UnderFullScreenAd,
};
std::string_view TapBlockText(TapBlock block);

struct TapReach {
  TapBlock block = TapBlock::None;
  const GameObject* cover = nullptr;  // the catcher on top, for Covered
};

class TapMap {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // One drawn object: its sorting order, the index of the last object of its subtree and of its
  // parent (npos for a root), and what it holds that a tap asks about.
  struct Drawn {
    GameObject* object;
    int order;
    std::size_t end;
    std::size_t up;
    unsigned kinds;             // ComponentKind bits of its components
    const RectTransform* rect;  // null without one

    // Made by the map as it takes the picture.
    Drawn(GameObject* o, int order, std::size_t index, std::size_t up, unsigned kinds, const RectTransform* rect)
        : object(o), order(order), end(index), up(up), kinds(kinds), rect(rect) {}

   private:
    friend class TapMap;
    std::size_t nextButton_ = npos;  // the next drawn object holding a Button
    // Its rectangle on screen, worked out when a covering question first needs it.
    mutable bool placed_ = false;
    mutable Rect world_{};
  };

  // `alsoDrawn`, when it is not under one of the roots (a subtree kept outside the scene), is
  // drawn after them at its parent's order.
  explicit TapMap(Runtime& rt, GameObject* alsoDrawn = nullptr);
  ~TapMap();
  TapMap(const TapMap&) = delete;
  TapMap& operator=(const TapMap&) = delete;

  TapReach Reach(const Button& button) const;
  // Of the drawn object at `index` (drawn()), which must hold a Button.
  TapReach Reach(std::size_t index) const;
  // What Reach(index).block says, without looking for the topmost cover once one is found.
  TapBlock BlockOf(std::size_t index) const;
  // The catcher a tap at `point` lands on, or null.
  const GameObject* CatcherAt(Vector2 point) const;
  // The button a tap at `point` presses: the nearest at or above the catcher there that can be
  // pressed; null when there is none or the application is paused.
  Button* ButtonAt(Vector2 point) const;

  const std::vector<Drawn>& drawn() const { return drawn_; }
  // Index in drawn() of `object`, or npos when it is not drawn (or left out of the picture).
  std::size_t IndexOf(const GameObject& object) const;
  // The drawn objects holding a Button, in drawing order: the first, and the one after `index`
  // (npos after the last).
  std::size_t FirstButton() const { return firstButton_; }
  std::size_t NextButton(std::size_t index) const { return drawn_[index].nextButton_; }

 private:
  bool CatchesAt(std::size_t index, Vector2 p) const {
    const Drawn& d = drawn_[index];
    return Contains(d.placed_ ? d.world_ : WorldRectOf(index), p);
  }
  // Reach(index); with `anyCover` any cover is named, not the topmost.
  TapReach Reach(std::size_t index, bool anyCover) const;
  // Whether the catcher at `c` lies outside the button at `index`, does not hold it, and is
  // drawn over it.
  bool Over(std::size_t c, std::size_t index) const {
    const Drawn& d = drawn_[c];
    const Drawn& b = drawn_[index];
    return c < index ? d.order > b.order && d.end < index : c > b.end && d.order >= b.order;
  }
  static bool Contains(const Rect& r, Vector2 p) {
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
  }
  Rect WorldRectOf(std::size_t index) const;
  // IndexOf for objects deeper than kIndexDepth, by looking at every entry.
  static constexpr std::size_t kIndexDepth = 32;
  std::size_t IndexOfByScan(const GameObject& object) const;
  std::size_t Descend(const GameObject* const* chain, std::size_t depth) const;
  void Visit(GameObject& o, int order, std::size_t up);

  bool paused_;
  const GameObject* alsoDrawn_;
  // Their storage is handed on to the next picture of the thread.
  std::vector<Drawn> drawn_;
  std::vector<std::size_t> catchers_;  // the indices of the tap catchers, in drawing order
  int topCatcherOrder_ = 0;            // the highest order of a catcher (meaningless without one)
  // The cover BlockOf found last: a panel over a screen often lies over its next button too.
  mutable std::size_t lastCover_ = npos;
  std::size_t firstButton_ = npos, lastButton_ = npos;
};

}  // namespace ringside::engine
