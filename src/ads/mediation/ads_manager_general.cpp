/*
 * Serves the screens' ad requests by choosing a network for each placement and driving the
 * Applovin adapter. An automatic load takes the next entry of the placement's priority list, or
 * falls to the backfill list, and the currentNetworkType fields remember which path a later show
 * should follow. A full-screen show whose ad is ready raises the loading overlay and calls the
 * adapter after a delay. Pausing freezes time and audio; resuming restores them, lowers the
 * overlay and brings back the banner it displaced. Round-robin indexes, the registered instance
 * and the memory figure live in the runtime's Statics.
 */
#include "ads/mediation/ads_manager_general.h"

#include "ads/mediation/ads_remote_config.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <utility>

#include "ads/applovin/memory_info.h"

namespace ringside::mediation {

using engine::Runtime;
using Adapter = AdsManagerGeneral::Adapter;

namespace {

constexpr std::string_view kLogPrefix = "<color=yellow> AdsManagerGeneral Log :</color>";
constexpr std::string_view kLoadingAdBGName = "LoadingAdBG";
// Counted in real time from the moment the overlay goes up; a resume that finds the overlay active
// cancels the count.
constexpr float kAutomaticHideSeconds = 2.0f;
constexpr float kResumeStepSeconds = 0.1f;
// Counted from the show request and not from the ad closing, because the Show methods start this
// delay before they return.
constexpr float kReloadSeconds = 1.0f;
constexpr float kStartDelaySeconds = 0.2f;

// One row per AllAdType value, in enum order.
struct Placement {
  // Pointers to members rather than addresses, so one constant table works for whichever facade
  // object and Statics it is applied to.
  AdsManagerGeneral::NetworkList AdsManagerGeneral::*list;
  std::int32_t AdsManagerGeneral::Statics::*index;
};
using G = AdsManagerGeneral;
using S = AdsManagerGeneral::Statics;
// The row position is the AllAdType number: interstitial is 6 and picks the seventh row,
// interstitialList with interstitialIndex. Moving a row without the same change in the enum would
// make placements use each other's lists.
constexpr std::array<Placement, kAllAdTypeCount> kPlacements{{
    {&G::smallBannerList, &S::smallBannerIndex},
    {&G::smartBannerList, &S::smartBannerIndex},
    {&G::largeBannerList, &S::largeBannerIndex},
    {&G::adaptiveBannerList, &S::adaptiveBannerIndex},
    {&G::interstitialResessionList, &S::interstitialResessionIndex},
    {&G::interstitialStaticList, &S::interstitialStaticIndex},
    {&G::interstitialList, &S::interstitialIndex},
    {&G::appOpenList, &S::appOpenIndex},
    {&G::rewardedList, &S::rewardedIndex},
    {&G::rewardedInterstitialList, &S::rewardedInterstitialIndex},
}};

// The range check covers numbers cast into the enum from outside; such a value gives null instead
// of an index past the table.
const Placement* PlacementRow(AllAdType t) {
  const auto i = static_cast<std::int32_t>(t);
  return (i >= 0 && i < static_cast<std::int32_t>(kAllAdTypeCount)) ? &kPlacements[static_cast<std::size_t>(i)]
                                                                    : nullptr;
}

// The titles the remote configuration gives placements. smartBanner, adaptiveBanner and
// interstitialStatic have none: the service cannot set them.
struct PlacementTitle {
  std::string_view title;
  AllAdType type;
};
// Titles are compared whole and case-sensitively, so "smallbanner" matches no row.
constexpr std::array<PlacementTitle, 7> kPlacementTitles{{
    {"SmallBanner", AllAdType::smallBanner},
    {"LargeBanner", AllAdType::largeBanner},
    {"InterstitialResession", AllAdType::interstitialResession},
    {"Interstitial", AllAdType::interstitial},
    {"AppOpen", AllAdType::appOpen},
    {"Rewarded", AllAdType::rewarded},
    {"RewardedInterstitial", AllAdType::rewardedInterstitial},
}};

struct NetworkTitle {
  std::string_view title;
  NetworkType type;
};
constexpr std::array<NetworkTitle, 6> kNetworkTitles{{
    {"Admob", NetworkType::Admob},
    {"Applovin", NetworkType::Applovin},
    {"Unity", NetworkType::Unity},
    {"Liftoff", NetworkType::Liftoff},
    {"IronSource", NetworkType::IronSource},
    {"UTM", NetworkType::UTM},
}};

constexpr std::string_view kApplovin = "Applovin";

// Throws where other helpers quietly skip a missing adapter, because an ad id that reaches no
// adapter would otherwise be lost unnoticed. For the ids of a placement, UpdateAdNetwork catches
// the exception and logs it.
Adapter& RequireAdapter() {
  Adapter* adapter = Adapter::Instance();
  if (!adapter) throw std::runtime_error("the Applovin adapter is not running");
  return *adapter;
}

// The debug entry written after a remote application was applied.
void AppendDebugLog(std::string& out, const App& app) {
  out += "Remote Config Data :\n\n- Ad Network :\n";
  std::size_t n = 0;
  // Networks come first and placements after them, in the order the configuration lists them; the
  // numbering restarts at 1 under each placement.
  for (const Network& k : app.appNetworks) {
    out += std::to_string(++n);
    out += " - ";
    out += k.network;
    out += "\n    - App Key : ";
    out += k.networkKey;
    out += "\n";
  }
  out += "\n";
  for (const AdSource& s : app.adSource) {
    out += "- Ad Type : ";
    out += s.title;
    out += "\n";
    std::size_t m = 0;
    for (const AdNetwork& a : s.networks) {
      out += std::to_string(++m);
      out += " - ";
      out += a.title;
      out += "\n    - AD ID : ";
      out += a.adKey;
      out += "\n";
    }
    out += "\n";
  }
}

// The placement whose list serves a request; none for `none` and the UTM placements.
std::optional<AllAdType> PlacementOf(BannerType t) {
  // A cast would not do here even though the four values agree: BannerType::none is 4, which as an
  // AllAdType is interstitialResession.
  switch (t) {
    case BannerType::smallBanner: return AllAdType::smallBanner;
    case BannerType::smartBanner: return AllAdType::smartBanner;
    case BannerType::largeBanner: return AllAdType::largeBanner;
    case BannerType::adaptiveBanner: return AllAdType::adaptiveBanner;
    default: return std::nullopt;
  }
}
std::optional<AllAdType> PlacementOf(InterstitialType t) {
  // The two enums number their values differently. InterstitialType::interstitial is 2, while
  // AllAdType 2 is largeBanner, so each case has to be mapped by name.
  switch (t) {
    case InterstitialType::interstitialResession: return AllAdType::interstitialResession;
    case InterstitialType::interstitialStatic: return AllAdType::interstitialStatic;
    case InterstitialType::interstitial: return AllAdType::interstitial;
    case InterstitialType::appOpen: return AllAdType::appOpen;
    default: return std::nullopt;
  }
}
std::optional<AllAdType> PlacementOf(RewardedType t) {
  // Mapped by name for the same reason: rewardedInterstitial is 1 here and 9 in AllAdType.
  switch (t) {
    case RewardedType::rewarded: return AllAdType::rewarded;
    case RewardedType::rewardedInterstitial: return AllAdType::rewardedInterstitial;
    default: return std::nullopt;
  }
}

// Entries of a backfill list that the Applovin back end answers for.
bool ServedByApplovin(NetworkType n) { return n == NetworkType::Applovin || n == NetworkType::Automatic; }

// Placeholder networks: their loads do nothing, so a backfill load that meets one ends there.
bool IsPlaceholderNetwork(NetworkType n) {
  // UTM is left out on purpose of the walk in LoadFromBackfill: it is stepped over there, whereas
  // the networks listed here end it.
  return n == NetworkType::Admob || n == NetworkType::Unity || n == NetworkType::Liftoff ||
         n == NetworkType::IronSource;
}

// Only these two kinds exist on the adapter's side. An empty result makes the banner methods
// return false before they call the adapter.
std::optional<Adapter::BannerType> AdapterBannerOf(BannerType t) {
  if (t == BannerType::smallBanner) return Adapter::BannerType::SmallBannerType;
  if (t == BannerType::largeBanner) return Adapter::BannerType::LargeBannerType;
  return std::nullopt;
}

// Candidate step of a backfill load: shuffled when there are more than two, then the first runs.
// Every placement has a single candidate today; the rule stays so that adding back ends later
// spreads the load over them.
template <class Action>
bool RunFirstCandidate(std::vector<Action> candidates, engine::Application& app) {
  // The false result keeps callers from recording a network when nothing was started.
  if (candidates.empty()) return false;
  if (candidates.size() > 2) {
    // A Fisher-Yates shuffle from the back. With three candidates it draws from RandomRange(0, 3)
    // for the last slot and RandomRange(0, 2) for the middle one; the first slot takes what is
    // left.
    for (auto m = static_cast<std::int32_t>(candidates.size()); m > 1;) {
      --m;
      const std::int32_t k = app.RandomRange(0, m + 1);
      std::swap(candidates[static_cast<std::size_t>(k)], candidates[static_cast<std::size_t>(m)]);
    }
  }
  candidates.front()();
  return true;
}

engine::LogLevel LevelOf(DebugType t) {
  // Values outside the enum are logged as information, like DebugType::Log.
  switch (t) {
    case DebugType::LogError: return engine::LogLevel::Error;
    case DebugType::LogWarning: return engine::LogLevel::Warning;
    default: return engine::LogLevel::Info;
  }
}

// The adapter's operations for one full-screen format.
struct AdapterFormat {
  // Plain function pointers, so the tables below can be constants and a delayed show can copy the
  // pointer without keeping any object alive.
  bool (*ready)(Adapter&);
  void (*load)(Adapter&);
  // The time scale matters to the interstitial alone; the other formats take the argument and
  // ignore it so that all share one signature.
  void (*show)(Adapter&, float afterAdTimeScale);
};

constexpr AdapterFormat kInterstitialFormat{
    [](Adapter& a) { return a.IsInterstitialLoaded(false); },  // may start a reload in the adapter
    [](Adapter& a) { a.LoadInterstitial(); },
    [](Adapter& a, float afterAdTimeScale) { a.ShowInterstitial(afterAdTimeScale); }};
constexpr AdapterFormat kAppOpenFormat{[](Adapter& a) { return a.IsAppOpenLoaded(); },
                                       [](Adapter& a) { a.LoadAppOpen(); }, [](Adapter& a, float) { a.ShowAppOpen(); }};
constexpr AdapterFormat kRewardedVideoFormat{[](Adapter& a) { return a.IsRewardedVideoLoaded(); },
                                             [](Adapter& a) { a.LoadRewardedVideo(); },
                                             [](Adapter& a, float) { a.ShowRewardedVideo(); }};
constexpr AdapterFormat kRewardedInterstitialFormat{[](Adapter& a) { return a.IsRewardedInterstitialLoaded(); },
                                                    [](Adapter& a) { a.LoadRewardedInterstitial(); },
                                                    [](Adapter& a, float) { a.ShowRewardedInterstitial(); }};

// Placements without a back end have no format.
const AdapterFormat* FormatOf(InterstitialType t) {
  // The null result for interstitialResession, interstitialStatic and UTM is what makes LoadOn do
  // nothing and ReadyOn answer false for them.
  if (t == InterstitialType::interstitial) return &kInterstitialFormat;
  if (t == InterstitialType::appOpen) return &kAppOpenFormat;
  return nullptr;
}
const AdapterFormat* FormatOf(RewardedType t) {
  if (t == RewardedType::rewarded) return &kRewardedVideoFormat;
  if (t == RewardedType::rewardedInterstitial) return &kRewardedInterstitialFormat;
  return nullptr;
}

// A missing adapter (or a placement without a format) serves nothing.
void LoadOn(const AdapterFormat* format) {
  // The adapter is asked for on each call and not cached, so one that appears later is picked up
  // by the next request.
  Adapter* a = Adapter::Instance();
  if (format && a) format->load(*a);
}
bool ReadyOn(const AdapterFormat* format) {
  Adapter* a = Adapter::Instance();
  // The order of the tests matters: format and adapter must both exist before the readiness
  // function is called through them.
  return format && a && format->ready(*a);
}

}  // namespace

// ------------------------------------------------------------------ instance and lifecycle

AdsManagerGeneral::Statics& AdsManagerGeneral::statics() { return Runtime::Current()->Statics<Statics>(); }

// Lets callers reach the facade before its own Awake has run: with nothing registered, the scene
// is searched and the object found is registered and kept across scene loads just as Awake would
// do. The result is null without a runtime or without such an object.
AdsManagerGeneral* AdsManagerGeneral::Instance() {
  Runtime* rt = Runtime::Current();
  if (!rt) return nullptr;
  Statics& s = rt->Statics<Statics>();
  if (!s.instance) {
    if (auto* found = rt->FindObjectOfType<AdsManagerGeneral>()) {
      s.instance = found;
      rt->DontDestroyOnLoad(found->gameObject());
    }
  }
  return s.instance.Get();
}

void AdsManagerGeneral::Awake() {
  Statics& s = runtime().Statics<Statics>();
  // Either a duplicate or an object Instance() has already registered ends here. A duplicate is
  // not destroyed; it stays in its scene unregistered, which is why OnApplicationPause checks who
  // is registered.
  if (s.instance) return;
  s.instance = this;
  runtime().DontDestroyOnLoad(gameObject());
}

void AdsManagerGeneral::Start() { StartCoroutine(AutoLoadAfterStart()); }

engine::Routine AdsManagerGeneral::AutoLoadAfterStart() {
  co_await engine::WaitForSecondsRealtime{kStartDelaySeconds};
  // The flags are read after the wait, so values set by other components during the first 0.2
  // seconds still count.
  if (!isAutoLoadOnStart) co_return;
  if (autoLoadInterstitialOnStart) LoadInterstitial(InterstitialType::interstitial, NetworkType::Automatic);
  if (autoLoadRewardedOnStart) LoadRewarded(RewardedType::rewarded, NetworkType::Automatic);
}

void AdsManagerGeneral::ShowDebugLog(std::string_view msg, DebugType logType) {
  // The test comes before the line is built, but the caller has already composed its message;
  // callers with costly text check isDebugLog themselves.
  if (!isDebugLog) return;
  std::string line(kLogPrefix);
  line += msg;
  runtime().log().Write(LevelOf(logType), line);
}

AdsManagerGeneral::AdsManagerGeneral() = default;
// Defined here, where AdsRemoteConfig is a complete type, because destroying the unique_ptr that
// owns it needs the full definition.
AdsManagerGeneral::~AdsManagerGeneral() = default;

AdsRemoteConfig& AdsManagerGeneral::remoteConfig() {
  // Created on first use and then kept, so settings and state in the object persist between
  // requests.
  if (!remote_) remote_ = std::make_unique<AdsRemoteConfig>(runtime(), MakeRemoteConfigHost());
  return *remote_;
}

RemoteConfigHost AdsManagerGeneral::MakeRemoteConfigHost() {
  // The callbacks hold a weak handle instead of `this`, since the remote configuration may call
  // them after the facade is gone. Each one tests the handle: online then answers false, and
  // logError and apply do nothing.
  const engine::Weak<AdsManagerGeneral> self = this;
  return {
      .alive = [self] { return static_cast<bool>(self); },
      .online = [self] { return self && self.Get()->IsInternetConnection(); },
      .account = [self] { return self ? self.Get()->account : AccountType::Corvale; },
      .logError =
          [self](std::string_view message) {
            if (AdsManagerGeneral* f = self.Get()) f->ShowDebugLog(message, DebugType::LogError);
          },
      .apply =
          [self](const App& appData) {
            if (AdsManagerGeneral* f = self.Get()) f->UpdateAdNetwork(appData);
          },
  };
}

// Applies a remote application in two passes: first each placement's priority list along with its
// Applovin ad ids, then the Applovin application key. A placement that the configuration does not
// mention keeps its list and index.
void AdsManagerGeneral::UpdateAdNetwork(const App& appData) {
  for (const AdSource& source : appData.adSource) {
    try {
      // Passing true restarts the round robin at the new list's first entry, since the old
      // position means nothing in a replaced list.
      const AllAdType placement = GetAdType(source.title, true);
      NetworkList* list = GetList(placement);
      if (!list) throw std::runtime_error("no priority list for " + EnumName(placement));
      // The list is replaced, not extended. A source without networks therefore leaves it empty,
      // and PickRoundRobin then sends requests to backfill.
      list->clear();
      for (const AdNetwork& n : source.networks) {
        // The entry is added before the adapter is needed. With networks Unity, Applovin, Admob
        // and no adapter, the exception leaves the list as Unity, Applovin, and Admob is not
        // reached.
        list->push_back(GetNetwork(n.title));
        if (n.title == kApplovin) RequireAdapter().SetNewAdIDsFromRemoteConfig(source.title, n.adKey);
      }
    } catch (const std::exception& e) {
      // What was written so far stays; the next placement goes on.
      ShowDebugLog(std::string("UpdateAdNetwork Exception :") + e.what(), DebugType::LogError);
    }
  }
  for (const Network& k : appData.appNetworks)
    if (k.network == kApplovin) RequireAdapter().SetNewAdIDsFromRemoteConfig(std::string(kApplovin), k.networkKey);

  // Checked here as well as in ShowDebugLog to avoid composing the long text when logging is off.
  if (isDebugLog) {
    std::string text;
    AppendDebugLog(text, appData);
    ShowDebugLog(text, DebugType::Log);
  }
}

AllAdType AdsManagerGeneral::GetAdType(std::string_view adType, bool resetIndexValue) {
  for (const PlacementTitle& p : kPlacementTitles) {
    if (p.title != adType) continue;
    // The row is dereferenced without a null test because the types in kPlacementTitles are all
    // valid AllAdType values.
    if (resetIndexValue) runtime().Statics<Statics>().*(PlacementRow(p.type)->index) = 0;
    return p.type;
  }
  return AllAdType::smallBanner;
}

NetworkType AdsManagerGeneral::GetNetwork(std::string_view networkType) {
  for (const NetworkTitle& n : kNetworkTitles)
    if (n.title == networkType) return n.type;
  // "Automatic" has no row of its own, so that title and unknown ones end here alike. As a list
  // entry the result sends the request to backfill.
  return NetworkType::Automatic;
}

void AdsManagerGeneral::GetRemoteConfigData() {
  AdsRemoteConfig& remote = remoteConfig();
  // Copied on each request, so a change to URL takes effect with the next fetch even though the
  // remote object is kept.
  remote.settings().url = URL;
  remote.GetRemoteConfigData();
}

AdsManagerGeneral::NetworkList* AdsManagerGeneral::GetList(AllAdType adType) {
  const Placement* row = PlacementRow(adType);
  // The returned pointer refers to this object's own list, which the caller may modify; null means
  // a value outside AllAdType.
  return row ? &(this->*(row->list)) : nullptr;
}

// ------------------------------------------------------------------ requests of the screens

void AdsManagerGeneral::ShowBanner(BannerType bannerType, BannerPosition bannerPosition, NetworkType networkType) {
  // The old banner goes before the new one is tried, so a request that finds no ad leaves the
  // screen without a banner.
  _hideBannersApplovin();
  lastBannerType = BannerType::none;
  // Unity takes the same priority path as Automatic. The other networks have no case, so for them
  // the call amounts to hiding.
  switch (networkType) {
    case NetworkType::Automatic:
    case NetworkType::Unity: ShowPriorityBanner(bannerType, bannerPosition); break;
    case NetworkType::Applovin: _showBannerApplovin(bannerType, bannerPosition); break;
    default: break;
  }
  // Recorded whether or not a banner came up: this is what was wanted, and
  // AfterLoadingBGBannerToShow uses it to try again after a full-screen ad.
  lastBannerType = bannerType;
  lastBannerPosition = bannerPosition;
}

void AdsManagerGeneral::HideBanners(BannerType bannerType) {
  _hideBannersApplovin();
  // Hiding with a concrete type keeps the record, so a banner waiting behind the loading overlay
  // still returns. Only `none` forgets it and so cancels that return.
  if (bannerType == BannerType::none) lastBannerType = BannerType::none;
}

// Networks other than these two start nothing and leave currentNetworkTypeInterstitial as it was.
void AdsManagerGeneral::LoadInterstitial(InterstitialType interstitialType, NetworkType networkType) {
  if (networkType == NetworkType::Automatic) LoadAutomaticInterstitial(interstitialType);
  else if (networkType == NetworkType::Applovin) _loadInterstitialApplovin(interstitialType);
}

void AdsManagerGeneral::ShowInterstitial(InterstitialType interstitialType, float afterAdTimeScale,
                                         NetworkType networkType) {
  if (networkType == NetworkType::Applovin)
    _showInterstitialApplovin(interstitialType, afterAdTimeScale, IfFalseThenCallTo::Automatic);
  else if (networkType == NetworkType::Automatic) ShowAutomaticInterstitial(interstitialType, afterAdTimeScale);
  // Reset at once, even while a ready ad is still waiting out loadingAdTimeDelay. With None
  // recorded, the reload below is not stopped by the "Already Loaded" check, and an automatic show
  // made before it goes to backfill.
  currentNetworkTypeInterstitial = NetworkType::None;
  // The reload is always for the regular interstitial, whatever was shown.
  if (isAutoReload && autoReloadInterstitial)
    ActionsPerformWithDelay([this] { LoadInterstitial(InterstitialType::interstitial, NetworkType::Automatic); },
                            kReloadSeconds);
}

bool AdsManagerGeneral::IsInterstitialLoaded(InterstitialType interstitialType, NetworkType networkType) {
  // The network is tested first, so asking about None or another network does not reach the
  // adapter, whose interstitial check may start a reload.
  return ServedByApplovin(networkType) && _isInterstitialLoadedApplovin(interstitialType);
}

void AdsManagerGeneral::LoadRewarded(RewardedType rewardedType, NetworkType networkType) {
  if (networkType == NetworkType::Automatic) LoadAutomaticRewarded(rewardedType);
  else if (networkType == NetworkType::Applovin) _loadRewardedApplovin(rewardedType);
}

void AdsManagerGeneral::ShowRewarded(RewardedType rewardedType, NetworkType networkType) {
  // A direct Applovin show falls back in steps: Automatic, then Backfill, then no further. UTM has
  // no show of its own and joins the automatic path.
  if (networkType == NetworkType::Applovin) _showRewardedApplovin(rewardedType, IfFalseThenCallTo::Automatic);
  else if (networkType == NetworkType::Automatic || networkType == NetworkType::UTM)
    ShowAutomaticRewarded(rewardedType);
  // As with interstitials, this clears the way for the reload; rewarded ads keep their own record,
  // so neither kind affects the other's choice.
  currentNetworkTypeRewarded = NetworkType::None;
  if (isAutoReload && autoReloadRewarded)
    ActionsPerformWithDelay([this] { LoadRewarded(RewardedType::rewarded, NetworkType::Automatic); }, kReloadSeconds);
}

bool AdsManagerGeneral::IsRewardedLoaded(RewardedType rewardedType, NetworkType networkType) {
  return ServedByApplovin(networkType) && _isRewardedLoadedApplovin(rewardedType);
}

// ------------------------------------------------------------------ priority lists and backfill

// Runs `act` on the placement's next entry and advances its index (whatever `act` achieved).
// Returns false, touching nothing, when the list is empty: the caller goes to backfill.
template <class Type, class Act>
bool AdsManagerGeneral::PickRoundRobin(AllAdType placement, Type requested, Act&& act) {
  // Dereferenced without a check: callers pass placements from PlacementOf, which are all in the
  // table.
  const Placement& row = *PlacementRow(placement);
  const NetworkList& list = this->*(row.list);
  if (list.empty()) return false;
  std::int32_t& index = runtime().Statics<Statics>().*(row.index);
  // The index outlives list changes, so it may lie past the end. With three entries an index of 5
  // runs entry 0 and stores 1, while an index of 2 runs the last entry and stores 0.
  const std::size_t i =
      (index < 0 || static_cast<std::size_t>(index) >= list.size()) ? 0 : static_cast<std::size_t>(index);
  // The entry and the following index are taken before `act` runs, so both rest on the list as it
  // was when the request came in.
  const NetworkType n = list[i];
  const std::size_t next = i + 1 < list.size() ? i + 1 : 0;
  if (isDebugLog) ShowDebugLog("Load : " + EnumName(n) + " - " + EnumName(requested));
  act(n);
  index = static_cast<std::int32_t>(next);
  return true;
}

// The one-time entry step: a backfill list always ends up holding `Automatic`.
AdsManagerGeneral::NetworkList& AdsManagerGeneral::PrepareBackfill(AdKind kind) {
  struct Row {
    NetworkList AdsManagerGeneral::*list;
    bool AdsManagerGeneral::*hasAutomatic;
  };
  static constexpr std::array<Row, 3> kRows{{
      {&G::backFillPriorityBanner, &G::isAutomaticOptionInBannerBackfill},
      {&G::backFillPriorityInterstitial, &G::isAutomaticOptionInInterstitialBackfill},
      {&G::backFillPriorityRewarded, &G::isAutomaticOptionInRewardedBackfill},
  }};
  // The rows must stay in AdKind order, because the kind's number is the row position.
  const Row& row = kRows[static_cast<std::size_t>(kind)];
  NetworkList& list = this->*(row.list);
  bool& done = this->*(row.hasAutomatic);
  if (!done) {
    // An `Automatic` already present keeps its place; otherwise it goes last, after the configured
    // networks. The flag is then set in both cases, so later calls skip the search.
    if (std::find(list.begin(), list.end(), NetworkType::Automatic) == list.end())
      list.push_back(NetworkType::Automatic);
    done = true;
  }
  return list;
}

// Backfill for a show: the first Applovin/Automatic entry whose ad is ready wins; the rest are
// skipped. Ends silently when nothing is ready.
template <class TryShow>
void AdsManagerGeneral::ShowFromBackfill(AdKind kind, TryShow&& tryShow) {
  const NetworkList& list = PrepareBackfill(kind);
  // One tryShow call both tests and shows, so the walk has to stop at the first success or a
  // second ad would be started. Applovin and Automatic entries try the same back end.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (ServedByApplovin(list[i]) && tryShow()) return;
}

// Backfill for a load: stops at the first network entry (a placeholder loads nothing). Returns
// true when the walk reached `Automatic`, leaving the candidate step to the caller.
template <class LoadApplovin>
bool AdsManagerGeneral::LoadFromBackfill(AdKind kind, LoadApplovin&& loadApplovin) {
  const NetworkList& list = PrepareBackfill(kind);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const NetworkType n = list[i];
    // The order of entries decides: UTM followed by Automatic steps over UTM and returns true,
    // while Applovin followed by Automatic loads directly and returns false.
    if (n == NetworkType::Automatic) return true;
    if (n == NetworkType::Applovin) {
      loadApplovin();
      return false;
    }
    if (IsPlaceholderNetwork(n)) return false;
  }
  return false;
}

