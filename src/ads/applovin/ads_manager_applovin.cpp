/*
 * Drives the MAX SDK for two banner types and four full-screen formats, and keeps their state in
 * the adapter's fields. SlotOf bundles references to one ad's fields with a table row of what sets
 * it apart, so one set of functions serves them all. A show or load first passes the connection
 * and memory gate, then starts the SDK if needed, then prepares its own ad type, and stored
 * follow-ups re-enter the same function once a stage is done. SDK events come back through
 * handlers that update the status fields, and full-screen outcomes go on to the callbacks of
 * `_ads_manager`.
 */
#include "ads/applovin/ads_manager_applovin.h"

#include <array>
#include <exception>
#include <stdexcept>
#include <utility>

#include "ads/applovin/memory_info.h"
#include "ads/mediation/ads_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/runtime.h"
#include "services/saved_keys.h"

namespace ringside::applovin {

using engine::Runtime;
using engine::Vector2;
using maxsdk::FullscreenFormat;
using Self = AdsManager_Applovin;

namespace {

constexpr const char* kLogPrefix = "<color=green>Applovin Log :</color> ";

// Parts of a debug log line.
void Append(std::string& line, std::string_view text) { line += text; }
void Append(std::string& line, Self::BannerPosition p) { line += maxsdk::PositionName(p); }
void Append(std::string& line, const maxsdk::ErrorInfo& e) { line += maxsdk::ErrorCodeName(e.code); }

// Where a plate and its label sit for each edge position. Positions without a row keep what
// was applied last.
struct PlateLayout {
  Self::BannerPosition position;
  Self::Vector3 plate;
  // One point serves as both the minimum and the maximum anchor when ShowPlate applies the row.
  Vector2 plateAnchor;
  Self::Vector3 label;
  Vector2 labelAnchor;
};
using P = Self::BannerPosition;
// Read a row as offset, then anchor: BottomCenter pins the plate to (0.5, 0), the middle of the
// bottom edge, and lifts it by 60.
constexpr std::array<PlateLayout, 6> kBannerPlates = {{
    {P::TopLeft, {150, 0, 0}, {0, 1}, {-20, 0, 0}, {1, 0}},
    {P::TopCenter, {0, 0, 0}, {0.5f, 1}, {0, 0, 0}, {0, 0}},
    {P::TopRight, {-150, 0, 0}, {1, 1}, {0, 0, 0}, {0, 0}},
    {P::BottomLeft, {150, 60, 0}, {0, 0}, {-20, -10, 0}, {1, 1}},
    {P::BottomCenter, {0, 60, 0}, {0.5f, 0}, {0, -10, 0}, {0, 1}},
    {P::BottomRight, {-150, 60, 0}, {1, 0}, {0, -10, 0}, {0, 1}},
}};
// The top rows place the plate as the banner's do; the bottom rows lift it by 250 instead of 60.
// The label offsets and anchors differ throughout.
constexpr std::array<PlateLayout, 6> kMRecPlates = {{
    {P::TopLeft, {150, 0, 0}, {0, 1}, {-150, 0, 0}, {0.5f, 0}},
    {P::TopCenter, {0, 0, 0}, {0.5f, 1}, {-150, 0, 0}, {0.5f, 0}},
    {P::TopRight, {-150, 0, 0}, {1, 1}, {-150, 0, 0}, {0.5f, 0}},
    {P::BottomLeft, {150, 250, 0}, {0, 0}, {-150, -10, 0}, {0.5f, 1}},
    {P::BottomCenter, {0, 250, 0}, {0.5f, 0}, {-150, -10, 0}, {0.5f, 1}},
    {P::BottomRight, {-150, 250, 0}, {1, 0}, {-150, -10, 0}, {0.5f, 1}},
}};
// The result points into a constant table, so it stays valid; null means that the position has no
// row.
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

// ---------------------------------------------------------------- slots

// One plate: the child of "BannerBGParent" it is, the layouts it takes, and the adapter's fields
// that cache it and keep the layout applied last.
struct Self::PlateSlot {
  std::string_view name;
  const std::array<PlateLayout, 6>& layouts;
  engine::Weak<engine::RectTransform>& plateRef;
  engine::Weak<engine::RectTransform>& labelRef;
  // References, so ShowPlate can record the applied layout in the adapter although it takes the
  // slot as const.
  Vector3& platePosition;
  Vector2& plateMin;
  Vector2& plateMax;
  Vector3& labelPosition;
  Vector2& labelMin;
  Vector2& labelMax;
};

namespace {
using maxsdk::MaxSdk;

// What differs between the small banner and the MRec, besides their fields.
struct BannerKind {
  const char* creating;  // the log texts
  const char* showing;
  const char* hiding;
  const char* loaded;
  const char* loadFailed;  // + the error code's name
  // Where the position the type does not take by name (TopCenter for the banner, TopLeft for
  // the MRec) and any value outside the nine go.
  Self::BannerPosition fallback;
  // A plain function rather than a member pointer, because the banner takes three SDK calls to
  // create and the MRec one.
  void (*create)(MaxSdk& sdk, const std::string& adUnitId, Self::BannerPosition at);
  void (MaxSdk::*move)(const std::string& adUnitId, Self::BannerPosition position);
  void (MaxSdk::*show)(const std::string& adUnitId);
  void (MaxSdk::*hide)(const std::string& adUnitId);
  // Pointers to the SDK's event members, which let InitializeBannerAd subscribe either type with
  // the same two lines.
  maxsdk::SdkEvent<const std::string&, const maxsdk::AdInfo&> MaxSdk::*loadedEvent;
  maxsdk::SdkEvent<const std::string&, const maxsdk::ErrorInfo&> MaxSdk::*loadFailedEvent;
};

// The banner gets a width of 320 and a transparent white background; the MRec neither.
void CreateBanner(MaxSdk& sdk, const std::string& adUnitId, Self::BannerPosition at) {
  sdk.SetBannerWidth(adUnitId, 320);
  sdk.CreateBanner(adUnitId, at);
  sdk.SetBannerBackgroundColor(adUnitId, engine::Color{1, 1, 1, 0});
}
void CreateMRec(MaxSdk& sdk, const std::string& adUnitId, Self::BannerPosition at) { sdk.CreateMRec(adUnitId, at); }

// By BannerType.
const std::array<BannerKind, 2> kBannerKinds{{
    {"Creating Banner :", "Show Banner :", "Hide Banner", "Banner Loaded.",
     "Banner Failed to Load. error: ", P::TopCenter, &CreateBanner, &MaxSdk::UpdateBannerPosition, &MaxSdk::ShowBanner,
     &MaxSdk::HideBanner, &MaxSdk::OnBannerAdLoadedEvent, &MaxSdk::OnBannerAdLoadFailedEvent},
    {"Creating MRec :", "Show MRec :", "Hide MRec", "MRec Loaded", "MRec Failed to Load, error: ", P::TopLeft,
     &CreateMRec, &MaxSdk::UpdateMRecPosition, &MaxSdk::ShowMRec, &MaxSdk::HideMRec, &MaxSdk::OnMRecAdLoadedEvent,
     &MaxSdk::OnMRecAdLoadFailedEvent},
}};

// Both types, in the order the adapter walks them.
constexpr std::array<Self::BannerType, 2> kBannerTypes{Self::BannerType::SmallBannerType,
                                                       Self::BannerType::LargeBannerType};
// SlotOf answers any value but LargeBannerType with the small banner's slot, so public calls that
// take a type from outside check it here first.
bool IsBannerType(Self::BannerType t) {
  return t == Self::BannerType::SmallBannerType || t == Self::BannerType::LargeBannerType;
}
}  // namespace

// One banner ad: its kind and references to the adapter's fields that hold its state.
struct Self::BannerSlot {
  // SlotOf builds a slot for each use. Follow-ups that run later capture the type and build it
  // again, so none of them refers to a slot that was local to an earlier call.
  BannerType type;
  const BannerKind& kind;
  const bool& enabled;
  const std::string& adUnitId;
  // Goes from None to Initilizing to Initilized. A creation that fails stays at Initilizing, which
  // blocks another attempt.
  InitilizeStatus& status;
  bool& loaded;
  // Means wanted on screen rather than visible: it stays true while a loss of focus hides the ad,
  // and that is how the ad is found again afterwards.
  bool& showing;
  bool& pendingShow;  // a show asked for before the SDK was ready is still wanted
  BannerPosition& lastPosition;
  Action& afterInitilize;
  PlateSlot plate;
  void (Self::*onLoaded)(const std::string&, const maxsdk::AdInfo&);
  void (Self::*onLoadFailed)(const std::string&, const maxsdk::ErrorInfo&);
};

// The values follow the field order of BannerSlot. The three bool references in the middle
// (loaded, showing, pendingShow) have the same type, so swapping two of them would compile and mix
// up the states.
Self::BannerSlot Self::SlotOf(BannerType banner) {
  using B = BannerType;
  if (banner == B::LargeBannerType)
    return {banner,
            kBannerKinds[1],
            isMRec,
            MRecID,
            initilizeMRecStatus,
            isMRecLoaded,
            isMRecShowing,
            MRecBannerShowingResultBeforeAction,
            lastMRecPosition,
            afterInitilizeMRecActionPerform,
            {"MRecBG", kMRecPlates, MRecBGRef, MRecBGTxtRef, MRecBGAnchorPosition, MRecBGMinAnchor, MRecBGMaxAnchor,
             MRecBGTxtAnchorPosition, MRecBGTxtMinAnchor, MRecBGTxtMaxAnchor},
            &Self::OnBannerAdLoaded<B::LargeBannerType>,
            &Self::OnBannerAdLoadFailed<B::LargeBannerType>};
  return {banner,
          kBannerKinds[0],
          isBanner,
          BannerID,
          initilizeBannerStatus,
          isBannerLoaded,
          isBannerShowing,
          smallBannerShowingResultBeforeAction,
          lastBannerPosition,
          afterInitilizeBannerActionPerform,
          {"BannerBG", kBannerPlates, BannerBGRef, BannerBGTxtRef, bannerBGAnchorPosition, bannerBGMinAnchor,
           bannerBGMaxAnchor, bannerBGTxtAnchorPosition, bannerBGTxtMinAnchor, bannerBGTxtMaxAnchor},
          &Self::OnBannerAdLoaded<B::SmallBannerType>,
          &Self::OnBannerAdLoadFailed<B::SmallBannerType>};
}

namespace {
using maxsdk::FullscreenFormat;

// What a format raises on `_ads_manager`'s callbacks at a step.
enum class Outcome { Nothing, ClosedInterstitial, NoReward, Reward };

// NoReward and Reward share one callback, as false and true. Without an `_ads_manager` instance
// the outcome is dropped.
void Raise(Outcome outcome) {
  if (outcome == Outcome::Nothing) return;
  mediation::_ads_manager* m = mediation::_ads_manager::Instance();
  if (!m) return;
  if (outcome == Outcome::ClosedInterstitial) m->ClosedInterstitial.Raise();
  else m->UserEarnedReward.Raise(outcome == Outcome::Reward);
}

// What differs between the four full-screen formats, besides their fields.
struct FullscreenKind {
  // The log texts; the two failures get the error code's name appended. `rewarded` is the
  // reward event's text, null for a format without one.
  const char* loading;
  const char* showing;
  const char* loaded;
  const char* loadFailed;
  const char* displayFailed;
  const char* hidden;
  const char* rewarded;
  bool logsBeforeShow;  // the show's log line comes before the SDK's show (after it otherwise)
  // The three outcomes are raised by ShowFullscreen, OnFullscreenLoadFailed and
  // OnFullscreenHidden; a failed display has none.
  Outcome afterShow;
  Outcome afterLoadFailed;
  Outcome afterHidden;       // raised after the reload the hidden event may start
  bool statusBeforeLog;      // an event sets the status, then logs (the others log first)
  bool oncePerInstallation;  // asked of the SDK at most once ("isResessionApplovin")
};

// By FullscreenFormat. The interstitial raises ClosedInterstitial as soon as it is handed to the
// SDK, not when the player closes it; a rewarded video that closes counts as earned.
constexpr std::array<FullscreenKind, 4> kFullscreenKinds{{
    {"Loading Interstitial", "Show Interstitial", "Interstitial loaded",
     "Interstitial Failed to Load, error: ", "Interstitial Failed to Display, error: ", "Interstitial Hidden", nullptr,
     false, Outcome::ClosedInterstitial, Outcome::ClosedInterstitial, Outcome::Nothing, false, false},
    {"Loading Rewarded", "Show Rewarded", "Rewarded Video Loaded",
     "Rewarded Video Failed to Load, error : ", "Rewarded Video Failed to Display, error: ", "Rewarded Video Hidden",
     "Rewarded Video, GetReward", true, Outcome::Nothing, Outcome::NoReward, Outcome::Reward, false, false},
    {"Loading Rewarded Interstitial", "Showing Rewarded Interstitial", "Rewarded Interstitial Loaded.",
     "Rewarded Interstitial Failed to Load, error: ", "Rewarded Interstitial Failed to Display, error: ",
     "Rewarded Interstitial Hidden", "Rewarded Interstitial, GetReward", true, Outcome::Nothing, Outcome::Nothing,
     Outcome::Nothing, false, false},
    {"Loading App Open", "Show App Open", "App Open loaded",
     "App Open Failed to Load, error: ", "App Open Failed to Display, error: ", "App Open Hidden", nullptr, false,
     Outcome::Nothing, Outcome::Nothing, Outcome::Nothing, true, true},
}};
// Indexes by the enum's value without a bounds check, so the rows of kFullscreenKinds must stay in
// the order of FullscreenFormat.
const FullscreenKind& KindOf(FullscreenFormat format) { return kFullscreenKinds[static_cast<std::size_t>(format)]; }

// The app open has no reload switch: it never reloads.
constexpr bool kNeverReloads = false;

// Returns the common base of the event groups; SubscribeFullscreen casts back to RewardedEvents
// for the two formats that have a reward event.
maxsdk::FullscreenEvents& EventsOf(MaxSdk& sdk, FullscreenFormat format) {
  switch (format) {
    case FullscreenFormat::Interstitial: return sdk.InterstitialEvents;
    case FullscreenFormat::Rewarded: return sdk.RewardedAdEvents;
    case FullscreenFormat::RewardedInterstitial: return sdk.RewardedInterstitialEvents;
    case FullscreenFormat::AppOpen: break;
  }
  return sdk.AppOpenEvents;
}
}  // namespace

// One full-screen format: its kind and references to the adapter's fields that describe it.
struct Self::FullscreenSlot {
  FullscreenFormat format;
  const FullscreenKind& kind;
  const std::string& adUnitId;
  const bool& enabled;
  const std::int32_t& threshold;  // MB of available memory
  // Tells whether the format's handlers are subscribed, which happens once, whereas `request`
  // below follows the current ad from one load to the next.
  InitilizeStatus& formatStatus;
  // Sending or Loaded stops a further load; None and Failed let one through. ShowFullscreen needs
  // Loaded.
  RequestStatus& request;
  const bool& reloadAfterShow;  // reloads after the hidden event and a negative is-loaded answer,
                                // together with isAutoReload
  void (Self::*subscribe)(MaxSdk& sdk);
};

// As with the banner slots, the order of the values must match the struct's fields.
Self::FullscreenSlot Self::SlotOf(FullscreenFormat format) {
  using F = FullscreenFormat;
  switch (format) {
    case F::Interstitial:
      return {format,
              KindOf(format),
              InterstitialID,
              isInterstitial,
              NoInterstitialBelow,
              initilizeInterstitialStatus,
              interstitialRequestStatus,
              isInterstitialReloadAfterShow,
              &Self::SubscribeFullscreen<F::Interstitial>};
    case F::Rewarded:
      return {format,
              KindOf(format),
              RewardedID,
              isRewarded,
              NoRewardedBelow,
              initilizeRewardedVideoStatus,
              rewardedVideoRequestStatus,
              isRewardedReloadAfterShow,
              &Self::SubscribeFullscreen<F::Rewarded>};
    // Shares the memory threshold and the reload switch of the rewarded video, so changing either
    // setting affects both formats.
    case F::RewardedInterstitial:
      return {format,
              KindOf(format),
              RewardedInterstitialID,
              isRewardedInterstitial,
              NoRewardedBelow,
              initilizeRewardedInterstitialStatus,
              rewardedInterstitialRequestStatus,
              isRewardedReloadAfterShow,
              &Self::SubscribeFullscreen<F::RewardedInterstitial>};
    case F::AppOpen: break;
  }
  // Also the answer for a value outside the enum. The slot keeps a reference to kNeverReloads,
  // which is valid because that constant lives as long as the program.
  return {F::AppOpen,
          KindOf(F::AppOpen),
          AppOpenID,
          isAppOpen,
          NoAppOpenBelow,
          initilizeAppOpenStatus,
          appOpenRequestStatus,
          kNeverReloads,
          &Self::SubscribeFullscreen<F::AppOpen>};
}

// ---------------------------------------------------------------- singleton and start-up

Self::Statics& Self::statics() { return Runtime::Current()->Statics<Statics>(); }

// Finds and registers the adapter on first use, and searches again when the weak reference has
// emptied because the object is gone. Null means that there is no runtime or no adapter in it.
Self* Self::Instance() {
  Runtime* rt = Runtime::Current();
  if (!rt) return nullptr;
  Statics& s = rt->Statics<Statics>();
  if (!s.instance) {
    s.instance = rt->FindObjectOfType<AdsManager_Applovin>();
    // Awake skips an adapter registered here, so this call has to keep the object across scene
    // loads itself.
    if (Self* found = s.instance.Get()) rt->DontDestroyOnLoad(found->gameObject());
  }
  return s.instance.Get();
}

// The first adapter to wake registers itself, unless Instance found one earlier.
void Self::Awake() {
  Statics& s = runtime().Statics<Statics>();
  if (s.instance) return;  // a second adapter stays, unregistered
  s.instance = this;
  runtime().DontDestroyOnLoad(gameObject());
}

void Self::Start() { StartCoroutine(StartUp()); }

// No follow-up is needed, because OnSdkInitialized itself starts the ads that are switched on for
// initialization.
engine::Routine Self::StartUp() {
  co_await engine::WaitForSecondsRealtime{0.2f};
  // A reloaded game scene brings a second adapter; its start-up is the registered adapter's,
  // which has started the SDK already. Starting it again from here would subscribe this object
  // to the SDK's events (every event handled twice) and create the banner anew at its own
  // first position.
  if (Self* adapter = Instance(); adapter && adapter->isAutoInitilize) adapter->InitilizeSDK(nullptr);
}

maxsdk::MaxSdk* Self::Sdk() { return maxsdk::MaxSdk::Of(runtime()); }

// Runs the step on the SDK and tells whether it ran to its end. A missing SDK and a standard
// exception both give false, and what the step did before it threw is not undone. Callers use the
// answer to leave their state alone after a failure.
template <class Step>
bool Self::WithSdk(Step&& step) {
  maxsdk::MaxSdk* sdk = Sdk();
  if (!sdk) return false;
  try {
    step(*sdk);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Each part goes through the Append overload for its type, in order. With the log switched off no
// text is built, though the arguments have been evaluated by then.
template <class... Parts>
void Self::DebugLog(const Parts&... parts) {
  if (!isDebugLog) return;
  std::string line(kLogPrefix);
  (Append(line, parts), ...);
  runtime().log().Info(line);
}

// Starts the SDK from status None alone. A call that is turned away, also while a start is under
// way, returns without storing its follow-up; the caller learns nothing of it.
void Self::InitilizeSDK(Action afterInitilize) {
  if (!IsInternetConnection() || IsLowTotalRAM() || IsLowAvailableMemory(NoInitilizationBelow) ||
      initilizeSDKStatus != InitilizeStatus::None)
    return;
  // Set before the SDK is called: if the initialized event arrived from inside InitializeSdk,
  // setting it afterwards would overwrite Initilized.
  initilizeSDKStatus = InitilizeStatus::Initilizing;
  DebugLog("MAX SDK Initializing...");
  // A call without a follow-up leaves one stored earlier in place.
  if (afterInitilize) afterInitilizeSDKActionPerform = std::move(afterInitilize);
  // A failing SDK leaves the status at Initilizing, as one that never answers would.
  WithSdk([this](maxsdk::MaxSdk& sdk) {
    // Subscribed before InitializeSdk, so that an answer given during that call is not missed.
    sdk.OnSdkInitializedEvent.Subscribe(this, &Self::OnSdkInitialized);
    sdk.SetSdkKey(MaxSdkKey);
    sdk.InitializeSdk();
  });
}

void Self::OnSdkInitialized(const maxsdk::SdkConfiguration& /*configuration*/) {
  DebugLog("MAX SDK Initialized");
  // Must precede the follow-up and the loads below. They test this status, and at Initilizing they
  // would turn back to InitilizeSDK, which refuses any status but None.
  initilizeSDKStatus = InitilizeStatus::Initilized;
  // Runs ahead of the automatic loads. A banner show that waited for the SDK thus creates its ad
  // at the position asked for, and the automatic creation below then finds the status no longer
  // None and returns.
  RunCopy(afterInitilizeSDKActionPerform);
  if (isAutoInitilize && isAppOpenLoadedOnInitilization) LoadAppOpen();
  // Centered stands for no position of its own here: the ad is created at the last position
  // remembered.
  if (isAutoInitilize && isSmallBannerLoadedOnInitilization)
    InitializeBannerAd(SlotOf(BannerType::SmallBannerType), BannerPosition::Centered, nullptr);
  if (isAutoInitilize && isLargeBannerLoadedOnInitilization)
    InitializeBannerAd(SlotOf(BannerType::LargeBannerType), BannerPosition::Centered, nullptr);
  if (isAutoInitilize && isInterstitialLoadedOnInitilization) LoadInterstitial();
  if (isAutoInitilize && isRewardedLoadedOnInitilization) LoadRewardedVideo();
  // Emptied so that a second initialization, possible after a new SDK key, does not repeat it.
  afterInitilizeSDKActionPerform = nullptr;
}

// ---------------------------------------------------------------- probes

bool Self::IsInternetConnection() {
  // A probe that throws counts as no connection, so the gate stays closed.
  try {
    return runtime().app().internetReachability() != engine::NetworkReachability::NotReachable;
  } catch (const std::exception&) {
    return false;
  }
}

// Decided once and kept in the saved preferences. Later calls return the stored answer, so a
// changed NoApplovinBelowTotalRAM has no effect as long as the key exists.
bool Self::IsLowTotalRAM() {
  services::SavedKeys keys(runtime().prefs());
  if (keys.HasIsLowTotalRAM()) return keys.isLowTotalRAM();
  const std::int32_t total = runtime().app().systemMemorySize();
  runtime().log().Info("Fetch RAM : " + std::to_string(total));
  // Each limit is one above the size named, which makes the comparison inclusive: with _2048MB the
  // limit is 2049, so a total of 2048 is low and 2049 is not. A limit of 0 makes nothing low, and
  // that answer is saved too.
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

// Unlike the total, the available memory is read anew for each check. The threshold is in MB.
bool Self::IsLowAvailableMemory(std::int32_t threshold) {
  const engine::RuntimePlatform platform = runtime().app().platform();
  if (platform == engine::RuntimePlatform::IPhonePlayer || platform == engine::RuntimePlatform::OSXEditor) return false;
  if (!isMemoryThreshold) return false;
  try {
    // -1 stands for the adapter's general threshold.
    if (threshold == -1) threshold = memoryThreshHold;
    // A failed read counts as enough memory, while an exception further down counts as too little.
    if (!LoadMemoryInfo(runtime())) return false;
    // The division drops the remainder, so the bound covers the whole last megabyte: with a
    // threshold of 200, 205823 kB gives 200 and is low, and 205824 kB gives 201 and is not.
    return runtime().Statics<Statics>().memoryAvailable / 1024 <= threshold;
  } catch (...) {
    return true;
  }
}

// The figure goes into the runtime's statics, so the adapters of one runtime share it.
bool Self::LoadMemoryInfo(Runtime& runtime) {
  return MemoryInfo::LoadMemoryInfo(runtime.app().meminfo_path(), runtime.Statics<Statics>().memoryAvailable);
}

// The checks stop at the first that fails, and the format's own switch comes last. Even a disabled
// format can therefore cause the total memory to be fetched and its verdict saved.
bool Self::PassesGate(std::int32_t threshold, bool enabled) {
  return IsInternetConnection() && !IsLowTotalRAM() && !IsLowAvailableMemory(threshold) && enabled;
}

// ---------------------------------------------------------------- ids, log, debugger

namespace {
// The remote configuration's ad types that carry a unit id, and the fields they set.
struct RemoteUnit {
  // Pointers to members, so the table is constant and can be applied to whichever adapter receives
  // the new id.
  std::string_view adType;
  std::string Self::*adUnitId;
  bool Self::*enabled;
};
constexpr std::array<RemoteUnit, 6> kRemoteUnits{{
    {"SmallBanner", &Self::BannerID, &Self::isBanner},
    {"LargeBanner", &Self::MRecID, &Self::isMRec},
    {"Interstitial", &Self::InterstitialID, &Self::isInterstitial},
    {"Rewarded", &Self::RewardedID, &Self::isRewarded},
    {"RewardedInterstitial", &Self::RewardedInterstitialID, &Self::isRewardedInterstitial},
    {"AppOpen", &Self::AppOpenID, &Self::isAppOpen},
}};
}  // namespace

// Takes effect on the fields alone; no SDK call is made here. "Applovin" carries the SDK key, the
// other known types an ad unit id.
void Self::SetNewAdIDsFromRemoteConfig(std::string adType, std::string newAdID) {
  if (adType == "Applovin") {
    MaxSdkKey = newAdID;
    // None is the status from which InitilizeSDK starts, so the next call that passes its checks
    // hands over the new key.
    initilizeSDKStatus = InitilizeStatus::None;
    DebugLog("Modified : App ID : ", newAdID);
    return;
  }
  for (const RemoteUnit& unit : kRemoteUnits) {
    if (unit.adType != adType) continue;
    this->*unit.adUnitId = newAdID;
    // A new id also switches the format on. A type without a row changes no field, yet it is
    // logged below.
    this->*unit.enabled = true;
    break;
  }
  DebugLog("Modified : ", adType, " : ", newAdID);
}

void Self::ShowDebugLog(std::string msg) { DebugLog(msg); }

void Self::ShowMediationDebugger() {
  WithSdk([](maxsdk::MaxSdk& sdk) { sdk.ShowMediationDebugger(); });
}

// ---------------------------------------------------------------- plates

void Self::SetRectTransformPosition(engine::RectTransform& obj, Vector3 pos, Vector2 minAnchor, Vector2 maxAnchor) {
  // The z value is dropped, so the third number in the layout tables has no effect.
  obj.anchoredPosition = {pos.x, pos.y};
  obj.anchorMin = minAnchor;
  obj.anchorMax = maxAnchor;
}

// Needs both the plate and its label; if either is not found, nothing is moved or activated.
void Self::ShowPlate(const PlateSlot& slot, BannerPosition pos) {
  if (!isBannerBG) return;
  engine::RectTransform* plate = PlateRect(slot);
  engine::RectTransform* label = PlateLabelRect(slot);
  if (!plate || !label) return;
  // A row overwrites the remembered layout. Without one the fields keep their values, and the
  // calls below apply those again.
  if (const PlateLayout* l = LayoutFor(slot.layouts, pos)) {
    slot.platePosition = l->plate;
    slot.plateMin = slot.plateMax = l->plateAnchor;
    slot.labelPosition = l->label;
    slot.labelMin = slot.labelMax = l->labelAnchor;
  }
  SetRectTransformPosition(*plate, slot.platePosition, slot.plateMin, slot.plateMax);
  SetRectTransformPosition(*label, slot.labelPosition, slot.labelMin, slot.labelMax);
  plate->gameObject()->SetActive(true);
}

// Looks at the cached reference without searching. ShowPlate fills it before activating a plate,
// so an empty one means there is nothing to hide.
void Self::HidePlate(const PlateSlot& slot) {
  if (!isBannerBG) return;
  if (engine::RectTransform* plate = slot.plateRef.Get()) plate->gameObject()->SetActive(false);
}

namespace {
// Passes null through at each step, so callers can chain lookups without checking the parent
// first.
engine::RectTransform* FindRect(engine::GameObject* from, std::string_view child) {
  engine::GameObject* o = from ? from->FindChild(child) : nullptr;
  return o ? o->GetComponent<engine::RectTransform>() : nullptr;
}
}  // namespace

engine::RectTransform* Self::PlateRect(const PlateSlot& slot) {
  // Searches while the weak reference is empty, that is before the first find, after a miss, and
  // again once the cached object is gone.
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

// ---------------------------------------------------------------- banners and MRecs

void Self::ShowBanner(BannerType banner, BannerPosition pos) {
  if (!IsBannerType(banner)) return;
  const BannerType other =
      banner == BannerType::SmallBannerType ? BannerType::LargeBannerType : BannerType::SmallBannerType;
  // Keeps the two types from being up together. Passing false clears the other's `showing`, so
  // regaining focus does not bring it back. This comes before the gate in ShowBannerAd, so it
  // happens even if the new banner is then refused.
  if (const BannerSlot o = SlotOf(other); o.showing) HideBannerAd(o, false);
  const BannerSlot slot = SlotOf(banner);
  const auto v = static_cast<std::int32_t>(pos);
  // Centered becomes the type's last position, a value up to BottomRight is taken as it is, and
  // anything else, such as -1, becomes the fallback: TopCenter for the banner, TopLeft for the
  // MRec.
  BannerPosition mapped = slot.kind.fallback;
  if (pos == BannerPosition::Centered) mapped = slot.lastPosition;
  else if (v >= 0 && v <= static_cast<std::int32_t>(BannerPosition::BottomRight)) mapped = pos;
  ShowBannerAd(slot, mapped);
}

// Works in stages: without a ready SDK it starts one, without a created ad it creates one, and
// otherwise it moves and shows the ad. The first two return after storing a follow-up that calls
// this function again.
void Self::ShowBannerAd(const BannerSlot& slot, BannerPosition pos) {
  if (!PassesGate(NoBannerBelow, slot.enabled)) return;
  const BannerType banner = slot.type;
  if (initilizeSDKStatus != InitilizeStatus::Initilized) {
    // A hide that reaches the SDK in the meantime clears this; the follow-up then still creates
    // the ad but leaves it hidden.
    slot.pendingShow = true;
    InitilizeSDK([this, banner, pos] { ShowBannerAd(SlotOf(banner), pos); });
    return;
  }
  if (slot.status != InitilizeStatus::Initilized) {
    // Only a show that was waiting for the SDK displays the ad it creates.
    InitializeBannerAd(slot, pos, [this, banner, pos] {
      if (const BannerSlot s = SlotOf(banner); s.pendingShow) ShowBannerAd(s, pos);
    });
    return;
  }
  if (pos != BannerPosition::Centered) slot.lastPosition = pos;
  const BannerPosition at = slot.lastPosition;
  // Moves the ad before showing it. If the SDK fails, the plate, `showing` and the log stay as
  // they were, though the position is already remembered.
  if (!WithSdk([&](MaxSdk& sdk) {
        (sdk.*slot.kind.move)(slot.adUnitId, at);
        (sdk.*slot.kind.show)(slot.adUnitId);
      }))
    return;
  ShowPlate(slot.plate, at);
  slot.showing = true;
  DebugLog(slot.kind.showing, at);
}

// With isFromFocus the ad disappears but `showing` stays true, which marks it for return. Either
// way a show still waiting for the SDK is cancelled.
void Self::HideBannerAd(const BannerSlot& slot, bool isFromFocus) {
  if (!slot.enabled) return;
  if (!WithSdk([&](MaxSdk& sdk) { (sdk.*slot.kind.hide)(slot.adUnitId); })) return;
  HidePlate(slot.plate);
  if (!isFromFocus) slot.showing = false;
  DebugLog(slot.kind.hiding);
  slot.pendingShow = false;
  slot.afterInitilize = nullptr;
}

// Creates the ad at most once, guarded by the status. The gate is checked again here because
// IsBannerLoaded and the automatic start call it directly.
void Self::InitializeBannerAd(const BannerSlot& slot, BannerPosition pos, Action afterInitilize) {
  if (!PassesGate(NoBannerBelow, slot.enabled)) return;
  if (initilizeSDKStatus != InitilizeStatus::Initilized) {
    // The caller's follow-up is not passed on.
    InitilizeSDK([this, banner = slot.type, pos] { InitializeBannerAd(SlotOf(banner), pos, nullptr); });
    return;
  }
  // Stored ahead of the status check, so a later call replaces the follow-up of an earlier one
  // even when it creates nothing.
  if (afterInitilize) slot.afterInitilize = std::move(afterInitilize);
  if (slot.status != InitilizeStatus::None) return;  // a stored follow-up waits for a hide or a failure
  slot.status = InitilizeStatus::Initilizing;
  // Subscribes both handlers before creating the ad, so that a load result reported during
  // creation is not lost.
  const bool created = WithSdk([&](MaxSdk& sdk) {
    (sdk.*slot.kind.loadedEvent).Subscribe(this, slot.onLoaded);
    (sdk.*slot.kind.loadFailedEvent).Subscribe(this, slot.onLoadFailed);
    if (pos != BannerPosition::Centered) slot.lastPosition = pos;
    slot.kind.create(sdk, slot.adUnitId, slot.lastPosition);
  });
  if (!created) return;  // it stays Initilizing: not tried again this run
  DebugLog(slot.kind.creating, slot.lastPosition);
  // Has to come before the follow-up, which calls ShowBannerAd: with the status still at
  // Initilizing that would come back here instead of showing the ad.
  slot.status = InitilizeStatus::Initilized;
  RunCopy(slot.afterInitilize);
  slot.afterInitilize = nullptr;
}

// The banner type is a template argument, so the handler knows its slot without comparing the ad
// unit id it receives.
template <Self::BannerType Banner>
void Self::OnBannerAdLoaded(const std::string&, const maxsdk::AdInfo&) {
  const BannerSlot slot = SlotOf(Banner);
  DebugLog(slot.kind.loaded);
  slot.loaded = true;
}

// The status stays as it is, so a failed load does not cause the ad to be created a second time.
template <Self::BannerType Banner>
void Self::OnBannerAdLoadFailed(const std::string&, const maxsdk::ErrorInfo& errorInfo) {
  const BannerSlot slot = SlotOf(Banner);
  DebugLog(slot.kind.loadFailed, errorInfo);
  slot.loaded = false;
  slot.afterInitilize = nullptr;
}

void Self::HideBanners() {
  for (BannerType t : kBannerTypes)
    if (const BannerSlot slot = SlotOf(t); slot.showing) HideBannerAd(slot, false);
}

// A negative answer has a side effect: it creates the ad if that has not been done. The result is
// false even if the ad loads during that call; the next query sees it.
bool Self::IsBannerLoaded(BannerType banner) {
  if (!IsBannerType(banner)) return false;
  const BannerSlot slot = SlotOf(banner);
  if (slot.loaded) return true;
  InitializeBannerAd(slot, BannerPosition::Centered, nullptr);
  return false;
}

// The `showing` flags are themselves the record: hiding with true leaves them set for
// LoadLastBannerStatus.
void Self::SaveLastBannerStatus() {
  for (BannerType t : kBannerTypes)
    if (const BannerSlot slot = SlotOf(t); slot.showing) HideBannerAd(slot, true);
}

// Goes through ShowBanner, which hides the other type. If both were marked, the small banner comes
// first and clears the MRec's flag, so the second pass skips it.
void Self::LoadLastBannerStatus() {
  for (BannerType t : kBannerTypes)
    if (SlotOf(t).showing) ShowBanner(t, BannerPosition::Centered);
}

void Self::OnApplicationFocus(bool focus) {
  if (!focus) {
    SaveLastBannerStatus();  // hidden, still wanted
    return;
  }
  // Only one comes back: the small banner when both were up. The re-show does not hide the other.
  for (BannerType t : kBannerTypes) {
    if (const BannerSlot slot = SlotOf(t); slot.showing) {
      ShowBannerAd(slot, BannerPosition::Centered);
      return;
    }
  }
}

// 0 hides the MRec and 1 to 6 show it at an edge position: 4 takes index 3, BottomLeft. Other
// values do nothing. It bypasses ShowBanner, so a small banner stays up.
void Self::TestMRecBG(int value) {
  static constexpr std::array<BannerPosition, 6> kPositions = {
      BannerPosition::TopLeft,    BannerPosition::TopCenter,    BannerPosition::TopRight,
      BannerPosition::BottomLeft, BannerPosition::BottomCenter, BannerPosition::BottomRight};
  const BannerSlot mrec = SlotOf(BannerType::LargeBannerType);
  if (value == 0) {
    HideBannerAd(mrec, false);
  } else if (value >= 1 && value <= 6) {
    ShowBannerAd(mrec, kPositions[static_cast<std::size_t>(value - 1)]);
  }
}

// ---------------------------------------------------------------- full-screen formats

// Handlers in the order the SDK's events are subscribed; one do-nothing handler serves the
// displayed event of every format.
template <FullscreenFormat Format>
void Self::SubscribeFullscreen(MaxSdk& sdk) {
  maxsdk::FullscreenEvents& e = EventsOf(sdk, Format);
  e.OnAdLoadedEvent.Subscribe(this, &Self::OnFullscreenLoaded<Format>);
  e.OnAdLoadFailedEvent.Subscribe(this, &Self::OnFullscreenLoadFailed<Format>);
  e.OnAdDisplayFailedEvent.Subscribe(this, &Self::OnFullscreenDisplayFailed<Format>);
  e.OnAdHiddenEvent.Subscribe(this, &Self::OnFullscreenHidden<Format>);
  // Decided at compile time, so the cast to RewardedEvents exists just for the two formats whose
  // event group has a reward event.
  if constexpr (Format == FullscreenFormat::Rewarded || Format == FullscreenFormat::RewardedInterstitial)
    static_cast<maxsdk::RewardedEvents&>(e).OnAdReceivedRewardEvent.Subscribe(
        this, &Self::OnFullscreenReceivedReward<Format>);
  e.OnAdDisplayedEvent.Subscribe(this, &Self::OnAdDisplayed);
}

// Subscribes the handlers and loads nothing. If the SDK fails, the status remains at Initilizing,
// and later loads of this format end here without a request.
void Self::InitializeFullscreenAds(const FullscreenSlot& slot, Action afterInitilize) {
  if (!slot.enabled || slot.formatStatus != InitilizeStatus::None) return;
  slot.formatStatus = InitilizeStatus::Initilizing;
  if (!WithSdk([&](MaxSdk& sdk) { (this->*slot.subscribe)(sdk); })) return;
  slot.formatStatus = InitilizeStatus::Initilized;
  if (afterInitilize) afterInitilize();
}

// Passes through the same stages as a banner show: SDK, then handlers, then the request. Each
// follow-up starts again from the top, so the gate and the request status are checked afresh.
void Self::LoadFullscreen(const FullscreenSlot& slot) {
  if (!PassesGate(slot.threshold, slot.enabled)) return;
  // Keeps one request or one loaded ad per format.
  if (slot.request == RequestStatus::Sending || slot.request == RequestStatus::Loaded) return;
  services::SavedKeys keys(runtime().prefs());
  if (slot.kind.oncePerInstallation && keys.isResessionApplovin() == 1) return;
  const FullscreenFormat format = slot.format;
  if (initilizeSDKStatus != InitilizeStatus::Initilized) {
    InitilizeSDK([this, format] { LoadFullscreen(SlotOf(format)); });
    return;
  }
  if (slot.formatStatus != InitilizeStatus::Initilized) {
    InitializeFullscreenAds(slot, [this, format] { LoadFullscreen(SlotOf(format)); });
    return;
  }
  if (!WithSdk([&](MaxSdk& sdk) { sdk.Load(format, slot.adUnitId); })) return;
  slot.request = RequestStatus::Sending;
  DebugLog(slot.kind.loading);
  // Saved when the SDK has taken the request, not when the ad arrives, so a load that fails
  // afterwards uses up the single attempt too.
  if (slot.kind.oncePerInstallation) keys.set_isResessionApplovin(1);
}

void Self::LoadInterstitial() { LoadFullscreen(SlotOf(FullscreenFormat::Interstitial)); }
void Self::LoadRewardedVideo() { LoadFullscreen(SlotOf(FullscreenFormat::Rewarded)); }
void Self::LoadRewardedInterstitial() { LoadFullscreen(SlotOf(FullscreenFormat::RewardedInterstitial)); }
void Self::LoadAppOpen() { LoadFullscreen(SlotOf(FullscreenFormat::AppOpen)); }

// The request status stays at Loaded here; the hidden or display-failed event changes it.
void Self::ShowFullscreen(const FullscreenSlot& slot) {
  if (slot.request != RequestStatus::Loaded) return;
  if (slot.kind.logsBeforeShow) DebugLog(slot.kind.showing);
  // The outcome is raised inside the step, so a Show that throws raises nothing. An exception from
  // a callback's listener ends here as well.
  WithSdk([&](MaxSdk& sdk) {
    sdk.Show(slot.format, slot.adUnitId);
    if (!slot.kind.logsBeforeShow) DebugLog(slot.kind.showing);
    Raise(slot.kind.afterShow);
  });
}

// The time scale is set only when no ad is loaded and play goes straight on. With an ad it is left
// alone, and whoever handles the ad's end has to restore it.
void Self::ShowInterstitial(float afterAdTimeScale) {
  if (interstitialRequestStatus != RequestStatus::Loaded) {
    runtime().set_timeScale(afterAdTimeScale);
    return;
  }
  ShowFullscreen(SlotOf(FullscreenFormat::Interstitial));
}
void Self::ShowRewardedVideo() { ShowFullscreen(SlotOf(FullscreenFormat::Rewarded)); }
void Self::ShowRewardedInterstitial() { ShowFullscreen(SlotOf(FullscreenFormat::RewardedInterstitial)); }
void Self::ShowAppOpen() { ShowFullscreen(SlotOf(FullscreenFormat::AppOpen)); }

// Asks the SDK rather than trusting `request`. A missing or throwing SDK leaves the answer at
// false.
bool Self::AskReady(const FullscreenSlot& slot) {
  if (initilizeSDKStatus != InitilizeStatus::Initilized || slot.formatStatus != InitilizeStatus::Initilized)
    return false;
  bool ready = false;
  WithSdk([&](MaxSdk& sdk) { ready = sdk.IsReady(slot.format, slot.adUnitId); });
  return ready;
}

// A negative answer may start a load, so polling this keeps a format supplied when both reload
// switches are on. The app open is excluded through kNeverReloads.
bool Self::IsFullscreenLoaded(const FullscreenSlot& slot) {
  if (AskReady(slot)) return true;
  if (isAutoReload && slot.reloadAfterShow) LoadFullscreen(slot);
  return false;
}

// With onlyCheck the SDK is asked directly: no status is tested, no load is started, and a missing
// SDK throws instead of giving false.
bool Self::IsInterstitialLoaded(bool onlyCheck) {
  if (onlyCheck) {
    MaxSdk* sdk = Sdk();
    if (!sdk) throw std::runtime_error("no ad SDK installed");
    return sdk->IsReady(FullscreenFormat::Interstitial, InterstitialID);
  }
  return IsFullscreenLoaded(SlotOf(FullscreenFormat::Interstitial));
}
bool Self::IsRewardedVideoLoaded() { return IsFullscreenLoaded(SlotOf(FullscreenFormat::Rewarded)); }
bool Self::IsRewardedInterstitialLoaded() { return IsFullscreenLoaded(SlotOf(FullscreenFormat::RewardedInterstitial)); }
bool Self::IsAppOpenLoaded() { return IsFullscreenLoaded(SlotOf(FullscreenFormat::AppOpen)); }

void Self::GetReward() {
  DebugLog("GetReward function calls");
  Raise(Outcome::Reward);
}

// Shared by the load, failure and hidden handlers. errorInfo is null for events without an error;
// otherwise the error code's name ends the log line.
void Self::Report(const FullscreenSlot& slot, RequestStatus status, const char* text,
                  const maxsdk::ErrorInfo* errorInfo) {
  if (slot.kind.statusBeforeLog) slot.request = status;
  if (errorInfo) DebugLog(text, *errorInfo);
  else DebugLog(text);
  if (!slot.kind.statusBeforeLog) slot.request = status;
}

template <FullscreenFormat Format>
void Self::OnFullscreenLoaded(const std::string&, const maxsdk::AdInfo&) {
  const FullscreenSlot slot = SlotOf(Format);
  Report(slot, RequestStatus::Loaded, slot.kind.loaded);
}

// The status is Failed before the outcome is raised, so a listener that asks for a new load at
// once is not turned away as still Sending.
template <FullscreenFormat Format>
void Self::OnFullscreenLoadFailed(const std::string&, const maxsdk::ErrorInfo& errorInfo) {
  const FullscreenSlot slot = SlotOf(Format);
  Report(slot, RequestStatus::Failed, slot.kind.loadFailed, &errorInfo);
  Raise(slot.kind.afterLoadFailed);
}

// Raises no outcome and starts no reload; the Failed status lets the next load request through.
template <FullscreenFormat Format>
void Self::OnFullscreenDisplayFailed(const std::string&, const maxsdk::ErrorInfo& errorInfo, const maxsdk::AdInfo&) {
  const FullscreenSlot slot = SlotOf(Format);
  Report(slot, RequestStatus::Failed, slot.kind.displayFailed, &errorInfo);
}

// The status has to be None before the reload, because LoadFullscreen returns at once while it is
// Loaded.
template <FullscreenFormat Format>
void Self::OnFullscreenHidden(const std::string&, const maxsdk::AdInfo&) {
  const FullscreenSlot slot = SlotOf(Format);
  Report(slot, RequestStatus::None, slot.kind.hidden);
  // The reload runs to its end before the outcome is raised.
  if (isAutoReload && slot.reloadAfterShow) LoadFullscreen(slot);
  Raise(slot.kind.afterHidden);
}

// Instantiated for the two rewarded formats, whose rows have a `rewarded` text; the others hold
// null there. For the rewarded interstitial this event is what brings the reward, as its row
// raises nothing at any step.
template <FullscreenFormat Format>
void Self::OnFullscreenReceivedReward(const std::string&, const maxsdk::Reward&, const maxsdk::AdInfo&) {
  DebugLog(SlotOf(Format).kind.rewarded);
  GetReward();
}

void Self::OnAdDisplayed(const std::string&, const maxsdk::AdInfo&) {}

}  // namespace ringside::applovin
