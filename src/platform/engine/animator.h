#pragma once
// Plays an object's authored animations; here it records what the game asked of it.
#include <string>
#include <vector>

#include "platform/engine/component.h"

namespace ringside::engine {

class Animator : public Cloneable<Animator> {
 public:
  void SetTrigger(const std::string& name) { triggers_.push_back(name); }
  const std::vector<std::string>& triggers() const { return triggers_; }

 private:
  std::vector<std::string> triggers_;
};

}  // namespace ringside::engine
