#pragma once
#include <string>

#include "platform/engine/graphic.h"

namespace ringside::engine {

class Image : public Cloneable<Image, Graphic> {
 public:
  std::string sprite;  // name of the picture drawn
};

}  // namespace ringside::engine