void AdsManagerGeneral::ShowPriorityBanner(BannerType bannerType, BannerPosition bannerPosition) {
  // Banners with no placement, such as `none`, end here without touching an index or the backfill.
  const std::optional<AllAdType> placement = PlacementOf(bannerType);
  if (!placement) return;
  const bool picked = PickRoundRobin(*placement, bannerType, [&](NetworkType n) {
    // A ready banner has already been shown by the time this condition is true. An entry for
    // another network, or an Applovin banner that is not ready, goes on to backfill.
    if (n == NetworkType::Applovin && _isBannerLoadedApplovin(bannerType, bannerPosition)) return;
    Show_Banner_Backfill(bannerType, bannerPosition);
  });
  if (!picked) Show_Banner_Backfill(bannerType, bannerPosition);
}

void AdsManagerGeneral::Show_Banner_Backfill(BannerType bannerType, BannerPosition bannerPosition) {
  // The check shows the banner itself, so its result is all that the walk needs.
  ShowFromBackfill(AdKind::Banner, [&] { return _isBannerLoadedApplovin(bannerType, bannerPosition); });
}

void AdsManagerGeneral::LoadAutomaticInterstitial(InterstitialType type) {
  // The recorded network decides whether readiness is looked at: after a show it is None, so the
  // answer is false and a new load goes ahead. Applovin or Automatic with a ready ad ends here and
  // leaves the round robin where it was.
  if (IsInterstitialLoaded(type, currentNetworkTypeInterstitial)) {
    if (isDebugLog)
      ShowDebugLog("Already Loaded : " + EnumName(currentNetworkTypeInterstitial) + " - " + EnumName(type));
    return;
  }
  const std::optional<AllAdType> placement = PlacementOf(type);
  if (!placement) return;
  // Entries with no branch here load nothing, yet the index still moves on, so the next request
  // reaches the following entry. UTM is recorded without any load.
  const bool picked = PickRoundRobin(*placement, type, [&](NetworkType n) {
    if (n == NetworkType::Automatic) LoadInterstitialBackfill(type);
    else if (n == NetworkType::UTM) currentNetworkTypeInterstitial = NetworkType::UTM;
    else if (n == NetworkType::Applovin) _loadInterstitialApplovin(type);
  });
  if (!picked) LoadInterstitialBackfill(type);
}

