/*
 * Registers this host with its runtime's framework and passes the engine's steps on to it. Awake
 * has to run first, because both update methods use the pointer it stores; Start and OnDestroy
 * look the framework up again.
 */
#include "platform/fighting/framework_host.h"

#include "platform/fighting/framework.h"

namespace ringside::fighting {

void FrameworkHost::Awake() {
  fw_ = &Framework::Of(runtime());
  fw_->Attach(this);
}

void FrameworkHost::Start() {
  if (!showStartScreen) return;
  Framework& fw = Framework::Of(runtime());
  if (screen(ScreenKind::Intro)) {
    fw.StartIntroScreen(0);
  } else if (screen(ScreenKind::MainMenu)) {
    fw.StartMainMenuScreen(0);
  }
}

void FrameworkHost::FixedUpdate() { fw_->FixedStep(); }
void FrameworkHost::Update() {
  if (!fw_->FrameUpdate()) set_updating(false);
}
void FrameworkHost::OnDestroy() { Framework::Of(runtime()).Detach(this); }

}  // namespace ringside::fighting
