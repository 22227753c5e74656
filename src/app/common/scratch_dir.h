#pragma once
// A folder of this run only, removed with everything in it when the object goes.
//
//   ScratchDir scratch("ringside-adlab");   // $TMPDIR/ringside-adlab-XXXXXX
//   std::filesystem::create_directories(scratch.path() / "data");
//   ScratchDir memory("ringside-simulate", ScratchDir::InMemory());   // /dev/shm/... when there is one
#include <filesystem>
#include <string_view>

namespace ringside::app {

class ScratchDir {
 public:
  // Throws std::runtime_error when no folder can be made in `base` (default: the temporary folder).
  explicit ScratchDir(std::string_view prefix, std::filesystem::path base = {});
  // A memory-backed folder to make scratch folders in (/dev/shm), or the temporary folder when
  // there is none: for throwaway stores whose every synced write would otherwise wait for a disk.
  static std::filesystem::path InMemory();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace ringside::app
