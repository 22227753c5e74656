/*
 * Keeps the default settings and the current client in one Slot reached through the runtime passed
 * in.
 */
#include "platform/android/user_reporting.h"

namespace ringside::android {

const UserReportingClient* UserReporting::CurrentClient(engine::Runtime& rt) {
  const Slot& s = rt.Statics<Slot>();
  return s.client ? &*s.client : nullptr;
}

void UserReporting::Configure(engine::Runtime& rt) { Configure(rt, rt.Statics<Slot>().defaults); }

void UserReporting::Configure(engine::Runtime& rt, UserReportingSettings settings) {
  Slot& s = rt.Statics<Slot>();
  // A later call assigns in place, so a pointer from CurrentClient stays valid and shows the new
  // settings.
  s.client = UserReportingClient{std::move(settings), ++s.configurations};
}

void UserReporting::SetDefaultSettings(engine::Runtime& rt, UserReportingSettings settings) {
  rt.Statics<Slot>().defaults = std::move(settings);
}

}  // namespace ringside::android
