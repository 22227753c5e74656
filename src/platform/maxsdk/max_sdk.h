#pragma once
// The ad-mediation SDK as the game sees it: the operations the ad adapter calls and the events it
// listens to, nothing more. The adapter includes only this header; whoever builds the world
// (a test, the scenes, the program) installs an implementation into the runtime.
//
//   auto& sdk = SimulatedSdk::Install(rt, config);       // or any other MaxSdk
//   ...
//   if (MaxSdk* sdk = MaxSdk::Of(runtime())) {
//     sdk->OnSdkInitializedEvent.Subscribe(this, &MyAdapter::OnSdkInitialized);
//     sdk->SetSdkKey(key);
//     sdk->InitializeSdk();
//   }
//
// Rules every implementation keeps:
//  - events are raised on the engine's main thread only (from the runtime's main-thread queue),
//    never from inside the call that caused them: a load answers in a later frame;
//  - a full-screen ad that opens makes the application lose focus and pause before its
//    displayed event; when it closes, the application regains focus and resumes, then its hidden
//    event follows (a rewarded ad's reward event may come before or after the hidden one);
//  - any operation may throw std::exception (a failing SDK); callers decide what to catch;
//  - the installed SDK is owned by the runtime and dies with it; event subscribers that are
//    engine objects are skipped once destroyed (see engine/event.h).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/event.h"
#include "platform/engine/ui_types.h"

namespace ringside::engine {
class Runtime;
}

namespace ringside::maxsdk {

class SimulatedSdk;
// An event of the SDK: the game subscribes, only the network behind this interface raises it.
template <class... Args>
using SdkEvent = engine::Signal<SimulatedSdk, Args...>;

// Screen positions of banners and MRecs, numbered as the SDK publishes them.
enum class BannerPosition : std::int32_t {
  TopLeft = 0,
  TopCenter = 1,
  TopRight = 2,
  Centered = 3,
  CenterLeft = 4,
  CenterRight = 5,
  BottomLeft = 6,
  BottomCenter = 7,
  BottomRight = 8,
};
// The SDK's name of a position ("TopLeft", ...); a value outside 0..8 as its decimal figure.
std::string PositionName(BannerPosition position);

// Error codes the SDK reports in an ErrorInfo.
enum class ErrorCode : std::int32_t {
  Unspecified = -1,
  NoFill = 204,
  AdLoadFailed = -5001,
  AdDisplayFailed = -4205,
  NetworkError = -1000,
  NetworkTimeout = -1001,
  NoNetwork = -1009,
  FullscreenAdAlreadyShowing = -23,
  FullscreenAdNotReady = -24,
  NoActivity = -5601,
  DontKeepActivitiesEnabled = -5602,
};
// The published name of a code ("NoFill", ...), or its decimal figure when it has none.
std::string ErrorCodeName(std::int32_t code);

struct SdkConfiguration {
  bool isSuccessfullyInitialized = true;
};
// What the SDK knows of one ad. Revenue is in USD for one impression of this ad (the network's
// eCPM / 1000), or -1 when the network gave no figure; `revenuePrecision` says how it was
// arrived at ("estimated"), "undefined" with no figure.
struct AdInfo {
  std::string adUnitIdentifier;
  std::string format;  // "Banner", "MRec", "Interstitial", "Rewarded", "RewardedInterstitial", "AppOpen"
  std::string networkName;
  double revenue = -1;
  std::string revenuePrecision = "undefined";
};
struct ErrorInfo {
  std::int32_t code = static_cast<std::int32_t>(ErrorCode::Unspecified);
  std::string message;
};
struct Reward {
  std::string label;
  std::int32_t amount = 0;
};

enum class FullscreenFormat : std::int32_t { Interstitial = 0, Rewarded = 1, RewardedInterstitial = 2, AppOpen = 3 };
std::string_view FormatName(FullscreenFormat format);

// Events of one full-screen format: (ad unit id, ...).
struct FullscreenEvents {
  SdkEvent<const std::string&, const AdInfo&> OnAdLoadedEvent;
  SdkEvent<const std::string&, const ErrorInfo&> OnAdLoadFailedEvent;
  SdkEvent<const std::string&, const ErrorInfo&, const AdInfo&> OnAdDisplayFailedEvent;
  SdkEvent<const std::string&, const AdInfo&> OnAdDisplayedEvent;
  SdkEvent<const std::string&, const AdInfo&> OnAdHiddenEvent;
};
// The rewarded formats also report the reward.
struct RewardedEvents : FullscreenEvents {
  SdkEvent<const std::string&, const Reward&, const AdInfo&> OnAdReceivedRewardEvent;
};

class MaxSdk {
 public:
  virtual ~MaxSdk() = default;

  // The SDK installed in this runtime, or null when none is.
  static MaxSdk* Of(engine::Runtime& runtime);
  // Installs `sdk` (replacing and destroying an earlier one) and returns it.
  static MaxSdk& Install(engine::Runtime& runtime, std::unique_ptr<MaxSdk> sdk);

  // ---- start-up
  virtual void SetSdkKey(const std::string& sdkKey) = 0;
  // Starts initialisation with no list of ad units; OnSdkInitializedEvent follows (once per call).
  virtual void InitializeSdk() = 0;
  virtual void ShowMediationDebugger() = 0;
  SdkEvent<const SdkConfiguration&> OnSdkInitializedEvent;

  // ---- small banner
  virtual void SetBannerWidth(const std::string& adUnitId, float width) = 0;
  virtual void CreateBanner(const std::string& adUnitId, BannerPosition position) = 0;
  virtual void SetBannerBackgroundColor(const std::string& adUnitId, engine::Color color) = 0;
  virtual void UpdateBannerPosition(const std::string& adUnitId, BannerPosition position) = 0;
  virtual void ShowBanner(const std::string& adUnitId) = 0;
  virtual void HideBanner(const std::string& adUnitId) = 0;
  SdkEvent<const std::string&, const AdInfo&> OnBannerAdLoadedEvent;
  SdkEvent<const std::string&, const ErrorInfo&> OnBannerAdLoadFailedEvent;

  // ---- MRec (medium rectangle)
  virtual void CreateMRec(const std::string& adUnitId, BannerPosition position) = 0;
  virtual void UpdateMRecPosition(const std::string& adUnitId, BannerPosition position) = 0;
  virtual void ShowMRec(const std::string& adUnitId) = 0;
  virtual void HideMRec(const std::string& adUnitId) = 0;
  SdkEvent<const std::string&, const AdInfo&> OnMRecAdLoadedEvent;
  SdkEvent<const std::string&, const ErrorInfo&> OnMRecAdLoadFailedEvent;

  // ---- full-screen formats
  virtual void Load(FullscreenFormat format, const std::string& adUnitId) = 0;
  virtual bool IsReady(FullscreenFormat format, const std::string& adUnitId) = 0;
  // Shows the ready ad of the unit with no placement name and no custom data.
  virtual void Show(FullscreenFormat format, const std::string& adUnitId) = 0;
  FullscreenEvents InterstitialEvents;
  RewardedEvents RewardedAdEvents;
  RewardedEvents RewardedInterstitialEvents;
  FullscreenEvents AppOpenEvents;
};

}  // namespace ringside::maxsdk
