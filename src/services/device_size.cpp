/*
 * Derives the two per-runtime size values from Android's display metrics, read through the Java
 * bridge. Awake does all the work; statics() hands out the result and must be called while a
 * runtime is current.
 */
#include "services/device_size.h"

#include "platform/android/java_bridge.h"

namespace ringside::services {

Device_Size::Statics& Device_Size::statics() { return engine::Runtime::Current()->Statics<Statics>(); }

void Device_Size::Awake() {
  android::JavaBridge* java = android::JavaBridge::Of(runtime());
  if (!java) return;
  android::LogJavaErrors(runtime().log(), "Device_Size", [&] {
    const android::JavaObject metrics = java->New("android.util.DisplayMetrics");
    // getMetrics fills the object passed to it, so the fields can be read only after this chain.
    java->CurrentActivity()
        .Call<android::JavaObject>("getWindowManager")
        .Call<android::JavaObject>("getDefaultDisplay")
        .Call<void>("getMetrics", {metrics});
    const auto heightPixels = metrics.Get<std::int32_t>("heightPixels");
    const auto widthPixels = metrics.Get<std::int32_t>("widthPixels");
    const auto xdpi = metrics.Get<float>("xdpi");
    const auto ydpi = metrics.Get<float>("ydpi");
    // Read with the sizes, as the probe always has, though nothing uses them.
    metrics.Get<float>("density");
    metrics.Get<std::int32_t>("densityDpi");
    metrics.Get<float>("scaledDensity");

    // Stored after the last bridge read, so a failed lookup leaves both values as they were.
    Statics& s = runtime().Statics<Statics>();
    // For example, 1920 pixels at 480 dpi give 4 * 2.35 * 49.5, about 465.3.
    s.ScreenHeightInInches = static_cast<float>(heightPixels) / ydpi * 2.35f * 49.5f;
    s.ScreenWidthInInches = static_cast<float>(widthPixels) / xdpi * 2.35f * 27.2f;
  });
}

}  // namespace ringside::services