void AdsManagerGeneral::LoadInterstitialBackfill(InterstitialType type) {
  const auto load = [this, type] { _loadInterstitialApplovin(type); };
  // False means that the walk has finished the job, either by loading Applovin directly, which
  // records Applovin, or by ending without a load.
  if (!LoadFromBackfill(AdKind::Interstitial, load)) return;
  if (type == InterstitialType::UTM) return;  // no candidates
  // The order matters: the load itself records Applovin, and Automatic then overwrites it. A later
  // automatic show therefore goes through the backfill list instead of straight to Applovin.
  if (RunFirstCandidate(std::vector<std::function<void()>>{load}, runtime().app()))
    currentNetworkTypeInterstitial = NetworkType::Automatic;
}

void AdsManagerGeneral::ShowAutomaticInterstitial(InterstitialType type, float afterAdTimeScale) {
  // The record left by the last load picks the path. The fallback given to Applovin is Backfill
  // and not Automatic, because Automatic would lead back to this switch.
  switch (currentNetworkTypeInterstitial) {
    case NetworkType::Applovin: _showInterstitialApplovin(type, afterAdTimeScale, IfFalseThenCallTo::Backfill); break;
    case NetworkType::Automatic:
    case NetworkType::None: ShowInterstitialBackfill(type, afterAdTimeScale); break;
    default: break;
  }
}

