#pragma once
// A believable ad network behind the MaxSdk interface, driven by the runtime's virtual clock.
//
//   SimulatedSdkConfig cfg;                                   // every default fills
//   cfg.units["inter-1"].fill = UnitConfig::Fill::Never;      // per ad unit id
//   cfg.units["reward-1"].rewardOrder = UnitConfig::RewardOrder::HiddenThenReward;
//   auto& sdk = SimulatedSdk::Install(rt, cfg);               // MaxSdk::Of(rt) now returns it
//   engine::Subscription watch = sdk.traces().Listen([](const SdkTrace& t) { std::cout << t.Describe() << '\n'; });
//   ... rt.AdvanceSeconds(2); EXPECT_TRUE(sdk.banner("banner-1")->visible);
//
// How time passes (all delays are real time, so a time scale of 0 does not stop the network):
//  - InitializeSdk: OnSdkInitializedEvent after `initDelaySeconds` (never when `initCompletes` is
//    false); every call gets its own event;
//  - a load (CreateBanner / CreateMRec start the unit's first load, or the SDK's start when they
//    come before it) decides its outcome after the unit's `loadLatencySeconds` and reports it
//    one frame later. Loading a unit that is
//    loading, or that holds an ad not yet shown, does not start a second request; an ad that is
//    held is reported loaded again;
//  - Show of a ready full-screen ad: one frame later the application loses focus and pauses,
//    then the displayed event comes (or, with `displayFails`, only the display-failed event; the
//    ad then stays ready). The viewer watches `adDurationSeconds` (or `closeAfterSeconds` when
//    closing early); one frame after the close the application regains focus and resumes, then
//    the hidden event comes, with the reward event before or after it for the rewarded formats
//    (only for a viewer who watched to the end). The shown ad is used up: IsReady turns false;
//  - Show of an ad that is not ready: display-failed with FullscreenAdNotReady; while another
//    full-screen ad is open: display-failed with FullscreenAdAlreadyShowing;
//  - a load before the SDK has initialised fails with Unspecified;
//  - a banner or MRec with `refreshSeconds` loads again that long after each load's outcome
//    (each refresh a new loaded or load-failed event, exactly as a first load). A view hidden
//    when its refresh falls due waits for its next show, unless `refreshWhileHidden`; a refresh
//    turned on for a view that is not refreshing yet starts at its next show.
// Impressions (what the network pays for), by kImpressionSeconds:
//  - a full-screen ad makes one at its displayed event;
//  - a banner or MRec makes one per show (a Show call that finds it hidden by the game) once it
//    has been visible with its ad loaded for kImpressionSeconds of real time in a row, and one
//    more for each refresh that loads while it is visible and then stays so that long; a show
//    hidden again, or whose ad fails, within that time makes none.
// Each impression raises OnAdRevenuePaidEvent with the ad's AdInfo. An ad's revenue is drawn
// when it fills, from the unit's `ecpm` (USD per thousand impressions) times a spread factor
// uniform in [1 - ecpmSpread, 1 + ecpmSpread], from a generator of its own (seeded from the
// SDK's seed); a unit without an `ecpm` draws nothing and reports revenue -1. The trace (and so
// the lab's timeline) shows the revenue event only for an ad with a revenue.
// Every event is delivered through Runtime::Post, on the main thread. Delayed work dies with
// the SDK object (replacing the installed SDK, or the runtime, cancels it).
//
// Observing: banner()/mrec() give each unit's visibility, position, width, colour and load
// state; trace() and the traces() listeners see every call (when it is made) and every event (when it is
// delivered), plus the focus and pause notifications the SDK caused; impressions() counts them.
// A listener that calls the SDK passes copies of an entry's texts (its ad unit id, ...), not the
// entry's own: the trace may move its entries while the call records its own.
// Faults: FailCalls("CreateBanner") makes that operation throw std::runtime_error until cleared.
// `chaos` (off by default) adds the faults a real network shows now and then; see ChaosConfig.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/application.h"
#include "platform/maxsdk/max_sdk.h"

namespace ringside::engine {
class Runtime;
}

namespace ringside::maxsdk {

// What one ad unit does. The defaults fill every request quickly and play a short ad to its end.
struct UnitConfig {
  enum class Fill { Always, Never, Probability, Scripted };
  enum class Viewer { WatchesToEnd, ClosesEarly };
  enum class RewardOrder { RewardThenHidden, HiddenThenReward, NoReward };

  Fill fill = Fill::Always;
  double fillProbability = 1.0;  // Probability: chance that a load fills, from the seeded generator
  // Scripted: one entry per load, in order: 0 fills, any other value fails with that error code.
  // Once the script is used up, every later load fills.
  std::vector<std::int32_t> script;
  std::int32_t noFillCode = static_cast<std::int32_t>(ErrorCode::NoFill);  // Never / Probability misses
  double loadLatencySeconds = 0.5;

