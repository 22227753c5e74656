#pragma once
// Starts and stops the background service of the game's Android plug-in. On creation it
// registers itself as `Instance()` (the last one created wins) and looks up the current
// activity and the plug-in class `packagename`; `startService` and `stopService` then call the
// plug-in's static "startService_ProcessKillAfter" and "stopService_ProcessKilling" with the
// activity. Both are for scene bindings; the game's code never calls them.
//
// A desktop run has no Android: the component registers itself and does nothing else. A
// plug-in class or method that is missing is logged as an error ("ServiceManager: <the Java
// exception>"); the call then does nothing.
#include <cstdint>
#include <string>

#include "platform/android/java_bridge.h"
#include "platform/engine/runtime.h"

namespace ringside::services {

class ServiceManager : public engine::Component {
 public:
  static ServiceManager* Instance();

  std::string packagename = "com.corvale.killprocess.Kill_Process";
  std::int64_t t_miliseconds = 0;  // authored; the plug-in calls do not pass it

  // The argument is not used: the plug-in class is the one named by `packagename`.
  void startService(const std::string& packageName);
  void stopService(const std::string& packagename);

  // What creation obtained; null on a desktop run or when the lookup failed.
  const android::JavaObject& currentActivity() const { return activity_; }
  const android::JavaClass& pluginClass() const { return plugin_; }

 protected:
  void Awake() override;

 private:
  struct Statics {
    engine::Weak<ServiceManager> instance;
  };
  void CallPlugin(const char* method);

  android::JavaObject activity_;
  android::JavaClass plugin_;
};

}  // namespace ringside::services