void AdsManagerGeneral::ShowInterstitialBackfill(InterstitialType type, float afterAdTimeScale) {
  // JustReturnBool is needed here: with another fallback, an ad that is not ready would start a
  // new backfill walk from within this one.
  ShowFromBackfill(AdKind::Interstitial, [&] {
    return _showInterstitialApplovin(type, afterAdTimeScale, IfFalseThenCallTo::JustReturnBool);
  });
}

void AdsManagerGeneral::LoadAutomaticRewarded(RewardedType type) {
  // Same rule as for interstitials: only a ready ad on a network recorded as Applovin or Automatic
  // stops the load.
  if (IsRewardedLoaded(type, currentNetworkTypeRewarded)) {
    if (isDebugLog) ShowDebugLog("Already Loaded :" + EnumName(currentNetworkTypeRewarded) + " - " + EnumName(type));
    return;
  }
  const std::optional<AllAdType> placement = PlacementOf(type);
  if (!placement) return;
  // A UTM entry has no branch here, unlike in the interstitial version, so it leaves the record
  // alone and just uses up its turn.
  const bool picked = PickRoundRobin(*placement, type, [&](NetworkType n) {
    if (n == NetworkType::Automatic) LoadRewardedBackfill(type);
    else if (n == NetworkType::Applovin) _loadRewardedApplovin(type);
  });
  if (!picked) LoadRewardedBackfill(type);
}

