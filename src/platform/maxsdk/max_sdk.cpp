/*
 * Keeps one SDK object per runtime in the runtime's statics and turns SDK numbers into text.
 * Install fills the slot that Of reads, so callers reach the SDK through their runtime and not
 * through a global. Positions and error codes without a name come back as decimal figures, while
 * an unknown format gives a fixed word.
 */
#include "platform/maxsdk/max_sdk.h"

#include <array>
#include <utility>

#include "platform/engine/runtime.h"

namespace ringside::maxsdk {

namespace {
struct Installed {
  std::unique_ptr<MaxSdk> sdk;
};
}  // namespace

MaxSdk* MaxSdk::Of(engine::Runtime& runtime) { return runtime.Statics<Installed>().sdk.get(); }

// `sdk` must not be null, because the slot is dereferenced for the return value.
MaxSdk& MaxSdk::Install(engine::Runtime& runtime, std::unique_ptr<MaxSdk> sdk) {
  auto& slot = runtime.Statics<Installed>().sdk;
  // The old SDK goes only after the new one is in place, so nothing can reach a dying SDK.
  std::unique_ptr<MaxSdk> old = std::exchange(slot, std::move(sdk));
  old.reset();
  return *slot;
}

std::string PositionName(BannerPosition position) {
  static constexpr std::array<const char*, 9> kNames = {"TopLeft",    "TopCenter",    "TopRight",
                                                        "Centered",   "CenterLeft",   "CenterRight",
                                                        "BottomLeft", "BottomCenter", "BottomRight"};
  const auto v = static_cast<std::int32_t>(position);
  // The enum has a fixed underlying type, so a cast can bring any 32-bit value here; 12 comes back
  // as "12".
  if (v >= 0 && v < static_cast<std::int32_t>(kNames.size())) return kNames[static_cast<std::size_t>(v)];
  return std::to_string(v);
}

std::string ErrorCodeName(std::int32_t code) {
  // The raw code may match no enumerator: 204 gives "NoFill", while 205 leaves the switch and
  // gives "205".
  switch (static_cast<ErrorCode>(code)) {
    case ErrorCode::Unspecified: return "Unspecified";
    case ErrorCode::NoFill: return "NoFill";
    case ErrorCode::AdLoadFailed: return "AdLoadFailed";
    case ErrorCode::AdDisplayFailed: return "AdDisplayFailed";
    case ErrorCode::NetworkError: return "NetworkError";
    case ErrorCode::NetworkTimeout: return "NetworkTimeout";
    case ErrorCode::NoNetwork: return "NoNetwork";
    case ErrorCode::FullscreenAdAlreadyShowing: return "FullscreenAdAlreadyShowing";
    case ErrorCode::FullscreenAdNotReady: return "FullscreenAdNotReady";
    case ErrorCode::NoActivity: return "NoActivity";
    case ErrorCode::DontKeepActivitiesEnabled: return "DontKeepActivitiesEnabled";
  }
  return std::to_string(code);
}

std::string_view FormatName(FullscreenFormat format) {
  switch (format) {
    case FullscreenFormat::Interstitial: return "Interstitial";
    case FullscreenFormat::Rewarded: return "Rewarded";
    case FullscreenFormat::RewardedInterstitial: return "RewardedInterstitial";
    case FullscreenFormat::AppOpen: return "AppOpen";
  }
  return "Unknown";
}

}  // namespace ringside::maxsdk
