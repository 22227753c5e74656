/*
 * Drives a background scene load from a coroutine that runs on the caller's component. `Start`
 * returns a shared state, and the routine updates its `step` and `load` as it advances. The caller
 * can follow the load through that state, which outlives the routine.
 */
#include "flow/loading_screen_transition.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ringside::flow {

using namespace engine;

bool LoadingScreenTransition::Approximately(float a, float b) {
  // Near 0.9 the relative tolerance is 9e-7 but the FLT_EPSILON floor is about 9.5e-7, so the
  // floor decides.
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), FLT_EPSILON * 8);
}

std::shared_ptr<LoadingScreenTransition::State> LoadingScreenTransition::Start(Component& owner, Form form) {
  auto state = std::make_shared<State>();
  owner.StartCoroutine(Run(owner.runtime(), form, state));
  return state;
}

Routine LoadingScreenTransition::Run(Runtime& rt, Form form, std::shared_ptr<State> state) {
  co_await WaitForSeconds{0.1f};
  rt.set_backgroundLoadingPriority(ThreadPriority::High);
  const int target = form == Form::BackToLoading ? kLoadingSceneIndex : rt.activeSceneIndex() + 1;
  state->load = rt.LoadSceneAsync(target);
  state->step = 1;
  if (!state->load) co_return;  // no such scene: the engine has said so
  // Must be cleared before the first poll, or the scene could activate before the 0.9 test.
  state->load->allowSceneActivation = false;
  state->step = 2;
  for (;;) {
    if (state->load->isDone) {
      rt.set_backgroundLoadingPriority(ThreadPriority::BelowNormal);
      state->step = 3;
      co_await EndOfFrame{};
      state->step = 4;
      co_await NextFrame{};
      state->step = 5;
      co_return;
    }
    if (Approximately(state->load->progress, 0.9f)) state->load->allowSceneActivation = true;
    co_await NextFrame{};
  }
}

}  // namespace ringside::flow
