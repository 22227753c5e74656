#pragma once
#include <string>

#include "platform/engine/graphic.h"
#include "platform/engine/ui_types.h"

namespace ringside::engine {

class Image : public Cloneable<Image, Graphic> {
 public:
  std::string sprite;  // name of the picture drawn
  // The part of the picture drawn, in pixels from its bottom left, and the pivot in pixels from
  // that part's corner; an empty rectangle draws the whole picture as authored.
  Rect spriteRect{};
  Vector2 spritePivot{};
};

}  // namespace ringside::engine
