/*
 * Looks up characters and stages by id, first match first. The pointers lead into the
 * configuration's vectors, so resizing one can invalidate them.
 */
#include "platform/fighting/global_config.h"

namespace ringside::fighting {

const CharacterInfo* GlobalConfig::FindCharacter(std::string_view id) const {
  for (const CharacterInfo& c : characters)
    if (c.id == id) return &c;
  return nullptr;
}

const StageOptions* GlobalConfig::FindStage(std::string_view id) const {
  for (const StageOptions& s : stages)
    if (s.id == id) return &s;
  return nullptr;
}

}  // namespace ringside::fighting
