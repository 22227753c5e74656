#pragma once
// The framework's stage selection. Confirming a stage stores it as the selected stage and then
// runs OnStageConfirmed, which by default goes on to the loading-battle screen; a game that
// puts a step in between overrides that.
#include "platform/engine/image.h"
#include "platform/engine/text.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::fighting {

class StageSelectionScreen : public Screen {
 public:
  bool closing = false;  // leaving: further choices are ignored
  engine::Weak<engine::Image> screenshotStage;
  engine::Weak<engine::Text> nameStage;

  // The stage selection screen created last (null once it is gone).
  static StageSelectionScreen* instance(engine::Runtime& rt);

  virtual void TrySelectStage() { TrySelectStage(hover_); }
  virtual void TrySelectStage(int stageIndex) { OnStageSelectionAllowed(stageIndex); }
  // Outside 0 .. stages - 1, or closing: nothing.
  virtual void OnStageSelectionAllowed(int stageIndex);
  virtual void OnStageConfirmed() { GoToLoadingBattleScreen(); }
  virtual void GoToLoadingBattleScreen();
  virtual void GoToCharacterSelectionScreen();

  void MoveCursor(int delta);
  int hoverIndex() const { return hover_; }

 protected:
  void Awake() override;
  void MoveSideways(engine::Component*, int direction) override { MoveCursor(direction); }

 private:
  struct Statics {
    engine::Weak<StageSelectionScreen> instance;
  };
  int hover_ = 0;
};

}  // namespace ringside::fighting
