#pragma once
// `AdsManager_Applovin`: the game's one connection to the ad-mediation SDK. It starts the SDK,
// holds the SDK key and the six ad unit ids, keeps a status per format, and refuses to start,
// create or load anything while the device is offline or short of memory.
//
//   auto* ads = AdsManager_Applovin::Instance();
//   if (ads && ads->IsBannerLoaded(AdsManager_Applovin::BannerType::SmallBannerType))
//     ads->ShowBanner(AdsManager_Applovin::BannerType::SmallBannerType,
//                     AdsManager_Applovin::BannerPosition::TopCenter);
//   ads->LoadInterstitial();
//   if (ads->IsInterstitialLoaded(false)) ads->ShowInterstitial(1.0f);
//
// Every create / show / load first runs the request gate (internet, total RAM, available memory
// against the operation's threshold, the format's switch, for loads the request status) and ends
// silently at the first test that fails. Past the gate it defers: SDK not started -> start it
// with this same request as the follow-up; format not set up -> set it up, then repeat. Only
// one follow-up waits for the SDK: a request made while the SDK is starting is dropped.
//
// Outcomes go back only through `_ads_manager`'s callbacks: `ClosedInterstitial` right after an
// interstitial is handed to the SDK and when one fails to load; `UserEarnedReward(true)` on each
// reward event and when a rewarded video closes, `UserEarnedReward(false)` when one fails to load.
//
// Who brings a banner back after a full-screen ad: the facade (AdsManagerGeneral) hides its
// recorded banner through HideBanners before the ad, which clears the showing flags here, and
// shows it again itself after the resume. This adapter's focus handler brings back only what a
// focus loss hid while its showing flag stayed set, that is a banner shown on the adapter
// directly (the test harness) while the facade records none. When both showing flags are set,
// only the small banner comes back.
//
// Status machines. The SDK, each banner ad and each full-screen format keep an InitilizeStatus;
// each full-screen format also keeps a RequestStatus. Every transition, its event, and where it
// happens (`Failed` of InitilizeStatus is never assigned):
//
//   status        from -> to              event                                    function
//   SDK           None -> Initilizing     a request passes the SDK's gate          InitilizeSDK
//   SDK           stays Initilizing       the SDK throws, or never answers: every   InitilizeSDK
//                                         later request that needs it is dropped
//   SDK           any -> Initilized       the SDK's initialised event              OnSdkInitialized
//   SDK           any -> None             SetNewAdIDsFromRemoteConfig("Applovin")  SetNewAdIDsFromRemoteConfig
//   banner, MRec  None -> Initilizing     a create passes its gate, the SDK is up  InitializeBannerAd
//                   -> Initilized         the SDK's create calls returned
//   banner, MRec  stays Initilizing       a create call threw: never created, and  InitializeBannerAd
//                                         never tried again, this run
//   format        None -> Initilizing     the first load past the SDK deferral     InitializeFullscreenAds
//                   -> Initilized         the handlers are subscribed
//   format        stays Initilizing       no SDK to subscribe to                   InitializeFullscreenAds
//   request       None|Failed -> Sending  a load passes gate and deferral, and the LoadFullscreen
//                                         SDK's Load returns (one that throws
//                                         leaves the status as it was)
//   request       any -> Loaded           the loaded event                         OnFullscreenLoaded
//   request       any -> Failed           the load-failed event                    OnFullscreenLoadFailed
//   request       any -> Failed           the display-failed event                 OnFullscreenDisplayFailed
//   request       any -> None             the hidden event                         OnFullscreenHidden
//   request       unchanged               a show (the SDK's events move it)        ShowFullscreen
// Sending and Loaded refuse a load; None and Failed allow one. Nothing goes back to None from
// Initilized, so the handlers of a format are subscribed at most once per run.
//
// Lifetime and ordering:
//  - the first adapter created registers itself and survives scene loads; a later one is
//    neither registered nor removed;
//  - 0.2 s of real time after Start, `isAutoInitilize` starts the SDK. Like every operation,
//    the start-up acts on the registered adapter: a later adapter's start-up finds the SDK
//    started (or starting) there and does nothing, so it never subscribes to the SDK's events
//    nor creates an ad of its own;
//  - the SDK is the one installed in the runtime (maxsdk::MaxSdk::Of); without one every step
//    that needs it ends there, as if the SDK had thrown. SDK errors are caught (and dropped,
//    unlogged) in create, show, hide, load and the is-loaded queries;
//  - everything runs on the main thread; no operation reports an error to its caller, except
//    IsInterstitialLoaded(true), which lets the SDK's exception through;
//  - "IsLowTotalRAM" and "isResessionApplovin" are kept in the preference store across runs.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/routine.h"
#include "platform/maxsdk/max_sdk.h"