  bool displayFails = false;
  std::int32_t displayFailCode = static_cast<std::int32_t>(ErrorCode::AdDisplayFailed);
  double adDurationSeconds = 5.0;
  Viewer viewer = Viewer::WatchesToEnd;
  double closeAfterSeconds = 1.0;  // ClosesEarly: when the viewer gives up
  RewardOrder rewardOrder = RewardOrder::RewardThenHidden;
  Reward reward{"coins", 1};
  std::string networkName = "Simulated";

  // Banners and MRecs: seconds from a load's outcome to the next load; 0: no refresh.
  double refreshSeconds = 0;
  bool refreshWhileHidden = false;  // a hidden view refreshes on time too (else at its next show)
  // USD per thousand impressions; none: the network reports no revenue (-1) and draws nothing.
  std::optional<double> ecpm;
  double ecpmSpread = 0;  // 0 to 1: each ad's revenue is ecpm / 1000 x uniform(1 - spread, 1 + spread)
};

// A unit's behaviours by the words the settings file's [network] tables and the ad lab write.
inline constexpr std::pair<std::string_view, UnitConfig::Fill> kFillWords[] = {
    {"always", UnitConfig::Fill::Always},
    {"never", UnitConfig::Fill::Never},
    {"probability", UnitConfig::Fill::Probability},
    {"scripted", UnitConfig::Fill::Scripted}};
inline constexpr std::pair<std::string_view, UnitConfig::Viewer> kViewerWords[] = {
    {"watches", UnitConfig::Viewer::WatchesToEnd}, {"closes", UnitConfig::Viewer::ClosesEarly}};
inline constexpr std::pair<std::string_view, UnitConfig::RewardOrder> kRewardOrderWords[] = {
    {"reward-first", UnitConfig::RewardOrder::RewardThenHidden},
    {"hidden-first", UnitConfig::RewardOrder::HiddenThenReward},
    {"none", UnitConfig::RewardOrder::NoReward}};

// What goes wrong on a bad day, each fault drawn per occasion with its chance. The draws come
// from a generator of their own (seeded from the SDK's seed), and nothing is drawn while
// `enabled` is false, so a run without chaos is exactly the run it was before chaos existed.
//  - event lag: any event the SDK reports is held back up to `maxLagSeconds` (real time); the
//    reward and hidden events of one ad are lagged apart, so they may arrive in either order;
//  - `swapRewardOrder`: the hidden event of a rewarded ad comes before its reward event;
//  - `dropReward`: a video watched to the end never sends its reward event;
//  - `displayFails`: a ready ad fails to display (it stays ready, as a display failure leaves it);
//  - `noFillStreak`: a load starts a streak of 1 to `maxNoFillStreak` loads of that unit that
//    do not fill, this one included;
//  - `networkDrop`: a load or show takes the network away within the next second, for up to
//    `maxNetworkDropSeconds`; a load that decides while it is away fails with NoNetwork;
//  - `backgroundInShowDelay`: the ready check of a full-screen ad that is ready is followed,
//    within 0.2 s, by the player sending the application to the background for up to
//    `maxBackgroundSeconds` (focus lost and pause, then focus and resume).
struct ChaosConfig {
  bool enabled = false;
  double lagProbability = 0.2;
  double maxLagSeconds = 3.0;
  double swapRewardOrder = 0.3;
  double dropReward = 0.05;
  double displayFails = 0.05;
  double noFillStreak = 0.05;
  std::int32_t maxNoFillStreak = 5;
  double networkDrop = 0.03;
  double maxNetworkDropSeconds = 8.0;
  double backgroundInShowDelay = 0.05;
  double maxBackgroundSeconds = 5.0;
};

struct SimulatedSdkConfig {
  double initDelaySeconds = 1.0;
  bool initCompletes = true;
  std::uint64_t seed = 1;
  ChaosConfig chaos;
  UnitConfig defaults;                      // for every unit not listed
  std::map<std::string, UnitConfig> units;  // by ad unit id
};

// A banner or MRec as the player would see it.
struct BannerView {
  std::string adUnitId;
  bool created = false;
  bool visible = false;  // shown by the game (an ad covering the screen does not change it)
  bool loaded = false;
  BannerPosition position = BannerPosition::TopLeft;
  float width = 0;  // 0: the SDK's own width
  engine::Color background{0, 0, 0, 0};
};

// One line of the SDK's timeline.
struct SdkTrace {
  enum class Kind { Call, Event, Application };
  Kind kind = Kind::Call;
  double realTime = 0;
  std::int64_t frame = 0;
  std::string name;    // operation or event name, "Focus(false)", "Pause(true)"
  std::string format;  // "Banner", "MRec", "Interstitial", "Rewarded", ... ; empty for SDK-wide
  std::string adUnitId;
  std::string detail;  // position, error code name, reward, ...
  // "<format>.<name> <adUnitId> <detail>", trimmed: "Interstitial.OnAdHiddenEvent inter-1".
  std::string Describe() const;
};

class SimulatedSdk final : public MaxSdk {
 public:
  // A banner or MRec on screen with its ad loaded this long (real time, in a row) is an impression.
  static constexpr double kImpressionSeconds = 1;

