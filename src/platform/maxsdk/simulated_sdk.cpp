/*
 * Plays the part of the ad network inside the process: loads, displays, closings, rewards and
 * impressions come from configuration, seeded random numbers and timers. An interface operation
 * first passes through Call, which traces it and may throw, and only then changes state or
 * schedules an answer. Answers run later from a platform timer, the main-thread queue or both,
 * where they update the state, record a trace entry and raise the event. Banners and MRecs share
 * one implementation through AdViewSlot; the full-screen formats share one open-ad slot, so a
 * single ad at a time covers the game.
 */
#include "platform/maxsdk/simulated_sdk.h"

#include <cstdio>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/engine/runtime.h"

namespace ringside::maxsdk {

namespace {
std::string RewardText(const Reward& r) { return r.label + " x" + std::to_string(r.amount); }

// The staged reachability; a query made to fail counts as no network.
engine::NetworkReachability Reachability(const engine::Application& app) {
  try {
    return app.internetReachability();
  } catch (const std::exception&) {
    return engine::NetworkReachability::NotReachable;
  }
}
}  // namespace

std::string SdkTrace::Describe() const {
  // Gives lines such as "Banner.CreateBanner unit1 TopLeft"; empty parts are left out together
  // with their separator.
  std::string out = format.empty() ? name : format + "." + name;
  if (!adUnitId.empty()) out += " " + adUnitId;
  if (!detail.empty()) out += " " + detail;
  return out;
}

// Three random streams grow from the one seed, for fills, chaos and revenue. A draw from one never
// advances another, so giving a unit a price, for example, does not change which loads fill.
SimulatedSdk::SimulatedSdk(engine::Runtime& runtime, SimulatedSdkConfig config)
    : runtime_(runtime),
      config_(std::move(config)),
      random_(config_.seed),
      chaos_random_(config_.seed ^ 0x9e3779b97f4a7c15ULL),
      revenue_random_(config_.seed ^ 0xc2b2ae3d27d4eb4fULL) {
  trace_.reserve(kTraceReserve);
}

SimulatedSdk::~SimulatedSdk() = default;

// The downcast holds because MaxSdk::Install returns the very object that was just put in the
// slot.
SimulatedSdk& SimulatedSdk::Install(engine::Runtime& runtime, SimulatedSdkConfig config) {
  return static_cast<SimulatedSdk&>(
      MaxSdk::Install(runtime, std::make_unique<SimulatedSdk>(runtime, std::move(config))));
}

// A unit not configured gets its own copy of the defaults on first use, so a later change to the
// defaults no longer reaches it.
UnitConfig& SimulatedSdk::unit(const std::string& adUnitId) {
  auto it = config_.units.find(adUnitId);
  if (it == config_.units.end()) it = config_.units.emplace(adUnitId, config_.defaults).first;
  return it->second;
}

const BannerView* SimulatedSdk::banner(const std::string& adUnitId) const {
  auto it = banners_.find(adUnitId);
  return it == banners_.end() ? nullptr : &it->second;
}

const BannerView* SimulatedSdk::mrec(const std::string& adUnitId) const {
  auto it = mrecs_.find(adUnitId);
  return it == mrecs_.end() ? nullptr : &it->second;
}

// `closesAt` stays at -1 until the ad is displayed, and the time left is 0 until then. Displayed
// with `closesAt` 30 at time 12.5, the ad has 17.5 s left; a late close is clamped to 0 instead of
// going negative.
std::optional<SimulatedSdk::OpenAdView> SimulatedSdk::openAd() const {
  if (!open_) return std::nullopt;
  const bool displayed = open_->closesAt >= 0;
  const double left = displayed ? std::max(0.0, open_->closesAt - runtime_.unscaledTime()) : 0.0;
  return OpenAdView{open_->format, open_->adUnitId, displayed, left, open_->rewarded};
}

// The rectangle's y grows upwards, so the top row sits at screen height minus `h` and the bottom
// row at 0. A banner with no width set counts as 320 wide.
engine::Rect SimulatedSdk::ScreenRect(const BannerView& view, bool mrec) const {
  const engine::Vector2 screen = runtime_.app().screen_size();
  const float w = mrec ? 300.0f : (view.width > 0 ? view.width : 320.0f);
  const float h = mrec ? 250.0f : 50.0f;
  const int p = static_cast<int>(view.position);
  // Positions 3 to 5 run centre, left, right, so they need their own mapping; the other rows
  // follow p % 3. BottomRight is 8: column 2, row 2, which puts a 320 x 50 banner on a 1080 x 1920
  // screen at x 760, y 0.
  const int column = p == 3 ? 1 : p == 4 ? 0 : p == 5 ? 2 : p % 3;  // left, centre, right
  const int row = p <= 2 ? 0 : p <= 5 ? 1 : 2;                      // top, middle, bottom
  const float x = column == 0 ? 0 : column == 1 ? (screen.x - w) / 2 : screen.x - w;
  const float y = row == 0 ? screen.y - h : row == 1 ? (screen.y - h) / 2 : 0;
  return {x, y, w, h};
}

int SimulatedSdk::impressions(std::string_view format, const std::string& adUnitId) const {
  auto it = impressions_.find({std::string(format), adUnitId});
  return it == impressions_.end() ? 0 : it->second;
}

// An empty unit id matches entries of any unit. Calls that threw are counted too, since they are
// traced before the throw.
int SimulatedSdk::Count(std::string_view name, std::string_view adUnitId) const {
  return static_cast<int>(std::count_if(trace_.begin(), trace_.end(), [&](const SdkTrace& t) {
    return t.name == name && (adUnitId.empty() || t.adUnitId == adUnitId);
  }));
}

// `operation` must be the exact name handed to Call, such as "Load" or "ShowBanner"; the
// full-screen formats share their names, so failing "Load" fails it for all of them.
void SimulatedSdk::FailCalls(std::string_view operation, bool fail) {
  if (fail) {
    failing_.emplace(operation);
  } else if (auto it = failing_.find(operation); it != failing_.end()) {
    failing_.erase(it);
  }
}

// One side, banner or MRec: the names of its calls (as the trace and FailCalls know them), its
// views and its events.
struct SimulatedSdk::AdViewSlot {
  // Part of the key in StateOf, so a banner and an MRec with the same unit id keep separate
  // states.
  bool mrec;
  const char* format;
  const char* create;
  const char* move;
  const char* show;
  const char* hide;
  std::map<std::string, BannerView>& views;
  engine::Event<const std::string&, const AdInfo&>& loaded;
  engine::Event<const std::string&, const ErrorInfo&>& loadFailed;
};

SimulatedSdk::AdViewSlot SimulatedSdk::Banners() {
  return {false,        "Banner", "CreateBanner",        "UpdateBannerPosition",   "ShowBanner",
          "HideBanner", banners_, OnBannerAdLoadedEvent, OnBannerAdLoadFailedEvent};
}

SimulatedSdk::AdViewSlot SimulatedSdk::MRecs() {
  return {true,       "MRec", "CreateMRec",        "UpdateMRecPosition",   "ShowMRec",
          "HideMRec", mrecs_, OnMRecAdLoadedEvent, OnMRecAdLoadFailedEvent};
}

// ---------------------------------------------------------------- plumbing

void SimulatedSdk::Record(SdkTrace::Kind kind, std::string_view name, std::string_view format,
                          std::string_view adUnitId, std::string detail) {
  // Each text is written once, straight into the entry the trace keeps.
  SdkTrace& t = trace_.emplace_back();
  t.kind = kind;
  // Unscaled time keeps the entries comparable whatever the game's time scale is.
  t.realTime = runtime_.unscaledTime();
  t.frame = runtime_.frameCount();
  t.name = name;
  t.format = format;
  t.adUnitId = adUnitId;
  t.detail = std::move(detail);
  // Raised last, so that listeners see the entry complete.
  traces_.Raise(t);
}

// The entry is recorded before the throw, so a failing call still shows in the trace: detail
// "TopLeft" becomes "TopLeft threw". Callers run this ahead of their own changes, which means a
// thrown call leaves the ad state as it was.
void SimulatedSdk::Call(std::string_view name, std::string_view format, const std::string& adUnitId,
                        std::string detail) {
  const bool fails = failing_.count(name) != 0;
  if (fails) detail = detail.empty() ? "threw" : detail + " threw";
  Record(SdkTrace::Kind::Call, name, format, adUnitId, std::move(detail));
  if (fails) throw std::runtime_error("simulated SDK failure in " + std::string(name));
}

// The queue may outlive this SDK, and `fn` usually captures `this`. The weak pointer to `alive_`
// expires with the SDK, and the queued work is then dropped.
void SimulatedSdk::Deliver(std::function<void()> fn) {
  std::weak_ptr<int> alive = alive_;
  runtime_.Post([alive, fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
}

// Guarded like Deliver, but `fn` runs straight from the timer, also while an ad has the game
// paused. Use it for what the network or the device does by itself; results meant for the game go
// through After.
void SimulatedSdk::OnPlatformTime(double seconds, std::function<void()> fn) {
  std::weak_ptr<int> alive = alive_;
  runtime_.Invoke(nullptr, engine::TimeKind::Platform, seconds, [alive, fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
}

// Two steps: the timer counts on platform time, then the main-thread queue runs `fn`. Moving `fn`
// out leaves the timer's closure empty, so it serves for one run.
void SimulatedSdk::After(double seconds, std::function<void()> fn) {
  // The network works on while an ad pauses the game; what it reports waits for the game.
  OnPlatformTime(seconds, [this, fn = std::move(fn)]() mutable { Deliver(std::move(fn)); });
}

// For answers that have no latency of their own. Without chaos lag they go directly into the
// main-thread queue.
void SimulatedSdk::DeliverEvent(std::function<void()> fn) {
  if (const double lag = ChaosLag(); lag > 0) return After(lag, std::move(fn));
  Deliver(std::move(fn));
}

// ---------------------------------------------------------------- chaos

bool SimulatedSdk::Chaos(double probability) {
  // Returns before drawing when chaos is off or the probability is 0, so an option that is turned
  // off uses up no random numbers. Draws lie in [0, 1), which makes a probability of 1 certain.
  if (!config_.chaos.enabled || probability <= 0) return false;
  return std::uniform_real_distribution<double>(0.0, 1.0)(chaos_random_) < probability;
}

double SimulatedSdk::ChaosUniform(double max) {
  if (!config_.chaos.enabled || max <= 0) return 0;
  return std::uniform_real_distribution<double>(0.0, max)(chaos_random_);
}

// One draw decides whether there is a lag and a second how long it is.
double SimulatedSdk::ChaosLag() {
  return Chaos(config_.chaos.lagProbability) ? ChaosUniform(config_.chaos.maxLagSeconds) : 0;
}

void SimulatedSdk::ChaosNetworkDrop() {
  const double start = ChaosUniform(1.0);
  const double length = 0.5 + ChaosUniform(std::max(0.0, config_.chaos.maxNetworkDropSeconds - 0.5));
  OnPlatformTime(start, [this, length] {
    // Drops may overlap, so they are counted and only the first saves the reachability. If a
    // second one saved it too, it would store NotReachable and the network would never come back.
    if (network_drops_++ == 0) {
      reachability_before_drop_ = Reachability(runtime_.app());
      runtime_.app().set_reachability(engine::NetworkReachability::NotReachable);
      Record(SdkTrace::Kind::Application, "Network(off)", "", "");
    }
    OnPlatformTime(length, [this] {
      // The last drop to end restores the network: with one from 0.2 to 3.2 s and another from 1
      // to 2 s, it returns at 3.2 s.
      if (--network_drops_ > 0) return;
      runtime_.app().set_reachability(reachability_before_drop_);
      Record(SdkTrace::Kind::Application, "Network(on)", "", "");
    });
  });
}

// Sends the application to the background and brings it back. The start lies within 0.2 s, and the
// length follows the same rule as a network drop, with 0.5 s as its minimum.
void SimulatedSdk::ChaosBackground() {
  const double start = ChaosUniform(0.2);
  const double length = 0.5 + ChaosUniform(std::max(0.0, config_.chaos.maxBackgroundSeconds - 0.5));
  OnPlatformTime(start, [this, length] {
    // An ad on screen already holds the application in the background.
    if (open_ || runtime_.application_paused()) return;
    Record(SdkTrace::Kind::Application, "Focus(false)", "", "");
    runtime_.NotifyApplicationFocus(false);
    Record(SdkTrace::Kind::Application, "Pause(true)", "", "");
    runtime_.NotifyApplicationPause(true);
    // The way back must run on platform time, because the game is paused by now.
    OnPlatformTime(length, [this] {
      Record(SdkTrace::Kind::Application, "Focus(true)", "", "");
      runtime_.NotifyApplicationFocus(true);
      Record(SdkTrace::Kind::Application, "Pause(false)", "", "");
      runtime_.NotifyApplicationPause(false);
    });
  });
}

AdInfo SimulatedSdk::InfoFor(const std::string& format, const std::string& adUnitId, double revenue) {
  return AdInfo{adUnitId, format, unit(adUnitId).networkName, revenue, revenue < 0 ? "undefined" : "estimated"};
}

// Returns the revenue of one impression, or -1 without drawing when the unit has no eCPM. An eCPM
// of 10 with a spread of 0.2 gives 0.01 times a factor from 0.8 to 1.2, so between 0.008 and
// 0.012. Clamping the spread to 1 keeps the factor from going below 0, which would read as no
// figure.
double SimulatedSdk::DrawRevenue(const std::string& adUnitId) {
  const UnitConfig& u = unit(adUnitId);
  if (!u.ecpm) return -1;
  const double spread = std::clamp(u.ecpmSpread, 0.0, 1.0);
  const double factor = 1 + spread * (2 * std::uniform_real_distribution<double>(0.0, 1.0)(revenue_random_) - 1);
  return *u.ecpm / 1000 * factor;
}

// The impression is counted first, so a listener that asks for the count already sees this one.
void SimulatedSdk::PayImpression(const std::string& format, const std::string& adUnitId, double revenue) {
  ++impressions_[{format, adUnitId}];
  const AdInfo info = InfoFor(format, adUnitId, revenue);
  // Without a figure there is nothing to print, and the timeline stays as it was before revenue.
  if (revenue >= 0) {
    char text[48];
    // Fixed notation avoids exponents for tiny amounts; the trailing zeros are then cut, so 0.01
    // goes from "0.01000000" to "0.01".
    std::snprintf(text, sizeof text, "%.8f", revenue);
    std::string amount = text;
    while (amount.size() > 1 && amount.back() == '0') amount.pop_back();
    // A whole amount has lost all its decimals by now: "2." becomes "2.0".
    if (amount.back() == '.') amount += '0';
    Record(SdkTrace::Kind::Event, "OnAdRevenuePaidEvent", format, adUnitId, info.networkName + " " + amount);
  }
  // Raised also without a figure; the listener then gets revenue -1 and precision "undefined".
  OnAdRevenuePaidEvent.Raise(adUnitId, info);
}

// Decides one load: true for a fill, with `code` 0, otherwise false with the error in `code`.
// Chaos is asked first and can refuse a load that the unit's own rule would have filled.
bool SimulatedSdk::DecideFill(const std::string& adUnitId, std::int32_t& code) {
  const UnitConfig& u = unit(adUnitId);
  code = 0;
  if (config_.chaos.enabled) {
    // Checked ahead of the streak, so loads that fail for want of a network do not use the streak
    // up. Without chaos the reachability plays no part.
    if (Reachability(runtime_.app()) == engine::NetworkReachability::NotReachable) {
      code = static_cast<std::int32_t>(ErrorCode::NoNetwork);
      return false;
    }
    std::int32_t& streak = no_fill_streak_[adUnitId];
    if (streak == 0 && Chaos(config_.chaos.noFillStreak))
      streak =
          std::uniform_int_distribution<std::int32_t>(1, std::max(1, config_.chaos.maxNoFillStreak))(chaos_random_);
    // A streak of 3 refuses this load and the next two for the unit; after that a new streak may
    // begin.
    if (streak > 0) {
      --streak;
      code = u.noFillCode;
      return false;
    }
  }
  switch (u.fill) {
    case UnitConfig::Fill::Always: return true;
    case UnitConfig::Fill::Never: code = u.noFillCode; return false;
    case UnitConfig::Fill::Probability:
      if (std::uniform_real_distribution<double>(0.0, 1.0)(random_) < u.fillProbability) return true;
      code = u.noFillCode;
      return false;
    case UnitConfig::Fill::Scripted: {
      // The script gives one code per load, with 0 for a fill. {204, 0} refuses the first load and
      // fills the second; once the script has run out, loads fill. Loads refused by chaos do not
      // advance it.
      std::size_t& pos = script_pos_[adUnitId];
      if (pos >= u.script.size()) return true;
      code = u.script[pos++];
      return code == 0;
    }
  }
  return true;
}

// The rewarded formats come back as their base type, so code that raises a reward has to cast
// down, and may do so only for those two.
FullscreenEvents& SimulatedSdk::EventsOf(FullscreenFormat format) {
  switch (format) {
    case FullscreenFormat::Interstitial: return InterstitialEvents;
    case FullscreenFormat::Rewarded: return RewardedAdEvents;
    case FullscreenFormat::RewardedInterstitial: return RewardedInterstitialEvents;
    case FullscreenFormat::AppOpen: break;
  }
  return AppOpenEvents;
}

// ---------------------------------------------------------------- start-up

void SimulatedSdk::SetSdkKey(const std::string& sdkKey) {
  Call("SetSdkKey", "", "");  // the key itself stays out of the timeline
  sdk_key_ = sdkKey;
}

// A call that is allowed to complete gets its own initialised event, but only the first one starts
// the waiting views. With `initCompletes` off nothing follows at all, as with an SDK that hangs.
void SimulatedSdk::InitializeSdk() {
  Call("InitializeSdk", "", "");
  if (!config_.initCompletes) return;
  After(config_.initDelaySeconds, [this] {
    const bool first = !initialized_;
    initialized_ = true;
    // Banners created before the SDK was up start loading now.
    if (first) {
      // `created` has to be checked because setting a width or colour already makes an entry.
      // Starting a load only schedules work here, so the map does not change during the loop.
      for (auto& [id, v] : banners_)
        if (v.created && !v.loaded && !StateOf(Banners(), id).loading) StartAdViewLoad(Banners(), id);
      for (auto& [id, v] : mrecs_)
        if (v.created && !v.loaded && !StateOf(MRecs(), id).loading) StartAdViewLoad(MRecs(), id);
    }
    Record(SdkTrace::Kind::Event, "OnSdkInitializedEvent", "", "");
    OnSdkInitializedEvent.Raise(SdkConfiguration{true});
  });
}

void SimulatedSdk::ShowMediationDebugger() {
  Call("ShowMediationDebugger", "", "");
  engine::Log& log = runtime_.log();
  // Tells only whether a key is set, never the key itself.
  log.Info(std::string("Mediation debugger: SDK ") + (initialized_ ? "initialised" : "not initialised") + ", key " +
           (sdk_key_.empty() ? "not set" : "set"));
  auto banner_line = [&](const char* kind, const BannerView& v) {
    log.Info(std::string("  ") + kind + " " + v.adUnitId + ": " + (v.created ? "created" : "not created") + ", " +
             (v.loaded ? "loaded" : "not loaded") + ", " + (v.visible ? "visible" : "hidden") + " at " +
             PositionName(v.position));
  };
  for (const auto& [id, v] : banners_) banner_line("Banner", v);
  for (const auto& [id, v] : mrecs_) banner_line("MRec", v);
  for (const auto& [key, f] : fullscreen_) {
    // Show clears `ready`, so without this test an ad on screen would be listed as idle.
    const bool on_screen = open_ && open_->format == key.first && open_->adUnitId == key.second;
    log.Info(std::string("  ") + std::string(FormatName(key.first)) + " " + key.second + ": " +
             (on_screen   ? "showing"
              : f.ready   ? "ready"
              : f.loading ? "loading"
                          : "idle"));
  }
}

// ---------------------------------------------------------------- banners and MRecs

SimulatedSdk::AdViewState& SimulatedSdk::StateOf(const AdViewSlot& slot, const std::string& adUnitId) {
  // Makes a default state on first use, so a show or hide before the create has somewhere to leave
  // its mark.
  return ad_view_states_[{slot.mrec, adUnitId}];
}

// Starts one load of a view, first or refresh. `loading` stays set until the answer, and callers
// check it so that no two loads of a view overlap. The closure keeps only the side's flag and
// builds the slot again when it runs.
void SimulatedSdk::StartAdViewLoad(const AdViewSlot& side, const std::string& adUnitId) {
  StateOf(side, adUnitId).loading = true;
  const double latency = unit(adUnitId).loadLatencySeconds + ChaosLag();
  After(latency, [this, mrec = side.mrec, adUnitId] {
    const AdViewSlot slot = mrec ? MRecs() : Banners();
    BannerView& v = slot.views[adUnitId];
    AdViewState& st = StateOf(slot, adUnitId);
    st.loading = false;
    std::int32_t code = 0;
    if (DecideFill(adUnitId, code)) {
      v.loaded = true;
      st.revenue = DrawRevenue(adUnitId);
      // A new ad on a view the player sees is one more impression to make.
      if (st.shown && v.visible) st.pending = true;
      // The new ad restarts the impression clock, since time spent on the previous ad does not
      // count for it. State and timers are settled before the event is raised, so a handler that
      // shows or hides the view works on current values.
      WatchAdView(slot, adUnitId, true);
      ScheduleRefresh(slot, adUnitId);
      Record(SdkTrace::Kind::Event, "OnAdLoadedEvent", slot.format, adUnitId);
      slot.loaded.Raise(adUnitId, InfoFor(slot.format, adUnitId, st.revenue));
    } else {
      // A failed refresh also takes the earlier ad away, and the watch below stops with it. A
      // pending impression stays pending and can still be made by the next ad that loads. The
      // refresh timer is set here too, so failed loads are tried again.
      v.loaded = false;
      st.revenue = -1;
      WatchAdView(slot, adUnitId);
      ScheduleRefresh(slot, adUnitId);
      Record(SdkTrace::Kind::Event, "OnAdLoadFailedEvent", slot.format, adUnitId, ErrorCodeName(code));
      slot.loadFailed.Raise(adUnitId, ErrorInfo{code, "simulated load failure"});
    }
  });
}

void SimulatedSdk::ScheduleRefresh(const AdViewSlot& slot, const std::string& adUnitId) {
  AdViewState& st = StateOf(slot, adUnitId);
  const double every = unit(adUnitId).refreshSeconds;
  // A refresh interval of 0 or less means no refresh. One timer per view at most is running,
  // however often this is called.
  if (every <= 0 || st.refreshScheduled) return;
  st.refreshScheduled = true;
  // The network's own timer: it runs on while an ad pauses the game.
  OnPlatformTime(every, [this, mrec = slot.mrec, adUnitId] {
    const AdViewSlot side = mrec ? MRecs() : Banners();
    AdViewState& s = StateOf(side, adUnitId);
    s.refreshScheduled = false;
    auto it = side.views.find(adUnitId);
    // With a load already under way nothing needs starting; its answer sets the next timer.
    if (it == side.views.end() || !it->second.created || s.loading) return;
    if (it->second.visible || unit(adUnitId).refreshWhileHidden) {
      StartAdViewLoad(side, adUnitId);
    } else {
      // A hidden view that does not refresh in hiding only notes that it is due. ShowAdView makes
      // up for it, and no timer runs meanwhile.
      s.refreshDue = true;
    }
  });
}

// Runs the impression clock: a view has to stay visible and loaded for kImpressionSeconds before
// the impression is paid. Call it after any change to `pending`, visibility or `loaded`, because
// it starts or stops the clock by comparing them with `watching`.
void SimulatedSdk::WatchAdView(const AdViewSlot& slot, const std::string& adUnitId, bool fresh) {
  AdViewState& st = StateOf(slot, adUnitId);
  auto it = slot.views.find(adUnitId);
  const bool on = st.pending && it != slot.views.end() && it->second.visible && it->second.loaded;
  // No change leaves a running clock alone, so showing a visible view again does not delay its
  // impression. Only a fresh ad restarts it.
  if (on == st.watching && !(on && fresh)) return;
  ++st.watch;  // whatever clock ran is void now
  st.watching = on;
  if (!on) return;
  OnPlatformTime(kImpressionSeconds, [this, mrec = slot.mrec, adUnitId, watch = st.watch] {
    const AdViewSlot side = mrec ? MRecs() : Banners();
    AdViewState& s = StateOf(side, adUnitId);
    // Timers are not cancelled, only outdated. After a show, a hide and a show, `watch` has gone
    // from 1 to 3, so the first timer still carries 1 and does nothing.
    if (!s.watching || s.watch != watch) return;
    s.watching = false;
    // Cleared before paying, so the same ad pays once until it is replaced or shown again from
    // hidden.
    s.pending = false;
    PayImpression(side.format, adUnitId, s.revenue);
  });
}

void SimulatedSdk::CreateAdView(const AdViewSlot& slot, const std::string& adUnitId, BannerPosition position) {
  Call(slot.create, slot.format, adUnitId, PositionName(position));
  BannerView& v = slot.views[adUnitId];
  v.adUnitId = adUnitId;
  v.position = position;
  // Creating a view again only moves it; it neither loads again nor touches visibility.
  if (v.created) return;
  v.created = true;
  if (!initialized_) return;  // an SDK that is not up never fills a banner; its start loads it
  StartAdViewLoad(slot, adUnitId);
}

void SimulatedSdk::MoveAdView(const AdViewSlot& slot, const std::string& adUnitId, BannerPosition position) {
  Call(slot.move, slot.format, adUnitId, PositionName(position));
  // A unit that was never created gets no entry from a move; the call is only traced.
  if (auto it = slot.views.find(adUnitId); it != slot.views.end() && it->second.created) it->second.position = position;
}

void SimulatedSdk::ShowAdView(const AdViewSlot& slot, const std::string& adUnitId) {
  Call(slot.show, slot.format, adUnitId);
  AdViewState& st = StateOf(slot, adUnitId);
  if (!st.shown) {  // a show from hidden: its own impression to make
    st.shown = true;
    st.pending = true;
  }
  auto it = slot.views.find(adUnitId);
  // Only a created view becomes visible. For another one `shown` and `pending` are kept, and a
  // show after the create can still earn the impression.
  if (it != slot.views.end() && it->second.created) {
    it->second.visible = true;
    if (initialized_ && !st.loading) {
      // Either the refresh missed while hidden is made now, or the timer is set. With a load in
      // flight both are left alone, as its answer sets the timer.
      if (st.refreshDue) {
        st.refreshDue = false;
        StartAdViewLoad(slot, adUnitId);
      } else {
        ScheduleRefresh(slot, adUnitId);  // refresh turned on since the last load
      }
    }
  }
  // Starts the clock if an ad is already loaded; otherwise the load's answer does.
  WatchAdView(slot, adUnitId);
}

// Hiding gives up an impression whose time was not complete, and the next show has to earn one
// from the start. The loaded ad itself stays.
void SimulatedSdk::HideAdView(const AdViewSlot& slot, const std::string& adUnitId) {
  Call(slot.hide, slot.format, adUnitId);
  AdViewState& st = StateOf(slot, adUnitId);
  st.shown = false;
  st.pending = false;
  if (auto it = slot.views.find(adUnitId); it != slot.views.end()) it->second.visible = false;
  WatchAdView(slot, adUnitId);
}

void SimulatedSdk::SetBannerWidth(const std::string& adUnitId, float width) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(width));  // "320", not "320.000000"
  Call("SetBannerWidth", "Banner", adUnitId, text);
  // May come before the create: the entry then holds the width with `created` still false, and
  // CreateAdView keeps it.
  BannerView& v = banners_[adUnitId];
  v.adUnitId = adUnitId;
  v.width = width;
}

void SimulatedSdk::SetBannerBackgroundColor(const std::string& adUnitId, engine::Color color) {
  Call("SetBannerBackgroundColor", "Banner", adUnitId);
  BannerView& v = banners_[adUnitId];
  v.adUnitId = adUnitId;
  v.background = color;
}

// The interface names each call per side; one implementation serves both.
void SimulatedSdk::CreateBanner(const std::string& id, BannerPosition at) { CreateAdView(Banners(), id, at); }
void SimulatedSdk::UpdateBannerPosition(const std::string& id, BannerPosition at) { MoveAdView(Banners(), id, at); }
void SimulatedSdk::ShowBanner(const std::string& id) { ShowAdView(Banners(), id); }
void SimulatedSdk::HideBanner(const std::string& id) { HideAdView(Banners(), id); }
void SimulatedSdk::CreateMRec(const std::string& id, BannerPosition at) { CreateAdView(MRecs(), id, at); }
void SimulatedSdk::UpdateMRecPosition(const std::string& id, BannerPosition at) { MoveAdView(MRecs(), id, at); }
void SimulatedSdk::ShowMRec(const std::string& id) { ShowAdView(MRecs(), id); }
void SimulatedSdk::HideMRec(const std::string& id) { HideAdView(MRecs(), id); }

// ---------------------------------------------------------------- full-screen formats

void SimulatedSdk::Load(FullscreenFormat format, const std::string& adUnitId) {
  const std::string fname(FormatName(format));
  Call("Load", fname, adUnitId);
  Fullscreen& f = fullscreen_[{format, adUnitId}];
  // The drop begins within a second, so it can hit this very load: the network is checked when the
  // load answers, not when it starts.
  if (Chaos(config_.chaos.networkDrop)) ChaosNetworkDrop();
  // Fails by event instead of throwing, and leaves `loading` unset so that the unit can be loaded
  // normally once the SDK is up.
  if (!initialized_) {
    DeliverEvent([this, format, fname, adUnitId] {
      const auto code = static_cast<std::int32_t>(ErrorCode::Unspecified);
      Record(SdkTrace::Kind::Event, "OnAdLoadFailedEvent", fname, adUnitId, ErrorCodeName(code));
      EventsOf(format).OnAdLoadFailedEvent.Raise(adUnitId, ErrorInfo{code, "SDK not initialised"});
    });
    return;
  }
  // A load during a load is swallowed: both calls share the one answer.
  if (f.loading) return;
  if (f.ready) {  // the held ad is reported again
    // The revenue is copied now, because a Show before delivery resets the stored one to -1.
    DeliverEvent([this, format, fname, adUnitId, revenue = f.revenue] {
      Record(SdkTrace::Kind::Event, "OnAdLoadedEvent", fname, adUnitId);
      EventsOf(format).OnAdLoadedEvent.Raise(adUnitId, InfoFor(fname, adUnitId, revenue));
    });
    return;
  }
  f.loading = true;
  After(unit(adUnitId).loadLatencySeconds + ChaosLag(), [this, format, fname, adUnitId] {
    Fullscreen& g = fullscreen_[{format, adUnitId}];
    // Cleared before the events, so a handler may call Load again straight from the failure.
    g.loading = false;
    std::int32_t code = 0;
    if (DecideFill(adUnitId, code)) {
      g.ready = true;
      g.revenue = DrawRevenue(adUnitId);
      Record(SdkTrace::Kind::Event, "OnAdLoadedEvent", fname, adUnitId);
      EventsOf(format).OnAdLoadedEvent.Raise(adUnitId, InfoFor(fname, adUnitId, g.revenue));
    } else {
      Record(SdkTrace::Kind::Event, "OnAdLoadFailedEvent", fname, adUnitId, ErrorCodeName(code));
      EventsOf(format).OnAdLoadFailedEvent.Raise(adUnitId, ErrorInfo{code, "simulated load failure"});
    }
  });
}

bool SimulatedSdk::IsReady(FullscreenFormat format, const std::string& adUnitId) {
  Call("IsReady", FormatName(format), adUnitId);
  auto it = fullscreen_.find({format, adUnitId});
  // Looks the unit up without creating an entry. An ad stays ready while another one is on screen;
  // Show is what refuses then.
  const bool ready = it != fullscreen_.end() && it->second.ready;
  // The facade checks readiness, then shows 0.2 s later: a moment the player may leave in.
  if (ready && !open_ && Chaos(config_.chaos.backgroundInShowDelay)) ChaosBackground();
  return ready;
}

void SimulatedSdk::Show(FullscreenFormat format, const std::string& adUnitId) {
  const std::string fname(FormatName(format));
  Call("Show", fname, adUnitId);
  if (Chaos(config_.chaos.networkDrop)) ChaosNetworkDrop();
  auto it = fullscreen_.find({format, adUnitId});
  const double revenue = it == fullscreen_.end() ? -1 : it->second.revenue;
  // Refusals are reported by event, in a later step. The ones below return before `ready` is
  // cleared, so the held ad can still be shown afterwards.
  auto display_failed = [this, format, fname, adUnitId, revenue](ErrorCode c) {
    DeliverEvent([this, format, fname, adUnitId, c, revenue] {
      const auto code = static_cast<std::int32_t>(c);
      Record(SdkTrace::Kind::Event, "OnAdDisplayFailedEvent", fname, adUnitId, ErrorCodeName(code));
      EventsOf(format).OnAdDisplayFailedEvent.Raise(adUnitId, ErrorInfo{code, "simulated display failure"},
                                                    InfoFor(fname, adUnitId, revenue));
    });
  };
  if (open_) return display_failed(ErrorCode::FullscreenAdAlreadyShowing);
  if (it == fullscreen_.end() || !it->second.ready) return display_failed(ErrorCode::FullscreenAdNotReady);
  const UnitConfig& u = unit(adUnitId);
  if (u.displayFails) return display_failed(static_cast<ErrorCode>(u.displayFailCode));
  if (Chaos(config_.chaos.displayFails)) return display_failed(ErrorCode::AdDisplayFailed);

  it->second.ready = false;  // a shown ad is used up
  it->second.revenue = -1;
  const bool watches = u.viewer == UnitConfig::Viewer::WatchesToEnd;
  // A viewer who leaves early cannot stay longer than the ad lasts: with a 30 s ad, closing after
  // 5 gives 5, and closing after 40 gives 30.
  const double seconds = watches ? u.adDurationSeconds : std::min(u.closeAfterSeconds, u.adDurationSeconds);
  const std::uint64_t serial = next_serial_++;
  // Taken at once and not when the ad appears, so a second Show in the same frame is refused as
  // already showing. The reward is decided here as well, and needs a rewarded format watched to
  // the end.
  open_ = Open{format, adUnitId, serial,
               watches && IsRewardedFormat(format) && u.rewardOrder != UnitConfig::RewardOrder::NoReward,
               -1, revenue};
  DeliverEvent([this, format, fname, adUnitId, serial, seconds, revenue] {
    // CloseAd may have ended this ad before it came up; the serial also tells it from a later ad
    // of the same unit.
    if (!open_ || open_->serial != serial) return;
    Record(SdkTrace::Kind::Application, "Focus(false)", "", "");
    runtime_.NotifyApplicationFocus(false);
    Record(SdkTrace::Kind::Application, "Pause(true)", "", "");
    runtime_.NotifyApplicationPause(true);
    Record(SdkTrace::Kind::Event, "OnAdDisplayedEvent", fname, adUnitId);
    EventsOf(format).OnAdDisplayedEvent.Raise(adUnitId, InfoFor(fname, adUnitId, revenue));
    PayImpression(fname, adUnitId, revenue);
    // Checked again because the handlers above ran in between. Setting `closesAt` is what makes
    // openAd report the ad as displayed.
    if (open_ && open_->serial == serial) open_->closesAt = runtime_.unscaledTime() + seconds;
    // The ad plays while the game is paused: its end comes from the platform, not the game.
    OnPlatformTime(seconds, [this, serial] { FinishClose(serial); });
  });
}

// Closes through a platform timer, as the game may be paused. The ad's own end timer still fires
// later, finds the serial gone and does nothing.
void SimulatedSdk::CloseAd() {
  if (!open_) return;
  open_->rewarded = false;  // closed before the end: no reward
  const std::uint64_t serial = open_->serial;
  OnPlatformTime(0, [this, serial] { FinishClose(serial); });
}

void SimulatedSdk::FinishClose(std::uint64_t serial) {
  if (!open_ || open_->serial != serial) return;  // already closed
  // Copied out and the slot emptied before any event, so a handler can show the next ad without
  // being refused.
  const Open ad = *open_;
  open_.reset();
  const std::string fname(FormatName(ad.format));
  const UnitConfig& u = unit(ad.adUnitId);
  const Reward reward = u.reward;
  bool reward_first = u.rewardOrder == UnitConfig::RewardOrder::RewardThenHidden;
  // Chaos is asked only for an ad that earned its reward, so other ads draw nothing here.
  const bool rewarded = ad.rewarded && !Chaos(config_.chaos.dropReward);
  if (rewarded && Chaos(config_.chaos.swapRewardOrder)) reward_first = !reward_first;
  const FullscreenFormat format = ad.format;
  const std::string id = ad.adUnitId;
  const double revenue = ad.revenue;
  auto grant = [this, format, fname, id, reward, revenue] {
    Record(SdkTrace::Kind::Event, "OnAdReceivedRewardEvent", fname, id, RewardText(reward));
    // The cast relies on `rewarded` being set only where Show found a rewarded format.
    static_cast<RewardedEvents&>(EventsOf(format))
        .OnAdReceivedRewardEvent.Raise(id, reward, InfoFor(fname, id, revenue));
  };
  auto hidden = [this, format, fname, id, revenue] {
    Record(SdkTrace::Kind::Event, "OnAdHiddenEvent", fname, id);
    EventsOf(format).OnAdHiddenEvent.Raise(id, InfoFor(fname, id, revenue));
  };
  // Without chaos both come at once; a lagged one comes through the main queue later.
  auto send = [this](const std::function<void()>& event) {
    // The reward and the hidden event draw their lags separately, so under chaos a reward sent
    // first may still arrive after the hidden event.
    if (const double lag = ChaosLag(); lag > 0) return After(lag, event);
    event();
  };
  // The reward of a completed video arrives while the ad still covers the game.
  if (rewarded && reward_first) send(grant);
  // The application is back in front before the hidden event goes out, so its handler runs in a
  // resumed game.
  Record(SdkTrace::Kind::Application, "Focus(true)", "", "");
  runtime_.NotifyApplicationFocus(true);
  Record(SdkTrace::Kind::Application, "Pause(false)", "", "");
  runtime_.NotifyApplicationPause(false);
  send(hidden);
  if (rewarded && !reward_first) send(grant);
}

}  // namespace ringside::maxsdk