void AdsManagerGeneral::LoadRewardedBackfill(RewardedType type) {
  const auto load = [this, type] { _loadRewardedApplovin(type); };
  if (!LoadFromBackfill(AdKind::Rewarded, load)) return;
  // As for interstitials, Automatic replaces the Applovin that the load has just recorded, which
  // steers the next automatic show to the backfill list.
  if (RunFirstCandidate(std::vector<std::function<void()>>{load}, runtime().app()))
    currentNetworkTypeRewarded = NetworkType::Automatic;
}

void AdsManagerGeneral::ShowAutomaticRewarded(RewardedType type) {
  // UTM shares the backfill path here, whereas the interstitial switch shows nothing for it.
  switch (currentNetworkTypeRewarded) {
    case NetworkType::Applovin: _showRewardedApplovin(type, IfFalseThenCallTo::Backfill); break;
    case NetworkType::UTM:
    case NetworkType::Automatic:
    case NetworkType::None: ShowRewardedBackfill(); break;
    default: break;
  }
}

// Whatever was asked for, the backfill offers the rewarded video.
void AdsManagerGeneral::ShowRewardedBackfill() {
  ShowFromBackfill(AdKind::Rewarded,
                   [&] { return _showRewardedApplovin(RewardedType::rewarded, IfFalseThenCallTo::JustReturnBool); });
}