  SimulatedSdk(engine::Runtime& runtime, SimulatedSdkConfig config);
  ~SimulatedSdk() override;
  static SimulatedSdk& Install(engine::Runtime& runtime, SimulatedSdkConfig config = {});

  // ---- MaxSdk
  void SetSdkKey(const std::string& sdkKey) override;
  void InitializeSdk() override;
  void ShowMediationDebugger() override;
  void SetBannerWidth(const std::string& adUnitId, float width) override;
  void CreateBanner(const std::string& adUnitId, BannerPosition position) override;
  void SetBannerBackgroundColor(const std::string& adUnitId, engine::Color color) override;
  void UpdateBannerPosition(const std::string& adUnitId, BannerPosition position) override;
  void ShowBanner(const std::string& adUnitId) override;
  void HideBanner(const std::string& adUnitId) override;
  void CreateMRec(const std::string& adUnitId, BannerPosition position) override;
  void UpdateMRecPosition(const std::string& adUnitId, BannerPosition position) override;
  void ShowMRec(const std::string& adUnitId) override;
  void HideMRec(const std::string& adUnitId) override;
  void Load(FullscreenFormat format, const std::string& adUnitId) override;
  bool IsReady(FullscreenFormat format, const std::string& adUnitId) override;
  void Show(FullscreenFormat format, const std::string& adUnitId) override;

  // ---- configuration (changes apply to the next load or show of the unit)
  UnitConfig& unit(const std::string& adUnitId);
  SimulatedSdkConfig& config() { return config_; }

  // ---- observation
  const std::string& sdkKey() const { return sdk_key_; }
  bool initialized() const { return initialized_; }
  // Null when the game never named the unit.
  const BannerView* banner(const std::string& adUnitId) const;
  const BannerView* mrec(const std::string& adUnitId) const;
  // The full-screen ad on screen, if any.
  bool fullscreenShowing() const { return open_.has_value(); }
  struct OpenAdView {
    FullscreenFormat format;
    std::string adUnitId;
    bool displayed;      // the application is paused under it
    double secondsLeft;  // until the viewer's close (real time); 0 before it is displayed
    bool rewarded;       // the viewer will earn the reward when it closes
  };
  std::optional<OpenAdView> openAd() const;
  // Where a banner or MRec sits on the screen (Application::screen_size, origin at the bottom
  // left): the SDK's own size (320 x 50, MRecs 300 x 250; a banner width set by the game
  // replaces 320) against the edge or centre its position names.
  engine::Rect ScreenRect(const BannerView& view, bool mrec) const;
  const std::vector<SdkTrace>& trace() const { return trace_; }
  void clear_trace() { trace_.clear(); }
  // Calls (or deliveries) named `name`, optionally of one ad unit only.
  int Count(std::string_view name, std::string_view adUnitId = {}) const;
  engine::Signal<SimulatedSdk, const SdkTrace&>& traces() { return traces_; }
  // Impressions made so far by the unit of one format ("Banner", "Interstitial", ...).
  int impressions(std::string_view format, const std::string& adUnitId) const;
  // One per impression, with or without a revenue: (ad unit id, the shown ad's AdInfo). Not
  // part of MaxSdk: the game does not listen to revenue.
  SdkEvent<const std::string&, const AdInfo&> OnAdRevenuePaidEvent;

  // ---- test controls
  void FailCalls(std::string_view operation, bool fail = true);
  // The viewer closes the open full-screen ad now (as if the close button was pressed).
  void CloseAd();

 private:
  struct Fullscreen {
    bool loading = false;
    bool ready = false;
    double revenue = -1;  // of the ready ad
  };
  struct Open {
    FullscreenFormat format;
    std::string adUnitId;
    std::uint64_t serial;
    bool rewarded;         // the viewer earns the reward when the ad closes
    double closesAt = -1;  // real time of the viewer's close, once displayed
    double revenue = -1;
  };
  // What the SDK keeps of a banner or MRec beyond what the player sees.
  struct AdViewState {
    bool shown = false;    // the game's last call was a show
    bool pending = false;  // the current show or refresh has not made its impression yet
    std::uint64_t watch = 0;  // bumped whenever the impression clock starts or stops
    bool watching = false;
    bool loading = false;
    bool refreshScheduled = false;
    bool refreshDue = false;  // fell due while hidden: loads at the next show
    double revenue = -1;      // of the loaded ad
  };

