#include "platform/fighting/framework_host.h"

#include "platform/fighting/framework.h"

namespace ringside::fighting {

void FrameworkHost::Awake() { Framework::Of(runtime()).Attach(this); }

void FrameworkHost::Start() {
  if (!showStartScreen) return;
  Framework& fw = Framework::Of(runtime());
  if (screen(ScreenKind::Intro)) {
    fw.StartIntroScreen(0);
  } else if (screen(ScreenKind::MainMenu)) {
    fw.StartMainMenuScreen(0);
  }
}

void FrameworkHost::FixedUpdate() { Framework::Of(runtime()).FixedStep(); }
void FrameworkHost::Update() { Framework::Of(runtime()).FrameUpdate(); }
void FrameworkHost::OnDestroy() { Framework::Of(runtime()).Detach(this); }

}  // namespace ringside::fighting
