#pragma once
// A phone staged on a runtime, so that no run depends on the machine it runs on: 4096 MB of
// memory with 2048 MB available (a memory information file in `dir`), and the network up. The
// same device staged on the next run's runtime keeps what was changed on it.
//
//   StagedDevice device(dir);
//   device.Apply(rt);                   // before the scenes load
//   device.availableMb = 100; device.WriteMemoryFile();
#include <cstdint>
#include <filesystem>

#include "platform/engine/runtime.h"

namespace ringside::app {

struct StagedDevice {
  explicit StagedDevice(std::filesystem::path folder) : dir(std::move(folder)) {}

  std::filesystem::path dir;  // must exist
  std::int32_t totalMb = 4096;
  std::int32_t availableMb = 2048;
  engine::NetworkReachability reachability = engine::NetworkReachability::ViaLocalAreaNetwork;
  bool reachabilityFails = false;  // the reachability query throws

  // Stages memory, the memory file and the network on `rt`. Throws std::runtime_error when the
  // file cannot be written.
  void Apply(engine::Runtime& rt) const;
  void WriteMemoryFile() const;
};

}  // namespace ringside::app
