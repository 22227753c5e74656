#pragma once
// What a player sees of the current screen: the framework's screen on top (the battle display's
// pause screen when it is up, else the current screen) and the buttons a tap can reach on it,
// each by its path under the screen's object, with its label.
//
//   if (std::optional<ScreenView> view = ReadScreen(rt)) {
//     for (const UiButton& b : view->buttons) std::printf("%s \"%s\"\n", b.path.c_str(), b.label.c_str());
//     PressButton(*view, "Panel/Next");           // a PressResult saying why when it cannot
//   }
//
// A button counts when it is active in the hierarchy, enabled and interactable, and a tap at its
// centre reaches it (engine::TapMap: no tap catcher outside it and not holding it drawn over it,
// on a higher canvas or later in the same one). That is how the ad wait panel, the loading
// overlay, a tutorial's blocking panel, a screen's own loading cover and a panel's backdrop keep
// a player's taps away. What the screen shows under a full-screen ad is still read and listed;
// keeping taps off the ad is the caller's business.
//
// Paths are object names joined by "/" below the screen's object; a name shared by earlier
// siblings gets "#2", "#3", ... so every path names one object. Buttons that other objects draw
// over the screen (on a canvas of a higher sorting order: a tutorial's highlighted copies, a
// dialog) count too, by their path from their root object, root name first. The label is the text of the
// first Text in the button's subtree, or empty.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/runtime.h"

namespace ringside::fighting {
class Framework;
class Screen;
}  // namespace ringside::fighting

namespace ringside::app {

struct UiButton {
  std::string path;
  std::string label;
  engine::Button* button = nullptr;
};

struct ScreenView {
  std::string name;  // the screen kind's name ("main menu", "battle display", ...), or "pause"
  fighting::Screen* screen = nullptr;
  std::vector<UiButton> buttons;  // reachable ones, in tree order
};

// Null when the runtime has no framework screen up.
std::optional<ScreenView> ReadScreen(engine::Runtime& rt);
// The screen ReadScreen would read, without reading it (cheap enough for every frame).
fighting::Screen* TopScreen(engine::Runtime& rt);
// The same, for a caller that keeps the runtime's framework (Framework::Of) at hand.
fighting::Screen* TopScreen(fighting::Framework& fw);
// The name ReadScreen gives the top screen `top`.
std::string_view ScreenName(engine::Runtime& rt, fighting::Screen& top);
// Whether ReadScreen would find any button on the top screen `top`, without naming them.
bool OffersButtons(engine::Runtime& rt, fighting::Screen& top);

enum class PressResult { Pressed, NotFound, NotInteractable, Covered };
// Presses the button at `path` under the view's screen; tells why it could not.
PressResult PressButton(engine::Runtime& rt, const ScreenView& view, std::string_view path);
std::string_view PressResultText(PressResult r);

}  // namespace ringside::app
