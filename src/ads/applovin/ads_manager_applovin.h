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
// Lifetime and ordering:
//  - the first adapter created registers itself and survives scene loads; a later one is
//    neither registered nor removed (it still runs its own start-up);
//  - 0.2 s of real time after Start, `isAutoInitilize` starts the SDK;
//  - the SDK is the one installed in the runtime (maxsdk::MaxSdk::Of); without one every SDK
//    call counts as a failing call and is dropped;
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
  // Numbered as the SDK's positions, so a value passes to the SDK unchanged.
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
  maxsdk::MaxSdk& Sdk();  // throws when no SDK is installed

  // Banners and MRecs.
  void ShowSmallBanner(BannerPosition pos);
  void HideSmallBanner(bool isFromFocus);
  void InitializeBannerAds(BannerPosition pos, Action afterInitilize);
  void ShowLargeBanner(BannerPosition pos);
  void HideLargeBanner(bool isFromFocus);
  void InitializeMRecAds(BannerPosition pos, Action afterInitilize);
  void OnBannerAdLoaded(const std::string& adUnitId, const maxsdk::AdInfo& adInfo);
  void OnBannerAdLoadFailed(const std::string& adUnitId, const maxsdk::ErrorInfo& errorInfo);
  void OnMRecAdLoaded(const std::string& adUnitId, const maxsdk::AdInfo& adInfo);
  void OnMRecAdLoadFailed(const std::string& adUnitId, const maxsdk::ErrorInfo& errorInfo);
  void ShowBannerBG(BannerPosition pos);
  void HideBannerBG();
  void ShowMRecBG(BannerPosition pos);
  void HideMRecBG();
  static void SetRectTransformPosition(engine::RectTransform& obj, Vector3 pos,
                                       engine::Vector2 minAnchor, engine::Vector2 maxAnchor);
  engine::RectTransform* GetBannerBG();
  engine::RectTransform* GetBannerBGTxt();
  engine::RectTransform* GetMRecBG();
  engine::RectTransform* GetMRecBGTxt();
  // The banner plate and the MRec plate work alike; a PlateSlot names one of them.
  struct PlateSlot;
  PlateSlot BannerPlate();
  PlateSlot MRecPlate();
  void ShowPlate(const PlateSlot& slot, BannerPosition pos);
  void HidePlate(const PlateSlot& slot);
  engine::RectTransform* PlateRect(const PlateSlot& slot);
  engine::RectTransform* PlateLabelRect(const PlateSlot& slot);

  // Full-screen formats.
  void InitializeInterstitialAds(Action afterInitilize);
  void InitializeRewardedAds(Action afterInitilize);
  void InitializeRewardedInterstitialAds(Action afterInitilize);
  void InitializeAppOpenAds(Action afterInitilize);
  void GetReward();
  // The load steps shared by the four formats: gate, deferral, SDK load.
  void LoadFullscreen(maxsdk::FullscreenFormat format, void (AdsManager_Applovin::*again)(),
                      void (AdsManager_Applovin::*initialize)(Action), bool enabled,
                      std::int32_t threshold, RequestStatus& request, InitilizeStatus& formatStatus,
                      const std::string& adUnitId, const char* loadLog);
  // The SDK's readiness answer once the SDK and the format are up; an SDK error counts as no.
  bool AskReady(maxsdk::FullscreenFormat format, InitilizeStatus formatStatus,
                const std::string& adUnitId);

  void OnInterstitialLoaded(const std::string& adUnitId, const maxsdk::AdInfo& adInfo);
  void OnInterstitialLoadFailed(const std::string& adUnitId, const maxsdk::ErrorInfo& errorInfo);
  void OnInterstitialDisplayFailed(const std::string& adUnitId, const maxsdk::ErrorInfo& errorInfo,
                                   const maxsdk::AdInfo& adInfo);
  void OnInterstitialHidden(const std::string& adUnitId, const maxsdk::AdInfo& adInfo);
  void OnRewardedLoaded(const std::string& adUnitId, const maxsdk::AdInfo& adInfo);
  void OnRewardedLoadFailed(const std::string& adUnitId, const maxsdk::ErrorInfo& errorInfo);
  void OnRewardedDisplayFailed(const std::string& adUnitId, const maxsdk::ErrorInfo& errorInfo,
                               const maxsdk::AdInfo& adInfo);
  void OnRewardedHidden(const std::string& adUnitId, const maxsdk::AdInfo& adInfo);
  void OnRewardedReceivedReward(const std::string& adUnitId, const maxsdk::Reward& reward,
                                const maxsdk::AdInfo& adInfo);
  void OnRewardedInterstitialLoaded(const std::string& adUnitId, const maxsdk::AdInfo& adInfo);
  void OnRewardedInterstitialLoadFailed(const std::string& adUnitId,
                                        const maxsdk::ErrorInfo& errorInfo);
  void OnRewardedInterstitialDisplayFailed(const std::string& adUnitId,
                                           const maxsdk::ErrorInfo& errorInfo,
                                           const maxsdk::AdInfo& adInfo);
  void OnRewardedInterstitialHidden(const std::string& adUnitId, const maxsdk::AdInfo& adInfo);
  void OnRewardedInterstitialReceivedReward(const std::string& adUnitId,
                                            const maxsdk::Reward& reward,
                                            const maxsdk::AdInfo& adInfo);
  void OnAppOpenLoaded(const std::string& adUnitId, const maxsdk::AdInfo& adInfo);
  void OnAppOpenLoadFailed(const std::string& adUnitId, const maxsdk::ErrorInfo& errorInfo);
  void OnAppOpenDisplayFailed(const std::string& adUnitId, const maxsdk::ErrorInfo& errorInfo,
                              const maxsdk::AdInfo& adInfo);
  void OnAppOpenHidden(const std::string& adUnitId, const maxsdk::AdInfo& adInfo);
  // One do-nothing handler serves the displayed event of every format.
  void OnAdDisplayed(const std::string& adUnitId, const maxsdk::AdInfo& adInfo);

  static void RaiseClosedInterstitial();
  static void RaiseUserEarnedReward(bool earned);
};

}  // namespace ringside::applovin
