/*
 * Loads the scene after whichever one is active when the delay ends.
 */
#include "flow/splashto_level.h"

namespace ringside::flow {

void splashtoLevel::Start() {
  Invoke([this] { nextScene(); }, 4.0f);
}

void splashtoLevel::nextScene() { runtime().LoadScene(runtime().activeSceneIndex() + 1); }

}  // namespace ringside::flow
