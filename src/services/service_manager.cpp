/*
 * Connects scene bindings to static methods of the Android plug-in class. Awake stores the
 * activity and the class, and both service calls pass through CallPlugin, which needs the two of
 * them.
 */
#include "services/service_manager.h"

namespace ringside::services {

namespace {
constexpr const char* kWhere = "ServiceManager";
}

ServiceManager* ServiceManager::Instance() {
  engine::Runtime* rt = engine::Runtime::Current();
  return rt ? rt->Statics<Statics>().instance.Get() : nullptr;
}

void ServiceManager::Awake() {
  runtime().Statics<Statics>().instance = this;
  android::JavaBridge* java = android::JavaBridge::Of(runtime());
  if (!java) return;
  android::LogJavaErrors(runtime().log(), kWhere, [&] {
    // Fetched first: if this fails, the class lookup is skipped and plugin_ stays null, which
    // turns CallPlugin into a no-op.
    activity_ = java->CurrentActivity();
    // packagename is read only here, so a later change does not affect the calls.
    plugin_ = java->FindClass(packagename);
  });
}

void ServiceManager::startService(const std::string& /*packageName*/) { CallPlugin("startService_ProcessKillAfter"); }

void ServiceManager::stopService(const std::string& /*packagename*/) { CallPlugin("stopService_ProcessKilling"); }

void ServiceManager::CallPlugin(const char* method) {
  // Without the class (a desktop run, or a lookup already reported) there is nothing to call.
  if (!plugin_) return;
  android::LogJavaErrors(runtime().log(), kWhere, [&] { plugin_.CallStatic<void>(method, {activity_}); });
}

}  // namespace ringside::services
