/*
 * Stores a request's outcome before raising its signal, so a listener reading the application back
 * sees the new state; queries answer from staged values or the machine.
 */
#include "platform/engine/application.h"

#include <sys/sysinfo.h>

#include <stdexcept>

namespace ringside::engine {

Application::Application(std::uint64_t seed) : random_(seed) {}

void Application::OpenURL(const std::string& url) {
  opened_urls_.push_back(url);
  url_opened_.Raise(url);
}

void Application::KillProcess() {
  kill_requested_ = true;
  process_killed_.Raise();
}

NetworkReachability Application::internetReachability() const {
  if (reachability_fails_) throw std::runtime_error("network reachability query failed");
  return reachability_;
}

std::int32_t Application::systemMemorySize() const {
  if (system_memory_mb_ >= 0) return system_memory_mb_;
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // Memory is counted in blocks of mem_unit bytes, and widening first keeps the product from
  // overflowing a 32-bit long: 2097152 blocks of 4096 bytes give 8192 MB.
  const unsigned long long bytes =
      static_cast<unsigned long long>(info.totalram) * static_cast<unsigned long long>(info.mem_unit);
  return static_cast<std::int32_t>(bytes / (1024ull * 1024ull));
}

void Application::set_audio_paused(bool paused) {
  if (audio_paused_ == paused) return;
  audio_paused_ = paused;
  audio_paused_changed_.Raise(paused);
}

std::int32_t Application::RandomRange(std::int32_t min, std::int32_t max) {
  if (max <= min) return min;
  // Both bounds are inclusive here, hence max - 1: RandomRange(0, 3) gives 0, 1 or 2.
  std::uniform_int_distribution<std::int32_t> d(min, max - 1);
  return d(random_);
}

}  // namespace ringside::engine
