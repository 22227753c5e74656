#include "flow/main_menu.h"

namespace ringside::flow {

namespace {
// Activates one child of `group` picked from [0, count); sizes beyond the group are the scene
// author's mistake and activate nothing rather than reaching past the children.
void ActivateRandomChild(engine::Runtime& rt, engine::GameObject* group, std::int32_t count) {
  const std::int32_t pick = rt.app().RandomRange(0, count);
  if (!group || count < 1) return;
  if (engine::GameObject* child = group->child(static_cast<std::size_t>(pick))) child->SetActive(true);
}
}  // namespace

void MainMenu::Start() {
  ActivateRandomChild(runtime(), gameObject()->child(0), maxCharacterSize);
  ActivateRandomChild(runtime(), gameObject()->child(1), maxStageSize);
}

}  // namespace ringside::flow
