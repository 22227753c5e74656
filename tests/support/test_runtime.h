#pragma once
// Small helpers shared by the tests: a recorder component, a temporary folder and a run's two
// folders in one.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/runtime.h"

namespace ringside::testing {

// A folder under the system temp dir, removed with everything in it when the object dies.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ringside-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A run's saved progress and staged device, made in a temporary folder of their own.
struct RunFolders {
  TempDir dir;
  std::filesystem::path data = dir.path() / "data", device = dir.path() / "device";
  RunFolders() {
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(device);
  }
};

// Writes "<name>:<notification>" to a shared log for each notification it gets.
class Recorder : public engine::Component {
 public:
  explicit Recorder(std::vector<std::string>* out) : out_(out) {}
  std::function<void(Recorder&)> on_update;

 protected:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override {
    Note("Update");
    if (on_update) on_update(*this);
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationPause(bool p) override { Note(p ? "Pause(true)" : "Pause(false)"); }
  void OnApplicationFocus(bool f) override { Note(f ? "Focus(true)" : "Focus(false)"); }
  void OnApplicationQuit() override { Note("Quit"); }

 public:
  void Note(const std::string& what) { out_->push_back(gameObject()->name() + ":" + what); }

 private:
  std::vector<std::string>* out_;
};

}  // namespace ringside::testing
