#pragma once
// What the game asks of the device and the application around it.
//
// Everything is settable so tests and the adlab can stage a device: network reachability (and a
// failing query), total memory, the memory information file, the platform code.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/ui_types.h"

namespace ringside::engine {

enum class NetworkReachability : std::int32_t { NotReachable = 0, ViaCarrier = 1, ViaLocalAreaNetwork = 2 };

// Platform codes as the game tests them (0 = the desktop editor, 8 = the phone OS it skips).
enum class RuntimePlatform : std::int32_t { OSXEditor = 0, IPhonePlayer = 8, Android = 11, LinuxPlayer = 13 };

class Application {
 public:
  explicit Application(std::uint64_t seed = 0);

  const std::string& identifier() const { return identifier_; }
  void set_identifier(std::string id) { identifier_ = std::move(id); }
  RuntimePlatform platform() const { return platform_; }
  void set_platform(RuntimePlatform p) { platform_ = p; }

  // Pages are recorded and raised on url_opened (the program prints them); nothing is run.
  void OpenURL(const std::string& url);
  const std::vector<std::string>& opened_urls() const { return opened_urls_; }
  Signal<Application, const std::string&>& url_opened() { return url_opened_; }

  void Quit() { quit_requested_ = true; }
  bool quit_requested() const { return quit_requested_; }
  // Ends the process at once, skipping every later notification: recorded, then raised on
  // process_killed (the program's listener ends the process; without one, nothing more happens).
  void KillProcess();
  bool kill_requested() const { return kill_requested_; }
  Signal<Application>& process_killed() { return process_killed_; }

  // Throws std::runtime_error when the query is made to fail.
  NetworkReachability internetReachability() const;
  void set_reachability(NetworkReachability r) { reachability_ = r; }
  void set_reachability_fails(bool fails) { reachability_fails_ = fails; }

  // Total system memory in MB; read from the machine unless set.
  std::int32_t systemMemorySize() const;
  void set_system_memory_mb(std::int32_t mb) { system_memory_mb_ = mb; }

  const std::filesystem::path& meminfo_path() const { return meminfo_path_; }
  void set_meminfo_path(std::filesystem::path p) { meminfo_path_ = std::move(p); }

  bool audio_paused() const { return audio_paused_; }
  void set_audio_paused(bool paused);
  Signal<Application, bool>& audio_paused_changed() { return audio_paused_changed_; }

  Vector2 screen_size() const { return screen_size_; }
  void set_screen_size(Vector2 size) { screen_size_ = size; }

  // Uniform integer in [min, max) (a single value when max <= min), from the seeded generator.
  std::int32_t RandomRange(std::int32_t min, std::int32_t max);
  std::mt19937_64& random() { return random_; }

 private:
  std::string identifier_ = "com.ringside.fighter";
  RuntimePlatform platform_ = RuntimePlatform::LinuxPlayer;
  std::vector<std::string> opened_urls_;
  Signal<Application, const std::string&> url_opened_;
  bool quit_requested_ = false;
  bool kill_requested_ = false;
  Signal<Application> process_killed_;
  NetworkReachability reachability_ = NetworkReachability::ViaLocalAreaNetwork;
  bool reachability_fails_ = false;
  std::int32_t system_memory_mb_ = -1;
  std::filesystem::path meminfo_path_ = "/proc/meminfo";
  bool audio_paused_ = false;
  Signal<Application, bool> audio_paused_changed_;
  Vector2 screen_size_{1920, 1080};
  std::mt19937_64 random_;
};

}  // namespace ringside::engine
