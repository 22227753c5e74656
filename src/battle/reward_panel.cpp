/*
 * Climbs the parent chain from the panel's object and destroys the root.
 */
#include "battle/reward_panel.h"

namespace ringside::battle {

void rewardPanel::Close() {
  engine::GameObject* top = gameObject();
  while (top->parent()) top = top->parent();
  runtime().Destroy(top);
}

}  // namespace ringside::battle
