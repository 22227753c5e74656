/*
 * Configures feedback reporting on waking, unless a client exists whose settings would otherwise
 * be replaced.
 */
#include "services/user_reporting_configure_only.h"

#include "platform/android/user_reporting.h"

namespace ringside::services {

void UserReportingConfigureOnly::Awake() {
  if (!android::UserReporting::CurrentClient(runtime())) android::UserReporting::Configure(runtime());
}

}  // namespace ringside::services
