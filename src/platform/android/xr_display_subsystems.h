#pragma once
// The engine's XR display subsystems: one instance per XR display an XR plug-in brought up,
// each running or stopped. A run without XR has none.
//
//   XrDisplaySubsystems::Of(rt).push_back({"headset", /*running=*/false});
//   for (const XrDisplaySubsystem& d : XrDisplaySubsystems::Of(rt)) ...
#include <string>
#include <vector>

#include "platform/engine/runtime.h"

namespace ringside::android {

struct XrDisplaySubsystem {
  std::string id;
  bool running = false;
};

class XrDisplaySubsystems {
 public:
  // The instances, in the order they were brought up; the list may be changed at any time.
  static std::vector<XrDisplaySubsystem>& Of(engine::Runtime& rt) { return rt.Statics<Slot>().instances; }

 private:
  struct Slot {
    std::vector<XrDisplaySubsystem> instances;
  };
};

}  // namespace ringside::android
