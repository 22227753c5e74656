#pragma once
// The loading-screen transition: loads a scene in the background, holds its activation back
// until the engine reports it ready (progress 0.9) and then lets it activate.
//
//   LoadingScreenTransition::Start(*this, LoadingScreenTransition::Form::NextScene);
//
// The routine belongs to `owner`. When the new scene replaces the one holding the owner, the
// routine ends there and the steps after the done test never run. There is no time-out: a load
// that never reaches 0.9 is polled every frame for ever.
#include <memory>

#include "platform/engine/runtime.h"

namespace ringside::flow {

class LoadingScreenTransition {
 public:
  enum class Form {
    NextScene,      // the active scene's build index + 1
    BackToLoading,  // always build index 1
  };
  // 0 start, 1 load started, 2 polling, 3 done: waiting for the end of the frame,
  // 4 one more frame, 5 finished.
  struct State {
    int step = 0;
    std::shared_ptr<engine::AsyncOperation> load;
  };

  static constexpr int kLoadingSceneIndex = 1;

  static std::shared_ptr<State> Start(engine::Component& owner, Form form);

  // The engine's float comparison: the difference is below a millionth of the larger magnitude.
  static bool Approximately(float a, float b);

 private:
  static engine::Routine Run(engine::Runtime& rt, Form form, std::shared_ptr<State> state);
};

}  // namespace ringside::flow
