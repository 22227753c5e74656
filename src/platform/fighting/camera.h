#pragma once
// The scene's main camera, as far as the game touches it: its field of view. The battle camera
// of the framework widens it as the fighters move apart.
#include "platform/engine/component.h"

namespace ringside::fighting {

class Camera : public engine::Cloneable<Camera> {
 public:
  float fieldOfView = 60;  // degrees, vertical
};

}  // namespace ringside::fighting
