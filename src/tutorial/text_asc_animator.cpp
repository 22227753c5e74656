/*
 * Starts a coroutine that rewrites the text once per frame, interpolating linearly over elapsed
 * game time.
 */
#include "tutorial/text_asc_animator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/engine/text.h"

namespace ringside::tutorial {

namespace {
// Casting an out-of-range float to an integer is undefined, so the limits are checked first.
// 2147483647.0f rounds to 2147483648, hence >= and not >.
std::int32_t TruncateToInt(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}
}  // namespace

std::string TextAscAnimator::Format(float value) const {
  return prefix + std::to_string(TruncateToInt(value)) + postfix;
}

void TextAscAnimator::Start() { StartCoroutine(Count()); }

engine::Routine TextAscAnimator::Count() {
  // Held weakly across frames: the text may be destroyed while the count runs.
  const engine::Weak<engine::Text> text = GetComponent<engine::Text>();
  if (!text) co_return;
  float elapsed = 0;
  // A duration of zero or less skips the loop, so nothing divides by zero and the end value shows
  // at once.
  while (elapsed < duration) {
    const float t = std::clamp(elapsed / duration, 0.0f, 1.0f);
    engine::Text* shown = text.Get();
    if (!shown) co_return;
    // From 0 to 50 over 2 s, at 0.5 s t is 0.25 and 12.5 shows as 12.
    shown->set_text(Format(startValue + (endValue - startValue) * t));
    elapsed += runtime().deltaTime();
    co_await engine::NextFrame{};
  }
  if (engine::Text* shown = text.Get()) shown->set_text(Format(endValue));
}

}  // namespace ringside::tutorial
