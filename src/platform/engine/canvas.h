#pragma once
// Root of a drawn UI tree: how it is drawn and in which order among other canvases.
#include <cstdint>
#include <string>

#include "platform/engine/component.h"

namespace ringside::engine {

enum class RenderMode : std::int32_t { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Cloneable<Canvas> {
 public:
  Canvas() : Cloneable(kCanvasKind) {}
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  std::string worldCamera;  // name of the camera object, for ScreenSpaceCamera
  std::int32_t sortingOrder = 0;
};
template <>
inline constexpr std::uint8_t kKindOf<Canvas> = kCanvasKind;

}  // namespace ringside::engine
