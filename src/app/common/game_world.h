#pragma once
// The world a driver plays the game in: its own runtime on a store folder, the simulated ad
// network installed on it, a staged phone, and the game's scenes registered. The run, the lab,
// the play page and the simulator each hold one and add what drives and watches it.
//
//   GameWorld world(settings, {.data_dir = d, .seed = 7, .network = RunNetwork(settings, 7, false),
//                              .device = StagedDevice(dev)});
//   world.Boot([&] { world.runtime().Step(); observer.Tick(); });   // splash -> game scene
//   if (world.GameUp()) ...
//
// The device is the world's copy: a relaunch builds a new world over the same store with the
// old world's device(), so what a script changed on the phone stays. The runtime's log is
// neither captured nor printed until the driver gives it a sink.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/common/staged_device.h"
#include "platform/engine/runtime.h"
#include "platform/maxsdk/simulated_sdk.h"

namespace ringside::scenes {
class GameSettings;
}

namespace ringside::app {

struct GameWorldOptions {
  std::filesystem::path data_dir;  // the saved progress (must exist)
  std::uint64_t seed = 0;          // the runtime's
  maxsdk::SimulatedSdkConfig network;
  StagedDevice device;
  bool sceneChecked = false;  // the settings passed scenes::GameScenes::Check: no check at the load
  bool privateStore = false;  // nobody else opens data_dir's store while the world runs
};

class GameWorld {
 public:
  // Game time the boot may take before it is given up.
  static constexpr double kBootLimitSeconds = 120;

  // `settings` must outlive the world.
  GameWorld(const scenes::GameSettings& settings, GameWorldOptions options);
  GameWorld(const GameWorld&) = delete;
  GameWorld& operator=(const GameWorld&) = delete;

  engine::Runtime& runtime() { return *rt_; }
  maxsdk::SimulatedSdk& sdk() { return *sdk_; }
  StagedDevice& device() { return device_; }

  // Scene 0, on this runtime made current.
  void LoadSplash();
  // The game scene is up, with the game's ad facade.
  bool GameUp() const;
  // Runs `frame` (one step of the runtime and whatever watches it) until the game is up. Throws
  // std::runtime_error when it is not up within kBootLimitSeconds.
  void StepUntilUp(const std::function<void()>& frame);
  void Boot(const std::function<void()>& frame) {
    LoadSplash();
    StepUntilUp(frame);
  }

 private:
  std::unique_ptr<engine::Runtime> rt_;
  maxsdk::SimulatedSdk* sdk_;
  StagedDevice device_;
};

// The runtime's options of one run of the application (the store in `dataDir`, opened for this
// process alone with `privateStore`), and the simulated network of the settings, both on `seed`.
engine::RuntimeOptions RunRuntime(const std::filesystem::path& dataDir, std::uint64_t seed, bool privateStore = false);
maxsdk::SimulatedSdkConfig RunNetwork(const scenes::GameSettings& settings, std::uint64_t seed, bool chaos);

}  // namespace ringside::app