// ------------------------------------------------------------------ the Applovin back end

Adapter::BannerPosition AdsManagerGeneral::GetApplovinBannerPosition(BannerPosition bannerPosition) {
  using P = Adapter::BannerPosition;
  // Mapped by name, so the adapter's enum need not share this one's order. A number outside the
  // enum is placed at the top centre.
  switch (bannerPosition) {
    case BannerPosition::TopLeft: return P::TopLeft;
    case BannerPosition::TopRight: return P::TopRight;
    case BannerPosition::TopCentre: return P::TopCenter;
    case BannerPosition::BottomLeft: return P::BottomLeft;
    case BannerPosition::BottomRight: return P::BottomRight;
    case BannerPosition::BottomCentre: return P::BottomCenter;
    default: return P::TopCenter;
  }
}

bool AdsManagerGeneral::_showBannerApplovin(BannerType bannerType, BannerPosition bannerPosition) {
  const std::optional<Adapter::BannerType> kind = AdapterBannerOf(bannerType);
  if (!kind) return false;
  // Readiness is not asked about on this direct path. The result tells only whether the adapter
  // has such a banner kind; it is true without an adapter too.
  if (Adapter* a = Adapter::Instance()) a->ShowBanner(*kind, GetApplovinBannerPosition(bannerPosition));
  return true;
}

