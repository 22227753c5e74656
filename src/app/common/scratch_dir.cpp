/*
 * Makes a uniquely named folder on construction and deletes it with its contents on destruction.
 */
#include "app/common/scratch_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace ringside::app {

ScratchDir::ScratchDir(std::string_view prefix, std::filesystem::path base) {
  if (base.empty()) base = std::filesystem::temp_directory_path();
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the six X's inside `pattern` itself, so afterwards the string holds the real
  // folder name.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder in " + base.string());
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path ScratchDir::InMemory() {
  const std::filesystem::path shm = "/dev/shm";
  std::error_code ec;
  if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0) return shm;
  return std::filesystem::temp_directory_path();
}

}  // namespace ringside::app
