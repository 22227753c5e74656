/*
 * Claims a fresh folder through mkdtemp and keeps its path for recursive removal.
 */
#include "app/scratch_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace ringside::app {

ScratchDir::ScratchDir(std::string_view prefix) {
  // mkdtemp overwrites the six X's in place, so this must be mutable.
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create a temporary folder in " + std::filesystem::temp_directory_path().string());
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // Takes removal errors, which are dropped: throwing from a destructor would terminate.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace ringside::app
