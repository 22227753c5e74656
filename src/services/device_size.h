#pragma once
// Reads the Android display metrics once, when created, and publishes two size values derived
// from them, in single precision and in this order of operations:
//
//   ScreenHeightInInches = heightPixels / ydpi * 2.35 * 49.5
//   ScreenWidthInInches  = widthPixels  / xdpi * 2.35 * 27.2
//
// Despite the names these are not inches: the factors are the game's own scale, and whatever
// reads the values expects them as computed. Both are 0 until a probe has run; a desktop run
// has no Android and leaves them 0. A lookup the bridge refuses is logged as an error
// ("Device_Size: <the Java exception>") and publishes nothing.
#include "platform/engine/runtime.h"

namespace ringside::services {

class Device_Size : public engine::Component {
 public:
  // Class-wide values (one set per runtime).
  struct Statics {
    float ScreenHeightInInches = 0;
    float ScreenWidthInInches = 0;
  };
  static Statics& statics();

 protected:
  void Awake() override;
};

}  // namespace ringside::services