// A check that also shows: the backfill and priority paths rely on it.
bool AdsManagerGeneral::_isBannerLoadedApplovin(BannerType bannerType, BannerPosition bannerPosition) {
  const std::optional<Adapter::BannerType> kind = AdapterBannerOf(bannerType);
  Adapter* a = Adapter::Instance();
  // All three conditions must hold before anything is shown, so a false result guarantees that
  // this call has not put up a banner.
  if (!kind || !a || !a->IsBannerLoaded(*kind)) return false;
  a->ShowBanner(*kind, GetApplovinBannerPosition(bannerPosition));
  return true;
}

void AdsManagerGeneral::_hideBannersApplovin() {
  if (Adapter* a = Adapter::Instance()) a->HideBanners();
}

void AdsManagerGeneral::_loadInterstitialApplovin(InterstitialType type) {
  // Recorded before the load and whether or not it succeeds: it names the network that was asked,
  // and readiness is checked separately at show time.
  currentNetworkTypeInterstitial = NetworkType::Applovin;
  LoadOn(FormatOf(type));
}

bool AdsManagerGeneral::_isInterstitialLoadedApplovin(InterstitialType type) { return ReadyOn(FormatOf(type)); }

// Overlay now, the adapter's show `loadingAdTimeDelay` later; false when the ad is not ready.
template <class Format>
bool AdsManagerGeneral::ShowWhenReady(const Format& format, float afterAdTimeScale) {
  // Nothing has changed when this returns false, so the caller is free to try another path without
  // first taking an overlay down.
  if (!ReadyOn(&format)) return false;
  ShowLoadingAdBG();
  // Only the function pointer and the time scale are copied into the delayed call; the reference
  // to `format` is not needed once this method has returned.
  const auto show = format.show;
  ActionsPerformWithDelay(
      [show, afterAdTimeScale] {
        // The adapter may have gone during the delay, so it is looked up again. In that case no ad
        // opens, and the overlay's own time limit takes it down.
        if (Adapter* later = Adapter::Instance()) show(*later, afterAdTimeScale);
      },
      loadingAdTimeDelay);
  return true;
}

bool AdsManagerGeneral::_showInterstitialApplovin(InterstitialType type, float afterAdTimeScale,
                                                  IfFalseThenCallTo callTo) {
  const AdapterFormat* format = FormatOf(type);
  // A placement without a format ends here before any fallback is considered.
  if (!format) return false;
  // True means that the show has been scheduled, not that the ad is on screen. False means this
  // direct attempt failed, even if the fallback below then shows something. Example: Automatic
  // with Applovin recorded tries Applovin again with Backfill, then walks the backfill list with
  // JustReturnBool, and stops there.
  if (ShowWhenReady(*format, afterAdTimeScale)) return true;
  if (callTo == IfFalseThenCallTo::Backfill) ShowInterstitialBackfill(type, afterAdTimeScale);
  else if (callTo == IfFalseThenCallTo::Automatic) ShowAutomaticInterstitial(type, afterAdTimeScale);
  return false;
}

void AdsManagerGeneral::_loadRewardedApplovin(RewardedType type) {
  // Set before the adapter is involved, so LoadRewardedBackfill can replace it afterwards with
  // Automatic.
  currentNetworkTypeRewarded = NetworkType::Applovin;
  LoadOn(FormatOf(type));
}

bool AdsManagerGeneral::_isRewardedLoadedApplovin(RewardedType type) { return ReadyOn(FormatOf(type)); }

bool AdsManagerGeneral::_showRewardedApplovin(RewardedType type, IfFalseThenCallTo callTo) {
  const AdapterFormat* format = FormatOf(type);
  if (!format) return false;
  // The 0 never reaches an ad: both rewarded formats ignore the time scale.
  if (ShowWhenReady(*format, 0)) return true;
  // The backfill takes no type, so a rewarded interstitial that is not ready may be replaced by a
  // rewarded video.
  if (callTo == IfFalseThenCallTo::Backfill) ShowRewardedBackfill();
  else if (callTo == IfFalseThenCallTo::Automatic) ShowAutomaticRewarded(type);
  return false;
}

// ------------------------------------------------------------------ overlay and pause handling

engine::GameObject* AdsManagerGeneral::LoadingAdBG() {
  // The cached reference is weak: if the overlay object has been destroyed it yields null, and the
  // child is searched for again.
  if (engine::GameObject* cached = LoadingAdsBGRef.Get()) return cached;
  engine::GameObject* found = gameObject()->FindChild(kLoadingAdBGName);
  if (!found) {
    runtime().log().Error("LoadingAdBG can't find under the child of AdsManagerGeneral GameObject");
    return nullptr;
  }
  LoadingAdsBGRef = found;
  return found;
}

void AdsManagerGeneral::ShowLoadingAdBG() {
  // The banner is hidden while the overlay is up, and the stored action marks that it is owed.
  // Without a recorded banner there is nothing to bring back, so no action is stored.
  if (lastBannerType != BannerType::none) {
    // lastBannerType/Position stay as they are: they say what to bring back.
    afterLoadingBannerShowAction = [this](BannerType t, BannerPosition p, NetworkType n) { ShowBanner(t, p, n); };
    _hideBannersApplovin();
  }
  if (engine::GameObject* overlay = LoadingAdBG()) overlay->SetActive(true);
  // The previous timer is stopped first; otherwise, with a second overlay raised 1.5 seconds after
  // the first, the old timer would take it down after half a second.
  if (tempAutomaticDisableLoadingBG) StopCoroutine(tempAutomaticDisableLoadingBG);
  tempAutomaticDisableLoadingBG = StartCoroutine(AutomaticDisableLoadingBG(kAutomaticHideSeconds));
}

