/*
 * Copies the staged phone's values onto a runtime and writes the memory file that the runtime is
 * pointed at.
 */
#include "app/common/staged_device.h"

#include <fstream>
#include <stdexcept>

namespace ringside::app {

void StagedDevice::Apply(engine::Runtime& rt) const {
  rt.app().set_system_memory_mb(totalMb);
  rt.app().set_meminfo_path(dir / "meminfo");
  WriteMemoryFile();
  rt.app().set_reachability(reachability);
  rt.app().set_reachability_fails(reachabilityFails);
}

void StagedDevice::WriteMemoryFile() const {
  const std::filesystem::path path = dir / "meminfo";
  std::ofstream f(path, std::ios::trunc);
  // Megabytes become kB, so 2048 is written as 2097152; widening to 64 bits first keeps a large
  // totalMb from overflowing.
  f << "MemTotal:       " << static_cast<std::int64_t>(totalMb) * 1024 << " kB\n"
    << "MemAvailable:   " << static_cast<std::int64_t>(availableMb) * 1024 << " kB\n";
  if (!f) throw std::runtime_error("cannot write the staged device's memory file " + path.string());
}

}  // namespace ringside::app
