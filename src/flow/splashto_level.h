#pragma once
// The splash scene: hands over to the next scene by build index after 4 seconds of game time.
#include "platform/engine/runtime.h"

namespace ringside::flow {

class splashtoLevel : public engine::Component {
 public:
  void nextScene();

 protected:
  void Start() override;
};

}  // namespace ringside::flow