// Covers the case where no ad opens (or it never pauses the application).
engine::Routine AdsManagerGeneral::AutomaticDisableLoadingBG(float timeDuaration) {
  // Real time is needed because the time scale may be 0 while an ad is open, and a wait in game
  // time would not advance.
  co_await engine::WaitForSecondsRealtime{timeDuaration};
  HideLoadingAdBG();
  AfterLoadingBGBannerToShow();
}

void AdsManagerGeneral::HideLoadingAdBG() {
  if (engine::GameObject* overlay = LoadingAdBG()) overlay->SetActive(false);
  // Stopping the timer here keeps it from later closing an overlay raised for another ad.
  if (tempAutomaticDisableLoadingBG) StopCoroutine(tempAutomaticDisableLoadingBG);
}

void AdsManagerGeneral::AfterLoadingBGBannerToShow() {
  // Taken out and cleared before use, so of the two paths that end here, the timer and the resume,
  // the first brings the banner back and the second finds nothing. The action is dropped even when
  // no banner is recorded any more.
  auto action = std::exchange(afterLoadingBannerShowAction, nullptr);
  if (lastBannerType != BannerType::none && action) action(lastBannerType, lastBannerPosition, NetworkType::Automatic);
}

// Saves the time scale and the audio pause on the way out and puts them back on return. An active
// overlay at the resume is taken as the sign that an ad caused the pause, and it delays the time
// scale by one short step.
void AdsManagerGeneral::OnApplicationPause(bool pauseStatus) {
  Runtime& rt = runtime();
  engine::Application& app = rt.app();
  // A duplicate brought in by a reloaded game scene would save the 0 the registered facade has
  // just written and, resuming after it, write that 0 back: the game would stay frozen.
  if (const AdsManagerGeneral* registered = rt.Statics<Statics>().instance.Get(); registered && registered != this)
    return;
  if (pauseStatus) {
    // A pause inside the resume window would otherwise save the 0 written by the first pause,
    // and the pending restore would then leave the game frozen for good.
    if (!rt.IsRunning(resumeStep_)) lastTimeScale = rt.timeScale();
    rt.set_timeScale(0);
    // Saved before the next line overwrites it, so audio that was already paused stays paused
    // after the resume.
    lastAudioListenerState = app.audio_paused();
    app.set_audio_paused(true);
    return;
  }
  engine::GameObject* overlay = LoadingAdBG();
  if (overlay && overlay->activeSelf()) {
    // Also cancels the overlay timer, which leaves the step below to restore the banner.
    HideLoadingAdBG();
    // The banner and the game come back a moment after the ad's own close animation.
    resumeStep_ = StartCoroutine(PerformWithDelay(
        [this] {
          AfterLoadingBGBannerToShow();
          // The wait before this must run in real time, since the time scale is still 0 until this
          // line. lastTimeScale is read when the step runs, not when it is scheduled.
          runtime().set_timeScale(lastTimeScale);
        },
        kResumeStepSeconds));
  } else {
    // Without an active overlay there is no banner to wait for, so the game continues at once.
    rt.set_timeScale(lastTimeScale);
  }
  // The audio comes back immediately in both cases, so after an ad it precedes the time scale by
  // about 0.1 seconds.
  app.set_audio_paused(lastAudioListenerState);
}

void AdsManagerGeneral::ActionsPerformWithDelay(std::function<void()> action, float delay) {
  // The handle is not kept, so an action started this way cannot be cancelled singly through this
  // class.
  StartCoroutine(PerformWithDelay(std::move(action), delay));
}

engine::Routine AdsManagerGeneral::PerformWithDelay(std::function<void()> action, float delay) {
  // `action` is taken by value, so the coroutine owns it throughout the wait and the caller's copy
  // may go away.
  co_await engine::WaitForSecondsRealtime{delay};
  try {
    if (action) action();
  } catch (...) {
    // A failing ad call must not take the game down; there is nobody to report it to.
  }
}

// ------------------------------------------------------------------ device checks

bool AdsManagerGeneral::IsInternetConnection() {
  try {
    const engine::NetworkReachability r = runtime().app().internetReachability();
    // Tells whether a network interface is reachable; no request is sent, so a connection without
    // working internet access still counts.
    return r == engine::NetworkReachability::ViaCarrier || r == engine::NetworkReachability::ViaLocalAreaNetwork;
  } catch (...) {
    // A failing platform query is reported as offline instead of reaching the screens as an
    // exception.
    return false;
  }
}

bool AdsManagerGeneral::IsLowAvailableMemory(std::int32_t threshold) {
  const engine::RuntimePlatform platform = runtime().app().platform();
  // These platforms are answered before any file is read, as they have no "/proc/meminfo".
  if (platform == engine::RuntimePlatform::IPhonePlayer || platform == engine::RuntimePlatform::OSXEditor) return false;
  // -1 stands for the configured default; any other number, including 0, is used as given in
  // megabytes.
  if (threshold == -1) threshold = memoryThreshHold;
  // An unreadable figure counts as enough memory, so a failed read does not hold ads back.
  if (!LoadMemoryInfo(runtime())) return false;
  // The figure is in kB and the division drops the remainder: 1048575 kB gives 1023, which is low
  // for a threshold of 1023, while 1048576 kB gives 1024 and is not.
  return runtime().Statics<Statics>().memoryAvailable / 1024 <= threshold;
}

bool AdsManagerGeneral::LoadMemoryInfo() {
  Runtime* rt = Runtime::Current();
  // Without a runtime there is no Statics to hold the figure, so the call fails before reading.
  return rt && LoadMemoryInfo(*rt);
}

bool AdsManagerGeneral::LoadMemoryInfo(Runtime& rt) {
  // The path comes from the application object instead of being fixed here. On failure the figure
  // from an earlier read stays in Statics, so the result must be checked before the figure is
  // taken as current.
  return applovin::MemoryInfo::LoadMemoryInfo(rt.app().meminfo_path(), rt.Statics<Statics>().memoryAvailable);
}

}  // namespace ringside::mediation
