/*
 * Builds the Java side of a staged phone in the constructor. A caller goes from `currentActivity`
 * through `getWindowManager` and `getDefaultDisplay` to `getMetrics`, which writes the configured
 * numbers into the caller's own object. Plug-in methods only record the call. The method lambdas
 * capture `this`, so the phone must stay at one address while they can be called.
 */
#include "platform/android/android_phone.h"

namespace ringside::android {

namespace {
constexpr const char* kWindowManagerClass = "android.view.WindowManager";
constexpr const char* kDisplayClass = "android.view.Display";

void ExpectArgs(const JavaArgs& args, std::size_t n, std::string_view method) {
  if (args.size() != n)
    throw JavaException("java.lang.IllegalArgumentException: " + std::string(method) + " takes " + std::to_string(n) +
                        " argument(s), got " + std::to_string(args.size()));
}

// The one argument, an object of `className`.
JavaObject ObjectArg(const JavaArgs& args, std::string_view className, std::string_view method) {
  ExpectArgs(args, 1, method);
  const JavaObject* o = std::get_if<JavaObject>(&args[0]);
  // The null test must come before `className()`, which would throw a NullPointerException instead
  // of this message.
  if (!o || !*o || o->className() != className)
    throw JavaException("java.lang.IllegalArgumentException: " + std::string(method) + " takes an object of " +
                        std::string(className));
  return *o;
}
}  // namespace

AndroidPhone::AndroidPhone(engine::Runtime& rt, PhoneConfig config) : rt_(rt), config_(std::move(config)) {
  JavaClassDef& metrics = Define(kDisplayMetricsClass);
  metrics.constructible = true;
  // The initial values also fix each field's type. `xdpi` starts as 0.0f because `Set` refuses a
  // float for a field that holds an int.
  metrics.fields = {{"heightPixels", 0}, {"widthPixels", 0}, {"xdpi", 0.0f},         {"ydpi", 0.0f},
                    {"density", 0.0f},   {"densityDpi", 0},  {"scaledDensity", 0.0f}};
  Define(kDisplayClass).methods["getMetrics"] = [this](const JavaObject&, const JavaArgs& args) {
    const JavaObject out = ObjectArg(args, kDisplayMetricsClass, "getMetrics");
    const DisplayMetricsConfig& d = config_.display;
    out.Set("heightPixels", d.heightPixels);
    out.Set("widthPixels", d.widthPixels);
    out.Set("xdpi", d.xdpi);
    out.Set("ydpi", d.ydpi);
    out.Set("density", d.density);
    out.Set("densityDpi", d.densityDpi);
    out.Set("scaledDensity", d.scaledDensity);
    return JavaValue();
  };
  Define(kWindowManagerClass).methods["getDefaultDisplay"] = [this](const JavaObject&, const JavaArgs& args) {
    ExpectArgs(args, 0, "getDefaultDisplay");
    // `display_` is read at call time, so this can be defined before the object is made.
    return JavaValue(display_);
  };
  Define(kActivityClass).methods["getWindowManager"] = [this](const JavaObject&, const JavaArgs& args) {
    ExpectArgs(args, 0, "getWindowManager");
    return JavaValue(windowManager_);
  };
  // The phone's own objects, alive for the whole run.
  display_ = Make(kDisplayClass);
  // `Make` throws for an undefined class, so the definitions above have to come first.
  windowManager_ = Make(kWindowManagerClass);
  Define(kPlayerClass).staticFields["currentActivity"] = Make(kActivityClass);

  // `Define` replaces a class of the same name, so `pluginClass` must differ from the phone's own
  // class names.
  JavaClassDef& plugin = Define(config_.pluginClass);
  for (const std::string& name : config_.pluginMethods)
    plugin.staticMethods[name] = [this, name](const JavaObject&, const JavaArgs& args) {
      // The argument is checked before anything is stored, so a refused call leaves no record.
      calls_.push_back({name, ObjectArg(args, kActivityClass, name), rt_.unscaledTime()});
      return JavaValue();
    };
}

AndroidPhone& AndroidPhone::Install(engine::Runtime& rt, PhoneConfig config) {
  auto phone = std::make_shared<AndroidPhone>(rt, std::move(config));
  // Taken before the move empties `phone`; the reference is valid only while something still owns
  // the bridge.
  AndroidPhone& out = *phone;
  JavaBridge::Install(rt, std::move(phone));
  rt.app().set_platform(engine::RuntimePlatform::Android);
  return out;
}

}  // namespace ringside::android
