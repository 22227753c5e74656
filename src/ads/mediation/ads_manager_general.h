#pragma once
// `AdsManagerGeneral`: the one door through which every screen places ads.
//
//   auto* ads = AdsManagerGeneral::Instance();
//   ads->ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, NetworkType::Automatic);
//   if (ads->IsInterstitialLoaded(InterstitialType::interstitial, NetworkType::Automatic))
//     ads->ShowInterstitial(InterstitialType::interstitial, 1, NetworkType::Automatic);
//   ads->HideBanners(BannerType::none);
//
// Requests name a network or `Automatic`. `Automatic` walks the placement's priority list
// round-robin (one entry per request; the indices are shared by every facade of the run) and,
// when the picked entry cannot serve, scans the ad kind's backfill list from the top. Only
// Applovin entries deliver; the other networks are placeholders that serve nothing. Outcomes
// never come back through these calls: the adapter raises `_ads_manager`'s callbacks.
//
// A ready full-screen ad goes up in three steps: the loading overlay (the child object named
// "LoadingAdBG") is switched on and the current banner hidden; `loadingAdTimeDelay` seconds of
// real time later the adapter is asked to show; while the ad covers the game the engine reports
// the application paused, and the facade freezes the time scale and the audio, restoring both
// (and bringing the hidden banner back) on the resume. If no pause comes, the overlay goes away
// by itself 2 s after it went up and the banner comes back.
//
// Who brings a banner back after a full-screen ad: this facade, for the banner it recorded
// (`lastBannerType`, `lastBannerPosition`): its overlay hides it through the adapter's
// HideBanners, which clears the adapter's showing flags, and AfterLoadingBGBannerToShow shows it
// again with `Automatic` 0.1 s after the resume (or when the overlay hides itself). The
// adapter's own focus handler then has nothing to bring back; it only re-shows a banner that
// was shown on the adapter directly while this facade recorded none.
//
// Lifetime and ordering:
//  - the first facade created registers itself and is kept alive across scene loads; a later
//    one is neither registered nor destroyed (it runs on its own settings, but `Instance()`
//    never returns it, and it leaves the application pause to the registered one);
//  - 0.2 s of real time after Start the optional auto-loads run;
//  - every delay (delayed shows, reloads, overlay hide, the resume step) is a routine of this
//    component in real time, so it runs while the time scale is 0 and stops when the facade's
//    object is deactivated or the facade destroyed (not when it is only disabled); an exception
//    thrown by a delayed action is dropped;
//  - a pause that comes while the resume step is still pending keeps the time scale saved by
//    the pause before it (the game itself stood at 0 then), so the restore brings the game back;
//  - everything runs on the engine's main thread; nothing here reports an error to its caller.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/mediation/ad_types.h"
#include "ads/mediation/remote_config_records.h"
#include "platform/engine/game_object.h"
#include "platform/engine/routine.h"
#include "platform/engine/runtime.h"

namespace ringside::mediation {

class AdsRemoteConfig;
struct RemoteConfigHost;

class AdsManagerGeneral : public engine::Component {
 public:
  using NetworkList = std::vector<NetworkType>;
  using Adapter = applovin::AdsManager_Applovin;

  // Class-wide values (one set per runtime).
  struct Statics {
    engine::Weak<AdsManagerGeneral> instance;
    // Round-robin positions; a position at or past its list's end (or below 0) reads as 0.
    std::int32_t smallBannerIndex = 0;
    std::int32_t smartBannerIndex = 0;
    std::int32_t largeBannerIndex = 0;
    std::int32_t adaptiveBannerIndex = 0;
    std::int32_t interstitialResessionIndex = 0;
    std::int32_t interstitialStaticIndex = 0;
    std::int32_t interstitialIndex = 0;
    std::int32_t appOpenIndex = 0;
    std::int32_t rewardedIndex = 0;
    std::int32_t rewardedInterstitialIndex = 0;
    std::int32_t memoryAvailable = 0;  // kB, the last MemAvailable figure read
  };
  static Statics& statics();
  // The registered facade; when none is registered, the first one among the loaded objects is
  // registered (and kept alive). Null when there is none.
  static AdsManagerGeneral* Instance();

