#pragma once
// A folder of this run only, removed with everything in it when the object goes.
//
//   ScratchDir scratch("ringside-adlab");   // $TMPDIR/ringside-adlab-XXXXXX
//   std::filesystem::create_directories(scratch.path() / "data");
#include <filesystem>
#include <string_view>

namespace ringside::app {

class ScratchDir {
 public:
  // Throws std::runtime_error when no folder can be made in the temporary folder.
  explicit ScratchDir(std::string_view prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace ringside::app
