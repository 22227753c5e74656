#pragma once
// Counts the number shown by the text on the same object from `startValue` to `endValue` over
// `duration` seconds of game time, between `prefix` and `postfix`. Runs once, from the start.
//
// The shown number is the value truncated toward zero; the last frame shows `endValue`. The
// text is the one on the object when the count starts; if it is destroyed the count ends.
#include <string>

#include "platform/engine/runtime.h"

namespace ringside::tutorial {

class TextAscAnimator : public engine::Component {
 public:
  float duration = 1;
  float startValue = 0;
  float endValue = 0;
  std::string prefix;
  std::string postfix;

  // "{prefix}{number}{postfix}" with the number truncated toward zero (saturating at the
  // 32-bit range; not-a-number shows 0).
  std::string Format(float value) const;

 protected:
  void Start() override;

 private:
  engine::Routine Count();
};

}  // namespace ringside::tutorial