  // ---- settings (scene data; these are the values before the scene sets any)
  bool isDebugLog = false;
  bool isAutoLoadOnStart = false;
  bool autoLoadInterstitialOnStart = false;
  bool autoLoadRewardedOnStart = false;
  bool isAutoReload = false;
  bool autoReloadInterstitial = false;  // reload an interstitial 1 s after each show
  bool autoReloadRewarded = false;      // reload a rewarded video 1 s after each show
  AccountType account = AccountType::Corvale;
  std::string URL;                      // the remote-configuration endpoint
  std::int32_t memoryThreshHold = 400;  // MB, used when the memory check is asked with -1
  float loadingAdTimeDelay = 0.2f;      // s of real time between overlay and show

  // Priority lists, one per placement (any values, repeats allowed).
  NetworkList smallBannerList, smartBannerList, largeBannerList, adaptiveBannerList;
  NetworkList interstitialResessionList, interstitialStaticList, interstitialList, appOpenList;
  NetworkList rewardedList, rewardedInterstitialList;
  // Backfill lists, scanned from the top; each gains an `Automatic` entry at its first use if it
  // has none, so an all-placeholder list still ends with the Applovin back end.
  NetworkList backFillPriorityBanner, backFillPriorityInterstitial, backFillPriorityRewarded;

  // ---- state
  BannerType lastBannerType = BannerType::none;
  BannerPosition lastBannerPosition = BannerPosition::TopCentre;
  NetworkType currentNetworkTypeInterstitial = NetworkType::Applovin;
  NetworkType currentNetworkTypeRewarded = NetworkType::None;
  bool isAutomaticOptionInBannerBackfill = false;
  bool isAutomaticOptionInInterstitialBackfill = false;
  bool isAutomaticOptionInRewardedBackfill = false;
  float lastTimeScale = 1;  // saved by a pause (kept while the resume step is pending)
  bool lastAudioListenerState = false;
  // Set while an overlay hides a banner; brings it back with `Automatic`.
  std::function<void(BannerType, BannerPosition, NetworkType)> afterLoadingBannerShowAction;
  engine::RoutineHandle tempAutomaticDisableLoadingBG;

  // ---- requests of the screens
  // Hides every banner, then shows this one; records it as the last banner whatever happened.
  // `Unity` is treated as `Automatic`.
  void ShowBanner(BannerType bannerType, BannerPosition bannerPosition, NetworkType networkType);
  // Hides every banner; only `none` also forgets the last banner (any other kind is brought back
  // after the next full-screen ad).
  void HideBanners(BannerType bannerType);
  void LoadInterstitial(InterstitialType interstitialType, NetworkType networkType);
  void ShowInterstitial(InterstitialType interstitialType, float afterAdTimeScale, NetworkType networkType);
  bool IsInterstitialLoaded(InterstitialType interstitialType, NetworkType networkType);
  void LoadRewarded(RewardedType rewardedType, NetworkType networkType);
  // `UTM` is treated as `Automatic`.
  void ShowRewarded(RewardedType rewardedType, NetworkType networkType);
  bool IsRewardedLoaded(RewardedType rewardedType, NetworkType networkType);

  // ---- overlay, delays, device checks
  // The child "LoadingAdBG", looked up once found and cached; logs an error on every access
  // while it is missing.
  engine::GameObject* LoadingAdBG();
  void ShowLoadingAdBG();
  void HideLoadingAdBG();
  void AfterLoadingBGBannerToShow();
  void ActionsPerformWithDelay(std::function<void()> action, float delay);
  bool IsInternetConnection();
  // Available memory at or below `threshold` MB (-1: `memoryThreshHold`). Never low on the
  // phone OS it skips or in the desktop editor, nor when the memory file cannot be read.
  bool IsLowAvailableMemory(std::int32_t threshold);
  // Refreshes statics().memoryAvailable from the runtime's memory information file.
  static bool LoadMemoryInfo();

  void ShowDebugLog(std::string_view msg, DebugType logType = DebugType::Log);
  // The placement's priority list; null for a value outside the enum.
  NetworkList* GetList(AllAdType adType);

