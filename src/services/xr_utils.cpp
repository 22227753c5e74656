/*
 * Scans the current runtime's XR displays and stops at the first running one; an empty list gives
 * false.
 */
#include "services/xr_utils.h"

#include "platform/android/xr_display_subsystems.h"

namespace ringside::services {

bool XR_Utils::isPresent() {
  engine::Runtime* rt = engine::Runtime::Current();
  if (!rt) return false;
  for (const android::XrDisplaySubsystem& display : android::XrDisplaySubsystems::Of(*rt))
    if (display.running) return true;
  return false;
}

}  // namespace ringside::services
