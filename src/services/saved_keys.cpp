/*
 * Builds the per-player key names and recognises the framework's reserved names by an exact,
 * case-sensitive match.
 */
#include "services/saved_keys.h"

#include <algorithm>

namespace ringside::services::keys {

std::string Player(std::int32_t index) { return std::string(kPlayerPrefix) + std::to_string(index); }

bool IsFrameworkKey(std::string_view key) {
  return std::find(kFrameworkKeys.begin(), kFrameworkKeys.end(), key) != kFrameworkKeys.end();
}

}  // namespace ringside::services::keys