  // Remote ad configuration: logs in, fetches this application's lists and ad unit ids from `URL`
  // and applies them. Nothing in the game calls it; the adlab offers it as a command.
  void GetRemoteConfigData();
  // Its credentials and transport settings (filled by the scene from the settings file).
  AdsRemoteConfig& remoteConfig();
  // What a remote configuration asks of this facade (reachability, `account`, the error log) and
  // where its answers go (UpdateAdNetwork); once this facade is destroyed, it drops them.
  RemoteConfigHost MakeRemoteConfigHost();
  // Applies one application of a remote answer: each named placement gets its priority list
  // rewritten (a guarded step of its own, logged on failure) and every "Applovin" key goes to the
  // adapter's SetNewAdIDsFromRemoteConfig; throws when the application keys cannot reach the
  // adapter.
  void UpdateAdNetwork(const App& appData);
  // The placement of a title (smallBanner for an unknown one); with `resetIndexValue`, a known
  // title also resets that placement's round-robin index to 0. Exact and case-sensitive.
  AllAdType GetAdType(std::string_view adType, bool resetIndexValue);
  // The network of a title; Automatic for an unknown one. Exact and case-sensitive.
  static NetworkType GetNetwork(std::string_view networkType);

  AdsManagerGeneral();
  ~AdsManagerGeneral() override;
  static Adapter::BannerPosition GetApplovinBannerPosition(BannerPosition bannerPosition);

 protected:
  void Awake() override;
  void Start() override;
  void OnApplicationPause(bool pauseStatus) override;

 private:
  std::unique_ptr<AdsRemoteConfig> remote_;
  enum class AdKind { Banner, Interstitial, Rewarded };

  static bool LoadMemoryInfo(engine::Runtime& rt);

  engine::Routine AutoLoadAfterStart();
  engine::Routine AutomaticDisableLoadingBG(float timeDuaration);
  engine::Routine PerformWithDelay(std::function<void()> action, float delay);

  // Automatic and backfill paths.
  void ShowPriorityBanner(BannerType bannerType, BannerPosition bannerPosition);
  void Show_Banner_Backfill(BannerType bannerType, BannerPosition bannerPosition);
  void LoadAutomaticInterstitial(InterstitialType type);
  void LoadInterstitialBackfill(InterstitialType type);
  void ShowAutomaticInterstitial(InterstitialType type, float afterAdTimeScale);
  void ShowInterstitialBackfill(InterstitialType type, float afterAdTimeScale);
  void LoadAutomaticRewarded(RewardedType type);
  void LoadRewardedBackfill(RewardedType type);
  void ShowAutomaticRewarded(RewardedType type);
  void ShowRewardedBackfill();

  // The Applovin back end.
  bool _showBannerApplovin(BannerType bannerType, BannerPosition bannerPosition);
  bool _isBannerLoadedApplovin(BannerType bannerType, BannerPosition bannerPosition);
  void _hideBannersApplovin();
  void _loadInterstitialApplovin(InterstitialType type);
  bool _showInterstitialApplovin(InterstitialType type, float afterAdTimeScale, IfFalseThenCallTo callTo);
  bool _isInterstitialLoadedApplovin(InterstitialType type);
  void _loadRewardedApplovin(RewardedType type);
  bool _showRewardedApplovin(RewardedType type, IfFalseThenCallTo callTo);
  bool _isRewardedLoadedApplovin(RewardedType type);

  // Shared steps, defined next to their users.
  template <class Type, class Act>
  bool PickRoundRobin(AllAdType placement, Type requested, Act&& act);
  NetworkList& PrepareBackfill(AdKind kind);
  template <class TryShow>
  void ShowFromBackfill(AdKind kind, TryShow&& tryShow);
  template <class LoadApplovin>
  bool LoadFromBackfill(AdKind kind, LoadApplovin&& loadApplovin);
  template <class Format>
  bool ShowWhenReady(const Format& format, float afterAdTimeScale);

  engine::Weak<engine::GameObject> LoadingAdsBGRef;
  // The delayed restore after a resume; while it runs, a new pause keeps `lastTimeScale`.
  engine::RoutineHandle resumeStep_;
};

}  // namespace ringside::mediation
