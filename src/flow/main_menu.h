#pragma once
// Menu showcase: one random character model and one random stage backdrop, picked when the
// object starts. The object's first child holds the models, its second the backdrops, all
// authored inactive.
#include <cstdint>

#include "platform/engine/runtime.h"

namespace ringside::flow {

class MainMenu : public engine::Component {
 public:
  std::int32_t maxCharacterSize = 0;
  std::int32_t maxStageSize = 0;

 protected:
  void Start() override;
};

}  // namespace ringside::flow
