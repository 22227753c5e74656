#pragma once
// Whether an XR display is running, for the feedback-report service's XR extension.
namespace ringside::services {

class XR_Utils {
 public:
  // True as soon as one of the engine's XR display subsystems runs; false when none does
  // (subsystems that exist but are stopped count as none) or when no runtime is current.
  static bool isPresent();
};

}  // namespace ringside::services
