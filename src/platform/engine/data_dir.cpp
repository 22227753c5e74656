#include "platform/engine/data_dir.h"

#include <cstdlib>

namespace ringside::engine {

std::filesystem::path DefaultDataDir() {
  // The base-directory convention says a relative XDG_DATA_HOME is invalid and must be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    return std::filesystem::path(xdg) / "ringside";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / "ringside";
  }
  return std::filesystem::path(".") / "ringside-data";
}

}  // namespace ringside::engine
