/*
 * Builds one playable world in its constructor: the runtime first, then the simulated network on
 * it, the phone's settings and the registered scenes. LoadSplash starts scene 0, and StepUntilUp
 * hands control to the driver's frame callback until GameUp holds.
 */
#include "app/common/game_world.h"

#include <stdexcept>
#include <string>

#include "ads/mediation/ads_manager_general.h"
#include "app/common/vocabulary.h"
#include "scenes/game_scenes.h"
#include "scenes/game_settings.h"

namespace ringside::app {

engine::RuntimeOptions RunRuntime(const std::filesystem::path& dataDir, std::uint64_t seed, bool privateStore) {
  engine::RuntimeOptions r;
  r.data_dir = dataDir;
  r.private_store = privateStore;
  r.seed = seed;
  return r;
}

maxsdk::SimulatedSdkConfig RunNetwork(const scenes::GameSettings& settings, std::uint64_t seed, bool chaos) {
  maxsdk::SimulatedSdkConfig cfg = settings.network;
  cfg.seed = seed;
  if (chaos) cfg.chaos.enabled = true;
  return cfg;
}

// Install dereferences rt_, which works because the class declares rt_ before sdk_ and members are
// built in declaration order.
GameWorld::GameWorld(const scenes::GameSettings& settings, GameWorldOptions options)
    : rt_(std::make_unique<engine::Runtime>(RunRuntime(options.data_dir, options.seed, options.privateStore))),
      sdk_(&maxsdk::SimulatedSdk::Install(*rt_, std::move(options.network))),
      device_(std::move(options.device)) {
  rt_->log().SetCapture(false);
  device_.Apply(*rt_);
  scenes::GameScenes::Register(*rt_, settings, {}, options.sceneChecked);
}

void GameWorld::LoadSplash() {
  rt_->MakeCurrent();
  rt_->LoadScene(scenes::GameScenes::kSplash);
}

bool GameWorld::GameUp() const {
  return rt_->activeSceneIndex() == scenes::GameScenes::kGame && mediation::AdsManagerGeneral::Instance();
}

void GameWorld::StepUntilUp(const std::function<void()>& frame) {
  while (!GameUp()) {
    // The limit is read from the runtime's own clock, so `frame` has to step the runtime; a
    // callback that does not would keep this loop running forever.
    if (rt_->unscaledTime() > kBootLimitSeconds)
      throw std::runtime_error("the game scene did not come up within " + Num(kBootLimitSeconds) + " s");
    frame();
  }
}

}  // namespace ringside::app