  void Record(SdkTrace::Kind kind, std::string_view name, std::string_view format, std::string_view adUnitId,
              std::string detail = {});
  void Call(std::string_view name, std::string_view format, const std::string& adUnitId, std::string detail = {});
  // Runs `fn` on the main thread after `seconds` of real time (0: next frame), unless this SDK
  // is gone by then.
  void After(double seconds, std::function<void()> fn);
  // `fn` runs after `seconds` of platform time (it goes on while the game is paused), unless the
  // SDK is gone by then.
  void OnPlatformTime(double seconds, std::function<void()> fn);
  void Deliver(std::function<void()> fn);  // next frame
  // An event: next frame, or later when chaos lags it.
  void DeliverEvent(std::function<void()> fn);
  // Chaos draws; false / 0 while chaos is off (and then nothing is drawn).
  bool Chaos(double probability);
  double ChaosLag();
  double ChaosUniform(double max);
  void ChaosNetworkDrop();
  void ChaosBackground();
  bool DecideFill(const std::string& adUnitId, std::int32_t& code);
  // The banner and the MRec work alike; an AdViewSlot names one side (its call names, views
  // and events).
  struct AdViewSlot;
  AdViewSlot Banners();
  AdViewSlot MRecs();
  void StartAdViewLoad(const AdViewSlot& slot, const std::string& adUnitId);
  void CreateAdView(const AdViewSlot& slot, const std::string& adUnitId, BannerPosition position);
  void MoveAdView(const AdViewSlot& slot, const std::string& adUnitId, BannerPosition position);
  void ShowAdView(const AdViewSlot& slot, const std::string& adUnitId);
  void HideAdView(const AdViewSlot& slot, const std::string& adUnitId);
  void FinishClose(std::uint64_t serial);
  AdInfo InfoFor(const std::string& format, const std::string& adUnitId, double revenue);
  // The revenue of an ad that just filled: drawn only when the unit has an eCPM.
  double DrawRevenue(const std::string& adUnitId);
  void PayImpression(const std::string& format, const std::string& adUnitId, double revenue);
  AdViewState& StateOf(const AdViewSlot& slot, const std::string& adUnitId);
  // Starts or stops a view's impression clock after anything that may change whether it is on
  // screen with its ad; `fresh` starts it again for a new ad.
  void WatchAdView(const AdViewSlot& slot, const std::string& adUnitId, bool fresh = false);
  void ScheduleRefresh(const AdViewSlot& slot, const std::string& adUnitId);
  FullscreenEvents& EventsOf(FullscreenFormat format);
  static bool IsRewardedFormat(FullscreenFormat format) {
    return format == FullscreenFormat::Rewarded || format == FullscreenFormat::RewardedInterstitial;
  }

  // Room for the trace of a typical player's lifetime from the start, so its first few hundred
  // entries never move.
  static constexpr std::size_t kTraceReserve = 256;

  engine::Runtime& runtime_;
  SimulatedSdkConfig config_;
  // A generator seeded at its first draw, drawing what one seeded at once would: seeding costs
  // as much as hundreds of draws, and most networks never draw from some of theirs (no
  // probability fill, no eCPM, no chaos).
  class Generator {
   public:
    using result_type = std::mt19937_64::result_type;
    explicit Generator(result_type seed) : seed_(seed) {}
    static constexpr result_type min() { return std::mt19937_64::min(); }
    static constexpr result_type max() { return std::mt19937_64::max(); }
    result_type operator()() {
      if (!engine_) engine_.emplace(seed_);
      return (*engine_)();
    }

   private:
    result_type seed_;
    std::optional<std::mt19937_64> engine_;
  };

  Generator random_;
  Generator chaos_random_;
  Generator revenue_random_;
  std::map<std::string, std::int32_t> no_fill_streak_;  // loads left in a chaos streak, per unit
  int network_drops_ = 0;                               // chaos drops under way
  engine::NetworkReachability reachability_before_drop_{};
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::string sdk_key_;
  bool initialized_ = false;
  std::map<std::string, BannerView> banners_, mrecs_;
  std::map<std::pair<bool, std::string>, AdViewState> ad_view_states_;  // by (MRec, ad unit id)
  std::map<std::pair<std::string, std::string>, int> impressions_;  // by (format, ad unit id)
  std::map<std::pair<FullscreenFormat, std::string>, Fullscreen> fullscreen_;
  std::map<std::string, std::size_t> script_pos_;
  std::optional<Open> open_;
  std::uint64_t next_serial_ = 1;
  std::set<std::string, std::less<>> failing_;
  std::vector<SdkTrace> trace_;
  engine::Signal<SimulatedSdk, const SdkTrace&> traces_;
};

}  // namespace ringside::maxsdk
