#include "ads/applovin/ads_manager_applovin.h"

#include <array>
#include <exception>
#include <stdexcept>
#include <utility>

#include "ads/applovin/memory_info.h"
#include "ads/mediation/ads_manager.h"
#include "campaign/saved_keys.h"
#include "platform/engine/game_object.h"
#include "platform/engine/runtime.h"

namespace ringside::applovin {

using engine::Runtime;
using engine::Vector2;
using maxsdk::FullscreenFormat;
using Self = AdsManager_Applovin;

namespace {

constexpr const char* kLogPrefix = "<color=green>Applovin Log :</color> ";

maxsdk::BannerPosition ToSdk(Self::BannerPosition p) { return static_cast<maxsdk::BannerPosition>(p); }
std::string Name(Self::BannerPosition p) { return maxsdk::PositionName(ToSdk(p)); }
std::string Code(const maxsdk::ErrorInfo& e) { return maxsdk::ErrorCodeName(e.code); }

// Where a plate and its label sit for each edge position. Positions without a row keep what
// was applied last.
struct PlateLayout {
  Self::BannerPosition position;
  Self::Vector3 plate;
  Vector2 plateAnchor;
  Self::Vector3 label;
  Vector2 labelAnchor;
};
using P = Self::BannerPosition;
constexpr std::array<PlateLayout, 6> kBannerPlates = {{
    {P::TopLeft, {150, 0, 0}, {0, 1}, {-20, 0, 0}, {1, 0}},
    {P::TopCenter, {0, 0, 0}, {0.5f, 1}, {0, 0, 0}, {0, 0}},
    {P::TopRight, {-150, 0, 0}, {1, 1}, {0, 0, 0}, {0, 0}},
    {P::BottomLeft, {150, 60, 0}, {0, 0}, {-20, -10, 0}, {1, 1}},
    {P::BottomCenter, {0, 60, 0}, {0.5f, 0}, {0, -10, 0}, {0, 1}},
    {P::BottomRight, {-150, 60, 0}, {1, 0}, {0, -10, 0}, {0, 1}},
}};
constexpr std::array<PlateLayout, 6> kMRecPlates = {{
    {P::TopLeft, {150, 0, 0}, {0, 1}, {-150, 0, 0}, {0.5f, 0}},
    {P::TopCenter, {0, 0, 0}, {0.5f, 1}, {-150, 0, 0}, {0.5f, 0}},
    {P::TopRight, {-150, 0, 0}, {1, 1}, {-150, 0, 0}, {0.5f, 0}},
    {P::BottomLeft, {150, 250, 0}, {0, 0}, {-150, -10, 0}, {0.5f, 1}},
    {P::BottomCenter, {0, 250, 0}, {0.5f, 0}, {-150, -10, 0}, {0.5f, 1}},
    {P::BottomRight, {-150, 250, 0}, {1, 0}, {-150, -10, 0}, {0.5f, 1}},
}};
const PlateLayout* LayoutFor(const std::array<PlateLayout, 6>& table, Self::BannerPosition pos) {
  for (const PlateLayout& l : table)
    if (l.position == pos) return &l;
  return nullptr;
}

// Runs a stored follow-up from a copy, so the slot may be refilled or emptied while it runs.
void RunCopy(const Self::Action& slot) {
  if (!slot) return;
  Self::Action copy = slot;
  copy();
}

}  // namespace

// ---------------------------------------------------------------- singleton and start-up

Self::Statics& Self::statics() { return Runtime::Current()->Statics<Statics>(); }

Self* Self::Instance() {
  Runtime* rt = Runtime::Current();
  if (!rt) return nullptr;
  Statics& s = rt->Statics<Statics>();
  if (!s.instance) {
    s.instance = rt->FindObjectOfType<AdsManager_Applovin>();
    if (Self* found = s.instance.Get()) rt->DontDestroyOnLoad(found->gameObject());
  }
  return s.instance.Get();
}

void Self::Awake() {
  Statics& s = runtime().Statics<Statics>();
  if (s.instance) return;  // a second adapter stays, unregistered
  s.instance = this;
  runtime().DontDestroyOnLoad(gameObject());
}

void Self::Start() { StartCoroutine(StartUp()); }

engine::Routine Self::StartUp() {
  co_await engine::WaitForSecondsRealtime{0.2f};
  if (isAutoInitilize) InitilizeSDK(nullptr);
}

maxsdk::MaxSdk& Self::Sdk() {
  maxsdk::MaxSdk* sdk = maxsdk::MaxSdk::Of(runtime());
  if (!sdk) throw std::runtime_error("no ad SDK installed");
  return *sdk;
}

void Self::InitilizeSDK(Action afterInitilize) {
  if (!IsInternetConnection() || IsLowTotalRAM() || IsLowAvailableMemory(NoInitilizationBelow) ||
      initilizeSDKStatus != InitilizeStatus::None)
    return;
  initilizeSDKStatus = InitilizeStatus::Initilizing;
  ShowDebugLog("MAX SDK Initializing...");
  if (afterInitilize) afterInitilizeSDKActionPerform = std::move(afterInitilize);
  try {
    maxsdk::MaxSdk& sdk = Sdk();
    sdk.OnSdkInitializedEvent.Subscribe(this, &Self::OnSdkInitialized);
    sdk.SetSdkKey(MaxSdkKey);
    sdk.InitializeSdk();
  } catch (const std::exception&) {
    // A failing SDK leaves the status at Initilizing, as one that never answers would.
  }
}

void Self::OnSdkInitialized(const maxsdk::SdkConfiguration& /*configuration*/) {
  ShowDebugLog("MAX SDK Initialized");
  initilizeSDKStatus = InitilizeStatus::Initilized;
  RunCopy(afterInitilizeSDKActionPerform);
  if (isAutoInitilize && isAppOpenLoadedOnInitilization) LoadAppOpen();
  if (isAutoInitilize && isSmallBannerLoadedOnInitilization) InitializeBannerAds(BannerPosition::Centered, nullptr);
  if (isAutoInitilize && isLargeBannerLoadedOnInitilization) InitializeMRecAds(BannerPosition::Centered, nullptr);
  if (isAutoInitilize && isInterstitialLoadedOnInitilization) LoadInterstitial();
  if (isAutoInitilize && isRewardedLoadedOnInitilization) LoadRewardedVideo();
  afterInitilizeSDKActionPerform = nullptr;
}

// ---------------------------------------------------------------- probes

bool Self::IsInternetConnection() {
  try {
    return runtime().app().internetReachability() != engine::NetworkReachability::NotReachable;
  } catch (const std::exception&) {
    return false;
  }
}

bool Self::IsLowTotalRAM() {
  campaign::SavedKeys keys(runtime().prefs());
  if (keys.HasIsLowTotalRAM()) return keys.isLowTotalRAM();
  const std::int32_t total = runtime().app().systemMemorySize();
  runtime().log().Info("Fetch RAM : " + std::to_string(total));
  std::int32_t limit = 0;
  switch (NoApplovinBelowTotalRAM) {
    case MemoryThreshold::_512MB: limit = 513; break;
    case MemoryThreshold::_1024MB: limit = 1025; break;
    case MemoryThreshold::_1536MB: limit = 1537; break;
    case MemoryThreshold::_2048MB: limit = 2049; break;
    case MemoryThreshold::_3072MB: limit = 3073; break;
    case MemoryThreshold::_4096MB: limit = 4097; break;
    default: break;  // no floor, or a value outside the enum
  }
  const bool low = limit > 0 && total < limit;
  keys.set_isLowTotalRAM(low);
  return low;
}

bool Self::IsLowAvailableMemory(std::int32_t threshold) {
  const engine::RuntimePlatform platform = runtime().app().platform();
  if (platform == engine::RuntimePlatform::IPhonePlayer || platform == engine::RuntimePlatform::OSXEditor)
    return false;
  if (!isMemoryThreshold) return false;
  try {
    if (threshold == -1) threshold = memoryThreshHold;
    if (!LoadMemoryInfo(runtime())) return false;
    return runtime().Statics<Statics>().memoryAvailable / 1024 <= threshold;
  } catch (...) {
    return true;
  }
}

bool Self::LoadMemoryInfo(Runtime& runtime) {
  return MemoryInfo::LoadMemoryInfo(runtime.app().meminfo_path(), runtime.Statics<Statics>().memoryAvailable);
}

bool Self::PassesGate(std::int32_t threshold, bool enabled) {
  return IsInternetConnection() && !IsLowTotalRAM() && !IsLowAvailableMemory(threshold) && enabled;
}

// ---------------------------------------------------------------- ids, log, debugger

void Self::SetNewAdIDsFromRemoteConfig(std::string adType, std::string newAdID) {
  if (adType == "Applovin") {
    MaxSdkKey = newAdID;
    initilizeSDKStatus = InitilizeStatus::None;
    ShowDebugLog("Modified : App ID : " + newAdID);
    return;
  }
  if (adType == "SmallBanner") {
    BannerID = newAdID;
    isBanner = true;
  } else if (adType == "LargeBanner") {
    MRecID = newAdID;
    isMRec = true;
  } else if (adType == "Interstitial") {
    InterstitialID = newAdID;
    isInterstitial = true;
  } else if (adType == "Rewarded") {
    RewardedID = newAdID;
    isRewarded = true;
  } else if (adType == "RewardedInterstitial") {
    RewardedInterstitialID = newAdID;
    isRewardedInterstitial = true;
  } else if (adType == "AppOpen") {
    AppOpenID = newAdID;
    isAppOpen = true;
  }
  ShowDebugLog("Modified : " + adType + " : " + newAdID);
}

void Self::ShowDebugLog(std::string msg) {
  if (isDebugLog) runtime().log().Info(kLogPrefix + msg);
}

void Self::ShowMediationDebugger() {
  try {
    Sdk().ShowMediationDebugger();
  } catch (const std::exception&) {
  }
}

// ---------------------------------------------------------------- banners and MRecs

void Self::ShowBanner(BannerType banner, BannerPosition pos) {
  if (banner == BannerType::SmallBannerType) {
    if (isMRecShowing) HideLargeBanner(false);
    BannerPosition mapped = BannerPosition::TopCenter;
    switch (pos) {
      case BannerPosition::TopLeft:
      case BannerPosition::TopRight:
      case BannerPosition::CenterLeft:
      case BannerPosition::CenterRight:
      case BannerPosition::BottomLeft:
      case BannerPosition::BottomCenter:
      case BannerPosition::BottomRight: mapped = pos; break;
      case BannerPosition::Centered: mapped = lastBannerPosition; break;
      default: break;  // TopCenter and anything out of range
    }
    ShowSmallBanner(mapped);
  } else if (banner == BannerType::LargeBannerType) {
    if (isBannerShowing) HideSmallBanner(false);
    BannerPosition mapped = BannerPosition::TopLeft;
    switch (pos) {
      case BannerPosition::TopCenter:
      case BannerPosition::TopRight:
      case BannerPosition::CenterLeft:
      case BannerPosition::CenterRight:
      case BannerPosition::BottomLeft:
      case BannerPosition::BottomCenter:
      case BannerPosition::BottomRight: mapped = pos; break;
      case BannerPosition::Centered: mapped = lastMRecPosition; break;
      default: break;  // TopLeft and anything out of range
    }
    ShowLargeBanner(mapped);
  }
}

void Self::ShowSmallBanner(BannerPosition pos) {
  if (!PassesGate(NoBannerBelow, isBanner)) return;
  try {
    if (initilizeSDKStatus != InitilizeStatus::Initilized) {
      smallBannerShowingResultBeforeAction = true;
      InitilizeSDK([this, pos] { ShowSmallBanner(pos); });
      return;
    }
    if (initilizeBannerStatus == InitilizeStatus::Initilized) {
      if (pos != BannerPosition::Centered) lastBannerPosition = pos;
      maxsdk::MaxSdk& sdk = Sdk();
      sdk.UpdateBannerPosition(BannerID, ToSdk(lastBannerPosition));
      sdk.ShowBanner(BannerID);
      ShowBannerBG(lastBannerPosition);
      isBannerShowing = true;
      ShowDebugLog("Show Banner :" + Name(lastBannerPosition));
    } else {
      // Only a show that was waiting for the SDK displays the banner it creates.
      InitializeBannerAds(pos, [this, pos] {
        if (smallBannerShowingResultBeforeAction) ShowSmallBanner(pos);
      });
    }
  } catch (const std::exception&) {
  }
}

void Self::HideSmallBanner(bool isFromFocus) {
  if (!isBanner) return;
  try {
    Sdk().HideBanner(BannerID);
    HideBannerBG();
    if (!isFromFocus) isBannerShowing = false;
    ShowDebugLog("Hide Banner");
    smallBannerShowingResultBeforeAction = false;
    afterInitilizeBannerActionPerform = nullptr;
  } catch (const std::exception&) {
  }
}

void Self::InitializeBannerAds(BannerPosition pos, Action afterInitilize) {
  if (!PassesGate(NoBannerBelow, isBanner)) return;
  if (initilizeSDKStatus != InitilizeStatus::Initilized) {
    try {
      InitilizeSDK([this, pos] { InitializeBannerAds(pos, nullptr); });
    } catch (const std::exception&) {
    }
    return;
  }
  if (afterInitilize) afterInitilizeBannerActionPerform = std::move(afterInitilize);
  if (initilizeBannerStatus != InitilizeStatus::None) return;
  initilizeBannerStatus = InitilizeStatus::Initilizing;
  try {
    maxsdk::MaxSdk& sdk = Sdk();
    sdk.OnBannerAdLoadedEvent.Subscribe(this, &Self::OnBannerAdLoaded);
    sdk.OnBannerAdLoadFailedEvent.Subscribe(this, &Self::OnBannerAdLoadFailed);
    if (pos != BannerPosition::Centered) lastBannerPosition = pos;
    sdk.SetBannerWidth(BannerID, 320);
    sdk.CreateBanner(BannerID, ToSdk(lastBannerPosition));
    sdk.SetBannerBackgroundColor(BannerID, engine::Color{1, 1, 1, 0});
    ShowDebugLog("Creating Banner :" + Name(lastBannerPosition));
    initilizeBannerStatus = InitilizeStatus::Initilized;
    RunCopy(afterInitilizeBannerActionPerform);
    afterInitilizeBannerActionPerform = nullptr;
  } catch (const std::exception&) {
    // A banner whose creation failed stays Initilizing: it is not tried again this run.
  }
}

void Self::ShowLargeBanner(BannerPosition pos) {
  if (!PassesGate(NoBannerBelow, isMRec)) return;
  try {
    if (initilizeSDKStatus != InitilizeStatus::Initilized) {
      MRecBannerShowingResultBeforeAction = true;
      InitilizeSDK([this, pos] { ShowLargeBanner(pos); });
      return;
    }
    if (initilizeMRecStatus == InitilizeStatus::Initilized) {
      if (pos != BannerPosition::Centered) lastMRecPosition = pos;
      maxsdk::MaxSdk& sdk = Sdk();
      sdk.UpdateMRecPosition(MRecID, ToSdk(lastMRecPosition));
      sdk.ShowMRec(MRecID);
      ShowMRecBG(lastMRecPosition);
      isMRecShowing = true;
      ShowDebugLog("Show MRec :" + Name(lastMRecPosition));
    } else {
      InitializeMRecAds(pos, [this, pos] {
        if (MRecBannerShowingResultBeforeAction) ShowLargeBanner(pos);
      });
    }
  } catch (const std::exception&) {
  }
}

void Self::HideLargeBanner(bool isFromFocus) {
  if (!isMRec) return;
  try {
    Sdk().HideMRec(MRecID);
    HideMRecBG();
    if (!isFromFocus) isMRecShowing = false;
    ShowDebugLog("Hide MRec");
    MRecBannerShowingResultBeforeAction = false;
    afterInitilizeMRecActionPerform = nullptr;
  } catch (const std::exception&) {
  }
}

void Self::InitializeMRecAds(BannerPosition pos, Action afterInitilize) {
  if (!PassesGate(NoBannerBelow, isMRec)) return;
  if (initilizeSDKStatus != InitilizeStatus::Initilized) {
    try {
      InitilizeSDK([this, pos] { InitializeMRecAds(pos, nullptr); });
    } catch (const std::exception&) {
    }
    return;
  }
  if (afterInitilize) afterInitilizeMRecActionPerform = std::move(afterInitilize);
  if (initilizeMRecStatus != InitilizeStatus::None) return;
  initilizeMRecStatus = InitilizeStatus::Initilizing;
  try {
    maxsdk::MaxSdk& sdk = Sdk();
    sdk.OnMRecAdLoadedEvent.Subscribe(this, &Self::OnMRecAdLoaded);
    sdk.OnMRecAdLoadFailedEvent.Subscribe(this, &Self::OnMRecAdLoadFailed);
    if (pos != BannerPosition::Centered) lastMRecPosition = pos;
    sdk.CreateMRec(MRecID, ToSdk(lastMRecPosition));
    ShowDebugLog("Creating MRec :" + Name(lastMRecPosition));
    initilizeMRecStatus = InitilizeStatus::Initilized;
    RunCopy(afterInitilizeMRecActionPerform);
    afterInitilizeMRecActionPerform = nullptr;
  } catch (const std::exception&) {
  }
}

void Self::OnBannerAdLoaded(const std::string&, const maxsdk::AdInfo&) {
  ShowDebugLog("Banner Loaded.");
  isBannerLoaded = true;
}

void Self::OnBannerAdLoadFailed(const std::string&, const maxsdk::ErrorInfo& errorInfo) {
  ShowDebugLog("Banner Failed to Load. error: " + Code(errorInfo));
  isBannerLoaded = false;
  afterInitilizeBannerActionPerform = nullptr;
}

void Self::OnMRecAdLoaded(const std::string&, const maxsdk::AdInfo&) {
  ShowDebugLog("MRec Loaded");
  isMRecLoaded = true;
}

void Self::OnMRecAdLoadFailed(const std::string&, const maxsdk::ErrorInfo& errorInfo) {
  ShowDebugLog("MRec Failed to Load, error: " + Code(errorInfo));
  isMRecLoaded = false;
  afterInitilizeMRecActionPerform = nullptr;
}

void Self::HideBanners() {
  if (isBannerShowing) HideSmallBanner(false);
  if (isMRecShowing) HideLargeBanner(false);
}

bool Self::IsBannerLoaded(BannerType banner) {
  if (banner == BannerType::LargeBannerType) {
    if (isMRecLoaded) return true;
    try {
      InitializeMRecAds(BannerPosition::Centered, nullptr);
    } catch (const std::exception&) {
    }
    return false;
  }
  if (banner == BannerType::SmallBannerType) {
    if (isBannerLoaded) return true;
    try {
      InitializeBannerAds(BannerPosition::Centered, nullptr);
    } catch (const std::exception&) {
    }
    return false;
  }
  return false;
}

void Self::SaveLastBannerStatus() {
  if (isBannerShowing) HideSmallBanner(true);
  if (isMRecShowing) HideLargeBanner(true);
}

void Self::LoadLastBannerStatus() {
  if (isBannerShowing) ShowBanner(BannerType::SmallBannerType, BannerPosition::Centered);
  if (isMRecShowing) ShowBanner(BannerType::LargeBannerType, BannerPosition::Centered);
}

void Self::OnApplicationFocus(bool focus) {
  if (focus) {
    // Only one comes back: the small banner when both were up.
    if (isBannerShowing) {
      ShowSmallBanner(BannerPosition::Centered);
    } else if (isMRecShowing) {
      ShowLargeBanner(BannerPosition::Centered);
    }
    return;
  }
  if (isBannerShowing) HideSmallBanner(true);
  if (isMRecShowing) HideLargeBanner(true);
}

void Self::TestMRecBG(int value) {
  static constexpr std::array<BannerPosition, 6> kPositions = {
      BannerPosition::TopLeft,    BannerPosition::TopCenter,    BannerPosition::TopRight,
      BannerPosition::BottomLeft, BannerPosition::BottomCenter, BannerPosition::BottomRight};
  if (value == 0) {
    HideLargeBanner(false);
  } else if (value >= 1 && value <= 6) {
    ShowLargeBanner(kPositions[static_cast<std::size_t>(value - 1)]);
  }
}

// ---------------------------------------------------------------- plates

// One plate: the child of "BannerBGParent" it is, the layouts it takes, and the adapter's fields
// that cache it and keep the layout applied last.
struct Self::PlateSlot {
  std::string_view name;
  const std::array<PlateLayout, 6>& layouts;
  engine::Weak<engine::RectTransform>& plateRef;
  engine::Weak<engine::RectTransform>& labelRef;
  Vector3& platePosition;
  Vector2& plateMin;
  Vector2& plateMax;
  Vector3& labelPosition;
  Vector2& labelMin;
  Vector2& labelMax;
};

Self::PlateSlot Self::BannerPlate() {
  return {"BannerBG",
          kBannerPlates,
          BannerBGRef,
          BannerBGTxtRef,
          bannerBGAnchorPosition, bannerBGMinAnchor, bannerBGMaxAnchor,
          bannerBGTxtAnchorPosition, bannerBGTxtMinAnchor, bannerBGTxtMaxAnchor};
}

Self::PlateSlot Self::MRecPlate() {
  return {"MRecBG",
          kMRecPlates,
          MRecBGRef,
          MRecBGTxtRef,
          MRecBGAnchorPosition, MRecBGMinAnchor, MRecBGMaxAnchor,
          MRecBGTxtAnchorPosition, MRecBGTxtMinAnchor, MRecBGTxtMaxAnchor};
}

void Self::SetRectTransformPosition(engine::RectTransform& obj, Vector3 pos, Vector2 minAnchor,
                                    Vector2 maxAnchor) {
  obj.anchoredPosition = {pos.x, pos.y};
  obj.anchorMin = minAnchor;
  obj.anchorMax = maxAnchor;
}

void Self::ShowPlate(const PlateSlot& slot, BannerPosition pos) {
  if (!isBannerBG) return;
  engine::RectTransform* plate = PlateRect(slot);
  engine::RectTransform* label = PlateLabelRect(slot);
  if (!plate || !label) return;
  if (const PlateLayout* l = LayoutFor(slot.layouts, pos)) {
    slot.platePosition = l->plate;
    slot.plateMin = slot.plateMax = l->plateAnchor;
    slot.labelPosition = l->label;
    slot.labelMin = slot.labelMax = l->labelAnchor;
  }
  try {
    SetRectTransformPosition(*plate, slot.platePosition, slot.plateMin, slot.plateMax);
    SetRectTransformPosition(*label, slot.labelPosition, slot.labelMin, slot.labelMax);
    plate->gameObject()->SetActive(true);
  } catch (const std::exception&) {
  }
}

void Self::HidePlate(const PlateSlot& slot) {
  if (!isBannerBG) return;
  if (engine::RectTransform* plate = slot.plateRef.Get()) plate->gameObject()->SetActive(false);
}

void Self::ShowBannerBG(BannerPosition pos) { ShowPlate(BannerPlate(), pos); }
void Self::HideBannerBG() { HidePlate(BannerPlate()); }
void Self::ShowMRecBG(BannerPosition pos) { ShowPlate(MRecPlate(), pos); }
void Self::HideMRecBG() { HidePlate(MRecPlate()); }

namespace {
engine::RectTransform* FindRect(engine::GameObject* from, std::string_view child) {
  engine::GameObject* o = from ? from->FindChild(child) : nullptr;
  return o ? o->GetComponent<engine::RectTransform>() : nullptr;
}
}  // namespace

engine::RectTransform* Self::PlateRect(const PlateSlot& slot) {
  if (!slot.plateRef) slot.plateRef = FindRect(gameObject()->FindChild("BannerBGParent"), slot.name);
  return slot.plateRef.Get();
}

engine::RectTransform* Self::PlateLabelRect(const PlateSlot& slot) {
  if (!slot.labelRef) {
    engine::RectTransform* plate = PlateRect(slot);
    slot.labelRef = FindRect(plate ? plate->gameObject() : nullptr, "AdTxt");
  }
  return slot.labelRef.Get();
}

engine::RectTransform* Self::GetBannerBG() { return PlateRect(BannerPlate()); }
engine::RectTransform* Self::GetBannerBGTxt() { return PlateLabelRect(BannerPlate()); }
engine::RectTransform* Self::GetMRecBG() { return PlateRect(MRecPlate()); }
engine::RectTransform* Self::GetMRecBGTxt() { return PlateLabelRect(MRecPlate()); }

// ---------------------------------------------------------------- full-screen formats

void Self::InitializeInterstitialAds(Action afterInitilize) {
  if (!isInterstitial || initilizeInterstitialStatus != InitilizeStatus::None) return;
  initilizeInterstitialStatus = InitilizeStatus::Initilizing;
  maxsdk::FullscreenEvents& e = Sdk().InterstitialEvents;
  e.OnAdLoadedEvent.Subscribe(this, &Self::OnInterstitialLoaded);
  e.OnAdLoadFailedEvent.Subscribe(this, &Self::OnInterstitialLoadFailed);
  e.OnAdDisplayFailedEvent.Subscribe(this, &Self::OnInterstitialDisplayFailed);
  e.OnAdHiddenEvent.Subscribe(this, &Self::OnInterstitialHidden);
  e.OnAdDisplayedEvent.Subscribe(this, &Self::OnAdDisplayed);
  initilizeInterstitialStatus = InitilizeStatus::Initilized;
  if (afterInitilize) afterInitilize();
}

void Self::InitializeRewardedAds(Action afterInitilize) {
  if (!isRewarded || initilizeRewardedVideoStatus != InitilizeStatus::None) return;
  initilizeRewardedVideoStatus = InitilizeStatus::Initilizing;
  maxsdk::RewardedEvents& e = Sdk().RewardedAdEvents;
  e.OnAdLoadedEvent.Subscribe(this, &Self::OnRewardedLoaded);
  e.OnAdLoadFailedEvent.Subscribe(this, &Self::OnRewardedLoadFailed);
  e.OnAdDisplayFailedEvent.Subscribe(this, &Self::OnRewardedDisplayFailed);
  e.OnAdHiddenEvent.Subscribe(this, &Self::OnRewardedHidden);
  e.OnAdReceivedRewardEvent.Subscribe(this, &Self::OnRewardedReceivedReward);
  e.OnAdDisplayedEvent.Subscribe(this, &Self::OnAdDisplayed);
  initilizeRewardedVideoStatus = InitilizeStatus::Initilized;
  if (afterInitilize) afterInitilize();
}

void Self::InitializeRewardedInterstitialAds(Action afterInitilize) {
  if (!isRewardedInterstitial || initilizeRewardedInterstitialStatus != InitilizeStatus::None) return;
  initilizeRewardedInterstitialStatus = InitilizeStatus::Initilizing;
  maxsdk::RewardedEvents& e = Sdk().RewardedInterstitialEvents;
  e.OnAdLoadedEvent.Subscribe(this, &Self::OnRewardedInterstitialLoaded);
  e.OnAdLoadFailedEvent.Subscribe(this, &Self::OnRewardedInterstitialLoadFailed);
  e.OnAdDisplayFailedEvent.Subscribe(this, &Self::OnRewardedInterstitialDisplayFailed);
  e.OnAdHiddenEvent.Subscribe(this, &Self::OnRewardedInterstitialHidden);
  e.OnAdReceivedRewardEvent.Subscribe(this, &Self::OnRewardedInterstitialReceivedReward);
  e.OnAdDisplayedEvent.Subscribe(this, &Self::OnAdDisplayed);
  initilizeRewardedInterstitialStatus = InitilizeStatus::Initilized;
  if (afterInitilize) afterInitilize();
}

void Self::InitializeAppOpenAds(Action afterInitilize) {
  if (!isAppOpen || initilizeAppOpenStatus != InitilizeStatus::None) return;
  initilizeAppOpenStatus = InitilizeStatus::Initilizing;
  maxsdk::FullscreenEvents& e = Sdk().AppOpenEvents;
  e.OnAdLoadedEvent.Subscribe(this, &Self::OnAppOpenLoaded);
  e.OnAdLoadFailedEvent.Subscribe(this, &Self::OnAppOpenLoadFailed);
  e.OnAdDisplayFailedEvent.Subscribe(this, &Self::OnAppOpenDisplayFailed);
  e.OnAdHiddenEvent.Subscribe(this, &Self::OnAppOpenHidden);
  e.OnAdDisplayedEvent.Subscribe(this, &Self::OnAdDisplayed);
  initilizeAppOpenStatus = InitilizeStatus::Initilized;
  if (afterInitilize) afterInitilize();
}

void Self::LoadFullscreen(FullscreenFormat format, void (Self::*again)(), void (Self::*initialize)(Action),
                          bool enabled, std::int32_t threshold, RequestStatus& request,
                          InitilizeStatus& formatStatus, const std::string& adUnitId, const char* loadLog) {
  if (!PassesGate(threshold, enabled)) return;
  if (request == RequestStatus::Sending || request == RequestStatus::Loaded) return;
  campaign::SavedKeys keys(runtime().prefs());
  if (format == FullscreenFormat::AppOpen && keys.isResessionApplovin() == 1) return;
  try {
    if (initilizeSDKStatus != InitilizeStatus::Initilized) {
      InitilizeSDK([this, again] { (this->*again)(); });
      return;
    }
    if (formatStatus != InitilizeStatus::Initilized) {
      (this->*initialize)([this, again] { (this->*again)(); });
      return;
    }
    Sdk().Load(format, adUnitId);
    request = RequestStatus::Sending;
    ShowDebugLog(loadLog);
    if (format == FullscreenFormat::AppOpen) keys.set_isResessionApplovin(1);
  } catch (const std::exception&) {
  }
}

void Self::LoadInterstitial() {
  LoadFullscreen(FullscreenFormat::Interstitial, &Self::LoadInterstitial, &Self::InitializeInterstitialAds,
                 isInterstitial, NoInterstitialBelow, interstitialRequestStatus, initilizeInterstitialStatus,
                 InterstitialID, "Loading Interstitial");
}

void Self::LoadRewardedVideo() {
  LoadFullscreen(FullscreenFormat::Rewarded, &Self::LoadRewardedVideo, &Self::InitializeRewardedAds, isRewarded,
                 NoRewardedBelow, rewardedVideoRequestStatus, initilizeRewardedVideoStatus, RewardedID,
                 "Loading Rewarded");
}

void Self::LoadRewardedInterstitial() {
  LoadFullscreen(FullscreenFormat::RewardedInterstitial, &Self::LoadRewardedInterstitial,
                 &Self::InitializeRewardedInterstitialAds, isRewardedInterstitial, NoRewardedBelow,
                 rewardedInterstitialRequestStatus, initilizeRewardedInterstitialStatus, RewardedInterstitialID,
                 "Loading Rewarded Interstitial");
}

void Self::LoadAppOpen() {
  LoadFullscreen(FullscreenFormat::AppOpen, &Self::LoadAppOpen, &Self::InitializeAppOpenAds, isAppOpen,
                 NoAppOpenBelow, appOpenRequestStatus, initilizeAppOpenStatus, AppOpenID, "Loading App Open");
}

void Self::ShowInterstitial(float afterAdTimeScale) {
  if (interstitialRequestStatus != RequestStatus::Loaded) {
    runtime().set_timeScale(afterAdTimeScale);
    return;
  }
  try {
    Sdk().Show(FullscreenFormat::Interstitial, InterstitialID);
    ShowDebugLog("Show Interstitial");
    RaiseClosedInterstitial();
  } catch (const std::exception&) {
  }
}

void Self::ShowRewardedVideo() {
  if (rewardedVideoRequestStatus != RequestStatus::Loaded) return;
  try {
    ShowDebugLog("Show Rewarded");
    Sdk().Show(FullscreenFormat::Rewarded, RewardedID);
  } catch (const std::exception&) {
  }
}

void Self::ShowRewardedInterstitial() {
  if (rewardedInterstitialRequestStatus != RequestStatus::Loaded) return;
  try {
    ShowDebugLog("Showing Rewarded Interstitial");
    Sdk().Show(FullscreenFormat::RewardedInterstitial, RewardedInterstitialID);
  } catch (const std::exception&) {
  }
}

void Self::ShowAppOpen() {
  if (appOpenRequestStatus != RequestStatus::Loaded) return;
  try {
    Sdk().Show(FullscreenFormat::AppOpen, AppOpenID);
    ShowDebugLog("Show App Open");
  } catch (const std::exception&) {
  }
}

bool Self::AskReady(FullscreenFormat format, InitilizeStatus formatStatus, const std::string& adUnitId) {
  if (initilizeSDKStatus != InitilizeStatus::Initilized || formatStatus != InitilizeStatus::Initilized)
    return false;
  try {
    return Sdk().IsReady(format, adUnitId);
  } catch (const std::exception&) {
    return false;
  }
}

bool Self::IsInterstitialLoaded(bool onlyCheck) {
  if (onlyCheck) return Sdk().IsReady(FullscreenFormat::Interstitial, InterstitialID);
  if (AskReady(FullscreenFormat::Interstitial, initilizeInterstitialStatus, InterstitialID)) return true;
  if (isAutoReload && isInterstitialReloadAfterShow) LoadInterstitial();
  return false;
}

bool Self::IsRewardedVideoLoaded() {
  if (AskReady(FullscreenFormat::Rewarded, initilizeRewardedVideoStatus, RewardedID)) return true;
  if (isAutoReload && isRewardedReloadAfterShow) LoadRewardedVideo();
  return false;
}

bool Self::IsRewardedInterstitialLoaded() {
  if (AskReady(FullscreenFormat::RewardedInterstitial, initilizeRewardedInterstitialStatus, RewardedInterstitialID))
    return true;
  if (isAutoReload && isRewardedReloadAfterShow) LoadRewardedInterstitial();
  return false;
}

bool Self::IsAppOpenLoaded() { return AskReady(FullscreenFormat::AppOpen, initilizeAppOpenStatus, AppOpenID); }

void Self::GetReward() {
  ShowDebugLog("GetReward function calls");
  RaiseUserEarnedReward(true);
}

void Self::RaiseClosedInterstitial() {
  if (auto* m = mediation::_ads_manager::Instance()) m->ClosedInterstitial.Raise();
}

void Self::RaiseUserEarnedReward(bool earned) {
  if (auto* m = mediation::_ads_manager::Instance()) m->UserEarnedReward.Raise(earned);
}

// Interstitial: log, then status.
void Self::OnInterstitialLoaded(const std::string&, const maxsdk::AdInfo&) {
  ShowDebugLog("Interstitial loaded");
  interstitialRequestStatus = RequestStatus::Loaded;
}
void Self::OnInterstitialLoadFailed(const std::string&, const maxsdk::ErrorInfo& errorInfo) {
  ShowDebugLog("Interstitial Failed to Load, error: " + Code(errorInfo));
  interstitialRequestStatus = RequestStatus::Failed;
  RaiseClosedInterstitial();
}
void Self::OnInterstitialDisplayFailed(const std::string&, const maxsdk::ErrorInfo& errorInfo,
                                       const maxsdk::AdInfo&) {
  ShowDebugLog("Interstitial Failed to Display, error: " + Code(errorInfo));
  interstitialRequestStatus = RequestStatus::Failed;
}
void Self::OnInterstitialHidden(const std::string&, const maxsdk::AdInfo&) {
  ShowDebugLog("Interstitial Hidden");
  interstitialRequestStatus = RequestStatus::None;
  if (isAutoReload && isInterstitialReloadAfterShow) LoadInterstitial();
}

// Rewarded video: log, then status.
void Self::OnRewardedLoaded(const std::string&, const maxsdk::AdInfo&) {
  ShowDebugLog("Rewarded Video Loaded");
  rewardedVideoRequestStatus = RequestStatus::Loaded;
}
void Self::OnRewardedLoadFailed(const std::string&, const maxsdk::ErrorInfo& errorInfo) {
  ShowDebugLog("Rewarded Video Failed to Load, error : " + Code(errorInfo));
  rewardedVideoRequestStatus = RequestStatus::Failed;
  RaiseUserEarnedReward(false);
}
void Self::OnRewardedDisplayFailed(const std::string&, const maxsdk::ErrorInfo& errorInfo,
                                   const maxsdk::AdInfo&) {
  ShowDebugLog("Rewarded Video Failed to Display, error: " + Code(errorInfo));
  rewardedVideoRequestStatus = RequestStatus::Failed;
}
void Self::OnRewardedHidden(const std::string&, const maxsdk::AdInfo&) {
  ShowDebugLog("Rewarded Video Hidden");
  rewardedVideoRequestStatus = RequestStatus::None;
  if (isAutoReload && isRewardedReloadAfterShow) LoadRewardedVideo();
  RaiseUserEarnedReward(true);
}
void Self::OnRewardedReceivedReward(const std::string&, const maxsdk::Reward&, const maxsdk::AdInfo&) {
  ShowDebugLog("Rewarded Video, GetReward");
  GetReward();
}

// Rewarded interstitial: log, then status.
void Self::OnRewardedInterstitialLoaded(const std::string&, const maxsdk::AdInfo&) {
  ShowDebugLog("Rewarded Interstitial Loaded.");
  rewardedInterstitialRequestStatus = RequestStatus::Loaded;
}
void Self::OnRewardedInterstitialLoadFailed(const std::string&, const maxsdk::ErrorInfo& errorInfo) {
  ShowDebugLog("Rewarded Interstitial Failed to Load, error: " + Code(errorInfo));
  rewardedInterstitialRequestStatus = RequestStatus::Failed;
}
void Self::OnRewardedInterstitialDisplayFailed(const std::string&, const maxsdk::ErrorInfo& errorInfo,
                                               const maxsdk::AdInfo&) {
  ShowDebugLog("Rewarded Interstitial Failed to Display, error: " + Code(errorInfo));
  rewardedInterstitialRequestStatus = RequestStatus::Failed;
}
void Self::OnRewardedInterstitialHidden(const std::string&, const maxsdk::AdInfo&) {
  ShowDebugLog("Rewarded Interstitial Hidden");
  rewardedInterstitialRequestStatus = RequestStatus::None;
  if (isAutoReload && isRewardedReloadAfterShow) LoadRewardedInterstitial();
}
void Self::OnRewardedInterstitialReceivedReward(const std::string&, const maxsdk::Reward&,
                                                const maxsdk::AdInfo&) {
  ShowDebugLog("Rewarded Interstitial, GetReward");
  GetReward();
}

// App open: status, then log.
void Self::OnAppOpenLoaded(const std::string&, const maxsdk::AdInfo&) {
  appOpenRequestStatus = RequestStatus::Loaded;
  ShowDebugLog("App Open loaded");
}
void Self::OnAppOpenLoadFailed(const std::string&, const maxsdk::ErrorInfo& errorInfo) {
  appOpenRequestStatus = RequestStatus::Failed;
  ShowDebugLog("App Open Failed to Load, error: " + Code(errorInfo));
}
void Self::OnAppOpenDisplayFailed(const std::string&, const maxsdk::ErrorInfo& errorInfo, const maxsdk::AdInfo&) {
  appOpenRequestStatus = RequestStatus::Failed;
  ShowDebugLog("App Open Failed to Display, error: " + Code(errorInfo));
}
void Self::OnAppOpenHidden(const std::string&, const maxsdk::AdInfo&) {
  appOpenRequestStatus = RequestStatus::None;
  ShowDebugLog("App Open Hidden");
}

void Self::OnAdDisplayed(const std::string&, const maxsdk::AdInfo&) {}

}  // namespace ringside::applovin