namespace ringside::applovin {

class AdsManager_Applovin : public engine::Component {
 public:
  enum class InitilizeStatus : std::int32_t { None = 0, Initilizing = 1, Initilized = 2, Failed = 3 };
  enum class RequestStatus : std::int32_t { None = 0, Sending = 1, Loaded = 2, Failed = 3 };
  enum class MemoryThreshold : std::int32_t {
    _NoThreshold = 0,
    _512MB = 1,
    _1024MB = 2,
    _1536MB = 3,
    _2048MB = 4,
    _3072MB = 5,
    _4096MB = 6,
  };
  enum class BannerType : std::int32_t { SmallBannerType = 0, LargeBannerType = 1 };
  // The SDK's own positions (TopLeft 0 ... BottomRight 8), so a value passes to the SDK unchanged.
  using BannerPosition = maxsdk::BannerPosition;
  using Action = std::function<void()>;
  struct Vector3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vector3&) const = default;
  };

  // Class-wide values (one set per runtime).
  struct Statics {
    engine::Weak<AdsManager_Applovin> instance;
    std::int32_t memoryAvailable = 0;  // kB, the last MemAvailable figure read
  };
  static Statics& statics();
  // The registered adapter; when none is, the first one among the loaded objects becomes it
  // (and is kept alive). Null when there is none; never creates one.
  static AdsManager_Applovin* Instance();

  // ---- settings (scene data; these are the values before the scene sets any)
  std::string MaxSdkKey = "ENTER_SDK_KEY_HERE";
  std::string BannerID = "ENTER_BANNER_AD_UNIT_ID_HERE";
  std::string MRecID = "ENTER_MREC_AD_UNIT_ID_HERE";
  std::string InterstitialID = "ENTER_INTERSTITIAL_AD_UNIT_ID_HERE";
  std::string RewardedID = "ENTER_REWARD_AD_UNIT_ID_HERE";
  std::string RewardedInterstitialID = "ENTER_REWARD_INTER_AD_UNIT_ID_HERE";
  std::string AppOpenID = "ENTER_APP_OPEN_AD_UNIT_ID_HERE";
  bool isBanner = false;
  bool isMRec = false;
  bool isInterstitial = false;
  bool isRewarded = false;
  bool isRewardedInterstitial = false;
  bool isAppOpen = false;
  bool isAutoInitilize = false;
  bool isSmallBannerLoadedOnInitilization = false;
  bool isLargeBannerLoadedOnInitilization = false;
  bool isInterstitialLoadedOnInitilization = false;
  bool isAppOpenLoadedOnInitilization = false;
  bool isRewardedLoadedOnInitilization = false;
  bool isAutoReload = false;
  bool isInterstitialReloadAfterShow = false;
  bool isRewardedReloadAfterShow = false;
  bool isDebugLog = false;
  bool isBannerBG = false;
  bool isMemoryThreshold = false;
  std::int32_t NoInitilizationBelow = 200;  // MB of available memory
  std::int32_t NoBannerBelow = 250;
  std::int32_t NoInterstitialBelow = 300;
  std::int32_t NoRewardedBelow = 350;
  std::int32_t NoAppOpenBelow = 300;
  MemoryThreshold NoApplovinBelowTotalRAM = MemoryThreshold::_1536MB;

  // ---- state (read it; the adapter writes it)
  InitilizeStatus initilizeSDKStatus = InitilizeStatus::None;
  Action afterInitilizeSDKActionPerform;
  const std::int32_t memoryThreshHold = 400;  // MB, used for a threshold of -1

  InitilizeStatus initilizeBannerStatus = InitilizeStatus::None;
  InitilizeStatus initilizeMRecStatus = InitilizeStatus::None;
  bool isBannerLoaded = false, isMRecLoaded = false;
  bool isBannerShowing = false, isMRecShowing = false;
  // Pending show: a show asked for before the SDK was ready is still wanted.
  bool smallBannerShowingResultBeforeAction = false, MRecBannerShowingResultBeforeAction = false;
  BannerPosition lastBannerPosition = BannerPosition::TopLeft;
  BannerPosition lastMRecPosition = BannerPosition::TopLeft;
  Action afterInitilizeBannerActionPerform, afterInitilizeMRecActionPerform;
  Vector3 bannerBGAnchorPosition, MRecBGAnchorPosition;
  engine::Vector2 bannerBGMinAnchor, bannerBGMaxAnchor, MRecBGMinAnchor, MRecBGMaxAnchor;
  Vector3 bannerBGTxtAnchorPosition, MRecBGTxtAnchorPosition;
  engine::Vector2 bannerBGTxtMinAnchor, bannerBGTxtMaxAnchor, MRecBGTxtMinAnchor, MRecBGTxtMaxAnchor;
  engine::Weak<engine::RectTransform> BannerBGRef, BannerBGTxtRef, MRecBGRef, MRecBGTxtRef;

  InitilizeStatus initilizeInterstitialStatus = InitilizeStatus::None;
  RequestStatus interstitialRequestStatus = RequestStatus::None;
  InitilizeStatus initilizeRewardedVideoStatus = InitilizeStatus::None;
  RequestStatus rewardedVideoRequestStatus = RequestStatus::None;
  InitilizeStatus initilizeRewardedInterstitialStatus = InitilizeStatus::None;
  RequestStatus rewardedInterstitialRequestStatus = RequestStatus::None;
  InitilizeStatus initilizeAppOpenStatus = InitilizeStatus::None;
  RequestStatus appOpenRequestStatus = RequestStatus::None;

  // ---- start-up, ids, log, memory
  // Available memory at or below `threshold` MB (-1: memoryThreshHold). Never low with
  // isMemoryThreshold off, on the phone OS it skips or in the desktop editor, or when the memory
  // file cannot be read. Reads the file on every call.
  bool IsLowAvailableMemory(std::int32_t threshold);
  // adType "Applovin" replaces the SDK key and makes the SDK start again on the next request;
  // "SmallBanner", "LargeBanner", "Interstitial", "Rewarded", "RewardedInterstitial", "AppOpen"
  // replace that unit id and switch the format on; anything else changes nothing.
  void SetNewAdIDsFromRemoteConfig(std::string adType, std::string newAdID);
  void ShowDebugLog(std::string msg);
  void ShowMediationDebugger();

  // ---- banners and MRecs
  // Shows one, hiding the other first; `Centered` means "where it was last" (TopLeft at first).
  // Out-of-range positions fall back to TopCenter (banner) and TopLeft (MRec).
  void ShowBanner(BannerType banner, BannerPosition pos);
  void HideBanners();
  // True once the SDK reported the ad loaded; otherwise creates it (hidden) and answers false.
  bool IsBannerLoaded(BannerType banner);
  void SaveLastBannerStatus();  // hide what shows, remembering it
  void LoadLastBannerStatus();  // show again what was remembered
  void TestMRecBG(int value);   // 0 hides the MRec; 1..6 show it at the six edge positions

  // ---- full-screen formats
  void LoadInterstitial();
  // Nothing loaded: sets the time scale to afterAdTimeScale. Loaded: shows it and raises
  // ClosedInterstitial at once.
  void ShowInterstitial(float afterAdTimeScale);
  // onlyCheck asks the SDK only (its exception reaches the caller); otherwise a negative answer
  // reloads when the reload switches are on.
  bool IsInterstitialLoaded(bool onlyCheck);
  void LoadRewardedVideo();
  void ShowRewardedVideo();
  bool IsRewardedVideoLoaded();
  void LoadRewardedInterstitial();
  void ShowRewardedInterstitial();
  bool IsRewardedInterstitialLoaded();
  // Asked of the SDK at most once per installation ("isResessionApplovin").
  void LoadAppOpen();
  void ShowAppOpen();
  bool IsAppOpenLoaded();

 protected:
  void Awake() override;
  void Start() override;
  void OnApplicationFocus(bool focus) override;

 private:
  engine::Routine StartUp();

  void InitilizeSDK(Action afterInitilize);
  void OnSdkInitialized(const maxsdk::SdkConfiguration& configuration);
  bool IsInternetConnection();
  bool IsLowTotalRAM();
  // Refreshes the class-wide memoryAvailable from the runtime's memory information file.
  static bool LoadMemoryInfo(engine::Runtime& runtime);
  // Internet, total RAM, available memory, switch: the common head of every gate.
  bool PassesGate(std::int32_t threshold, bool enabled);

  // The installed SDK; null when there is none.
  maxsdk::MaxSdk* Sdk();
  // Runs `step` on the installed SDK, the one place SDK errors are caught: a missing SDK or an
  // exception ends the step there, silently. True when the step ran to its end.
  template <class Step>
  bool WithSdk(Step&& step);
  // The debug log line built from `parts` (texts, positions, error codes), only when isDebugLog
  // is on.
  template <class... Parts>
  void DebugLog(const Parts&... parts);

  // Banners and MRecs: the small banner and the MRec work alike; a BannerSlot names one of them
  // (its texts, its SDK calls, and references to its fields above).
  struct BannerSlot;
  BannerSlot SlotOf(BannerType banner);
  void ShowBannerAd(const BannerSlot& slot, BannerPosition pos);
  void HideBannerAd(const BannerSlot& slot, bool isFromFocus);
  // Creates the ad (hidden) at `pos`, then runs the follow-up.
  void InitializeBannerAd(const BannerSlot& slot, BannerPosition pos, Action afterInitilize);
  template <BannerType Banner>
  void OnBannerAdLoaded(const std::string& adUnitId, const maxsdk::AdInfo& adInfo);
  template <BannerType Banner>
  void OnBannerAdLoadFailed(const std::string& adUnitId, const maxsdk::ErrorInfo& errorInfo);

  // The plate behind a banner or MRec.
  struct PlateSlot;
  void ShowPlate(const PlateSlot& slot, BannerPosition pos);
  void HidePlate(const PlateSlot& slot);
  engine::RectTransform* PlateRect(const PlateSlot& slot);
  engine::RectTransform* PlateLabelRect(const PlateSlot& slot);
  static void SetRectTransformPosition(engine::RectTransform& obj, Vector3 pos, engine::Vector2 minAnchor,
                                       engine::Vector2 maxAnchor);

  // Full-screen formats: the four work alike; a FullscreenSlot names one of them (its format,
  // texts and outcomes, and references to its unit id, switch, threshold, statuses and reload
  // switch).
  struct FullscreenSlot;
  FullscreenSlot SlotOf(maxsdk::FullscreenFormat format);
  void InitializeFullscreenAds(const FullscreenSlot& slot, Action afterInitilize);
  // Gate, deferral, SDK load.
  void LoadFullscreen(const FullscreenSlot& slot);
  // The SDK's show; the request status must be Loaded.
  void ShowFullscreen(const FullscreenSlot& slot);
  // The SDK's readiness answer once the SDK and the format are up (an SDK error counts as no);
  // a negative answer reloads when the format's reload switches are on.
  bool IsFullscreenLoaded(const FullscreenSlot& slot);
  bool AskReady(const FullscreenSlot& slot);
  void GetReward();

  template <maxsdk::FullscreenFormat Format>
  void SubscribeFullscreen(maxsdk::MaxSdk& sdk);
  template <maxsdk::FullscreenFormat Format>
  void OnFullscreenLoaded(const std::string& adUnitId, const maxsdk::AdInfo& adInfo);
  template <maxsdk::FullscreenFormat Format>
  void OnFullscreenLoadFailed(const std::string& adUnitId, const maxsdk::ErrorInfo& errorInfo);
  template <maxsdk::FullscreenFormat Format>
  void OnFullscreenDisplayFailed(const std::string& adUnitId, const maxsdk::ErrorInfo& errorInfo,
                                 const maxsdk::AdInfo& adInfo);
  template <maxsdk::FullscreenFormat Format>
  void OnFullscreenHidden(const std::string& adUnitId, const maxsdk::AdInfo& adInfo);
  template <maxsdk::FullscreenFormat Format>
  void OnFullscreenReceivedReward(const std::string& adUnitId, const maxsdk::Reward& reward,
                                  const maxsdk::AdInfo& adInfo);
  // One do-nothing handler serves the displayed event of every format.
  void OnAdDisplayed(const std::string& adUnitId, const maxsdk::AdInfo& adInfo);
  // An event's status change and its log line, in the format's order.
  void Report(const FullscreenSlot& slot, RequestStatus status, const char* text,
              const maxsdk::ErrorInfo* errorInfo = nullptr);
};

}  // namespace ringside::applovin
