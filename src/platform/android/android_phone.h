#pragma once
// A Java bridge staged as the Android phone the game runs on: the engine's player class with
// the current activity, the activity's window manager and default display, the display metrics
// class, and the game's own plug-in class, whose static methods record each call.
//
//   AndroidPhone& phone = AndroidPhone::Install(rt, {});   // the run is now an Android one
//   ... the game calls the plug-in ...
//   phone.plugin_calls()   // [{"startService_ProcessKillAfter", <the activity>, 12.5}]
//
// Install also sets the application's platform to Android. The plug-in's methods take exactly
// one argument, the activity; anything else is the bridge's error. What the plug-in's service
// then does on a phone is the plug-in's own affair and is not played here.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/android/java_bridge.h"

namespace ringside::android {

// What "getMetrics" writes into an android.util.DisplayMetrics.
struct DisplayMetricsConfig {
  std::int32_t heightPixels = 1920;
  std::int32_t widthPixels = 1080;
  float xdpi = 480;
  float ydpi = 480;
  float density = 3;
  std::int32_t densityDpi = 480;
  float scaledDensity = 3;
};

struct PhoneConfig {
  // The class the game's plug-in installs, and the static methods it offers.
  std::string pluginClass = "com.corvale.killprocess.Kill_Process";
  std::vector<std::string> pluginMethods = {"startService_ProcessKillAfter", "stopService_ProcessKilling"};
  DisplayMetricsConfig display;
};

struct PluginCall {
  std::string method;
  JavaObject argument;
  double time = 0;  // real time of the call
};

class AndroidPhone : public JavaBridge {
 public:
  static constexpr const char* kActivityClass = "android.app.Activity";
  static constexpr const char* kDisplayMetricsClass = "android.util.DisplayMetrics";

  AndroidPhone(engine::Runtime& rt, PhoneConfig config);
  static AndroidPhone& Install(engine::Runtime& rt, PhoneConfig config);

  const PhoneConfig& config() const { return config_; }
  const std::vector<PluginCall>& plugin_calls() const { return calls_; }

 private:
  engine::Runtime& rt_;
  PhoneConfig config_;
  JavaObject windowManager_;
  JavaObject display_;
  std::vector<PluginCall> calls_;
};

}  // namespace ringside::android
