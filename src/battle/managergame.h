#pragma once
// The in-battle manager: owns the pause flow of a battle. Other objects reach the one that
// started last through `instance()`.
#include "platform/engine/game_object.h"
#include "platform/engine/runtime.h"

namespace ringside::battle {

class managergame : public engine::Component {
 public:
  engine::Weak<engine::GameObject> pausepanel;
  engine::Weak<engine::GameObject> Pausebtn;

  static managergame* instance();

 protected:
  void Start() override;

 private:
  struct Statics {
    engine::Weak<managergame> instance;
  };
};

}  // namespace ringside::battle
