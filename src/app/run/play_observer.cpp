/*
 * Follows a played session through framework events, SDK traces and a per-frame look at the game's
 * state, and turns them into timeline lines, counts and violations. Event handlers record what the
 * game decided; Tick then reads the store's "cash" and "levels" and compares them with
 * PayoutLedger, which works out the same figures by rule. Progress is the shared clock: events and
 * changes reset it, and Pressed measures against it. Attach must come before the battles, and Tick
 * after each frame, since the ledger has to take in a shown result before the figures are
 * compared.
 */
#include "app/run/play_observer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ads/applovin/ads_manager_applovin.h"
#include "app/common/callback_probe.h"
#include "app/lab/ad_stack_view.h"
#include "app/player/screen_reader.h"
#include "battle/default_versus_mode_after_battle_screen.h"
#include "campaign/level_selection.h"
#include "platform/engine/button.h"
#include "platform/engine/preference_store.h"
#include "platform/fighting/fighter.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/global_config.h"
#include "platform/fighting/screen.h"

namespace ringside::app {

namespace {
// The destructor finds the probe again by this name among the runtime's roots, so no other root
// should carry it.
constexpr const char* kProbeObject = "PlayObserverProbe";
// The idle streak is refreshed only on frames 30, 60, 90 and so on; between them it stands as it
// was.
constexpr int kIdleCheckFrames = 30;

std::string Who(const fighting::Fighter* f) {
  // A null fighter is a valid input here and reads "nobody"; a fighter without a character reads
  // like "P1 ?".
  if (!f) return "nobody";
  return "P" + std::to_string(f->playerNum) + " " + (f->character ? f->character->characterName : "?");
}

// Whether `text` is the view's name and button paths, one a line (empty for no view).
bool SameView(const ScreenView* view, std::string_view text) {
  if (!view) return text.empty();
  if (!text.starts_with(view->name)) return false;
  text.remove_prefix(view->name.size());
  for (const UiButton& b : view->buttons) {
    if (text.empty() || text.front() != '\n') return false;
    text.remove_prefix(1);
    // A path that is only the beginning of the stored one passes here, but is caught next: what
    // follows must be a newline, or nothing after the last button.
    if (!text.starts_with(b.path)) return false;
    text.remove_prefix(b.path.size());
  }
  return text.empty();
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f s", s);
  return buf;
}
}  // namespace

// ------------------------------------------------------------------ payout rule

void PayoutLedger::Decided(int level, int levelsBefore, bool won) {
  Battle b;
  b.number = static_cast<int>(battles_.size()) + 1;
  b.level = level;
  b.levelsBefore = levelsBefore;
  b.result = won ? Result::Won : Result::Lost;
  // Level 3 with "levels" at 2 pays 100 x 3 = 300; with "levels" at 3 or more it is a replay and
  // pays 150. The base is only noted here: cash() does not move until ResultShown.
  if (won && level > 0) b.base = (levelsBefore < level ? 100 : 50) * static_cast<std::int64_t>(level);
  battles_.push_back(std::move(b));
  ++changes_;
}

void PayoutLedger::ResultShown() {
  // Only the latest battle can fall due, and only once, so a repeated call neither pays again nor
  // counts as a change.
  if (battles_.empty() || battles_.back().due) return;
  Battle& b = battles_.back();
  b.due = true;
  ++changes_;
  paid_ += b.base;
  // The maximum keeps a replay of level 2 from lowering "levels" when it already stands at 5.
  if (b.result == Result::Won && b.level > 0) levels_ = std::max(levels_, b.level);
}

void PayoutLedger::DoublingPressed() {
  if (battles_.empty()) return;
  ++changes_;
  // The waiting doubling is the last of its battle, because a new one is appended only after the
  // old one is marked here. At most one waits across all battles.
  if (waiting_ >= 0) battles_[static_cast<std::size_t>(waiting_)].doublings.back().outcome = Outcome::Replaced;
  // The coins on screen at the press: the battle's payout, not yet doubled (the control goes
  // once a doubling is paid).
  Battle& b = battles_.back();
  // The coins are fixed at the press, so a battle decided later does not alter what the reward
  // pays. Before the result is due there is no payout to double, hence 0.
  b.doublings.push_back({b.due ? b.base : 0, Outcome::Waiting});
  waiting_ = static_cast<int>(battles_.size()) - 1;
}

void PayoutLedger::RewardCallback(bool earned) {
  // With nothing waiting, a reward changes nothing: a second true after one press pays no second
  // time.
  if (!earned || waiting_ < 0) return;
  ++changes_;
  Doubling& d = battles_[static_cast<std::size_t>(waiting_)].doublings.back();
  d.outcome = Outcome::Paid;
  paid_ += d.coins;
  ++doublingsPaid_;
  doublingCoins_ += d.coins;
  waiting_ = -1;
}

// From a start of 500, a first win at level 3 (+300), its doubling (+300) and 200 spent give 900.
std::int64_t PayoutLedger::cash() const { return cash_ + paid_ - spent_; }

// The pointer leads into battles_, so it holds only until the next Decided, which may move the
// vector's elements.
const PayoutLedger::Battle* PayoutLedger::blamed() const {
  if (waiting_ >= 0) return &battles_[static_cast<std::size_t>(waiting_)];
  return battles_.empty() ? nullptr : &battles_.back();
}

std::string PayoutLedger::Describe(const Battle& b) {
  std::string s = "battle " + std::to_string(b.number) + ": level " + std::to_string(b.level) + ", " +
                  (b.result == Result::Won    ? "won"
                   : b.result == Result::Lost ? "lost"
                                              : "open");
  // The levels are worked out from this battle's own figures, not the ledger's present ones, so
  // the line stays the same later on. A win with no level chosen and "levels" at 4 reads "replay
  // +0" and 4 -> 4.
  if (b.result == Result::Won)
    s += std::string(b.levelsBefore < b.level ? ", first win +" : ", replay +") + std::to_string(b.base) +
         ", \"levels\" " + std::to_string(b.levelsBefore) + " -> " + std::to_string(std::max(b.levelsBefore, b.level));
  if (!b.due) s += ", result not shown yet";
  for (const Doubling& d : b.doublings)
    s += ", doubling +" + std::to_string(d.coins) +
         (d.outcome == Outcome::Paid       ? " paid"
          : d.outcome == Outcome::Replaced ? " replaced"
                                           : " waiting");
  return s;
}

// ------------------------------------------------------------------ observer

PlayObserver::PlayObserver(engine::Runtime& rt, maxsdk::SimulatedSdk& sdk, ObserverOptions options)
    : rt_(rt),
      sdk_(sdk),
      options_(std::move(options)),
      ledger_(rt.prefs().GetInt("cash", 0), rt.prefs().GetInt("levels", 0)),
      self_(std::make_shared<PlayObserver*>(this)),
      panels_(rt) {
  // The same starting figures as the ledger's, read with the store's change count, so the first
  // Tick reports only what changed after construction.
  cash_ = rt_.prefs().GetInt("cash", 0);
  levels_ = rt_.prefs().GetInt("levels", 0);
  prefsSeen_ = rt_.prefs().changes();
  progressAt_ = rt_.unscaledTime();
  // Listened to from construction, not from Attach, so an impression before the game scene is up
  // is counted too.
  paid_ = sdk_.OnAdRevenuePaidEvent.Listen(
      [this](const std::string& adUnitId, const maxsdk::AdInfo& info) { OnPaid(adUnitId, info); });
}

void PlayObserver::OnPaid(const std::string& adUnitId, const maxsdk::AdInfo& info) {
  // Format, a space and the unit id: OnSdk, Attach and RunEnded build the key in the same form, so
  // that all counts of a placement meet in one row.
  PlacementStats& p = stats_.placements[info.format + " " + adUnitId];
  ++p.impressions;
  // Once per event, to the nearest nano-USD: shards and sessions then add up exactly.
  if (info.revenue >= 0) p.revenue += std::llround(info.revenue * 1e9);
  FirstImpression();
}

PlayObserver::~PlayObserver() {
  self_.reset();  // the doubling control may outlive the observer
  fighting::Framework& fw = fighting::Framework::Of(rt_);
  // These mirror the subscriptions in Attach. A handler added there needs its line here too, since
  // the framework outlives the observer and would go on calling it.
  fw.OnScreenChanged.Unsubscribe(this, &PlayObserver::ScreenChanged);
  fw.OnGameBegin.Unsubscribe(this, &PlayObserver::GameBegin);
  fw.OnGameEnds.Unsubscribe(this, &PlayObserver::GameEnds);
  fw.OnRoundBegins.Unsubscribe(this, &PlayObserver::RoundBegins);
  fw.OnRoundEnds.Unsubscribe(this, &PlayObserver::RoundEnds);
  fw.OnLifePointsChange.Unsubscribe(this, &PlayObserver::LifeChanged);
  fw.OnNewAlert.Unsubscribe(this, &PlayObserver::NewAlert);
  for (const auto& root : rt_.roots())
    if (root->name() == kProbeObject) {
      // The report captures this observer, so it is cleared before the object is destroyed: the
      // probe then has nothing to call, whenever the object itself goes.
      if (auto* probe = root->GetComponent<CallbackProbe>()) probe->report = nullptr;
      rt_.Destroy(root.get());
    }
}

void PlayObserver::Attach() {
  // A second call would subscribe every handler twice and double the counts. The flag also starts
  // the frame counts in Tick.
  if (attached_) return;
  attached_ = true;
  fighting::Framework& fw = fighting::Framework::Of(rt_);
  fw.OnScreenChanged.Subscribe(this, &PlayObserver::ScreenChanged);
  fw.OnGameBegin.Subscribe(this, &PlayObserver::GameBegin);
  fw.OnGameEnds.Subscribe(this, &PlayObserver::GameEnds);
  fw.OnRoundBegins.Subscribe(this, &PlayObserver::RoundBegins);
  fw.OnRoundEnds.Subscribe(this, &PlayObserver::RoundEnds);
  fw.OnLifePointsChange.Subscribe(this, &PlayObserver::LifeChanged);
  if (options_.gameTexts) fw.OnNewAlert.Subscribe(this, &PlayObserver::NewAlert);
  // Every unit the game is set up with has a row, traffic or not.
  if (const auto* a = rt_.Statics<applovin::AdsManager_Applovin::Statics>().instance.Get())
    for (const std::string& key : {"Banner " + a->BannerID, "MRec " + a->MRecID, "Interstitial " + a->InterstitialID,
                                   "Rewarded " + a->RewardedID, "RewardedInterstitial " + a->RewardedInterstitialID})
      stats_.placements[key];
  engine::GameObject* o = rt_.CreateObject(kProbeObject);
  // Keeps the probe through scene loads; the outcome callbacks would otherwise stop being heard
  // after the first one.
  rt_.DontDestroyOnLoad(o);
  o->AddComponent<CallbackProbe>()->report = [this](std::string_view what) {
    Progress();
    if (what == "callback ClosedInterstitial") {
      ++stats_.closedInterstitial;
    } else {
      // Whatever is neither the closed interstitial nor this exact text counts as a false reward,
      // so a new kind of callback needs a branch of its own.
      const bool earned = what == "callback UserEarnedReward(true)";
      ++(earned ? stats_.rewardTrue : stats_.rewardFalse);
      ledger_.RewardCallback(earned);
      // The ledger decides whether the reward paid a doubling; the stats take over its totals
      // rather than adding up their own.
      stats_.doublingsPaid = ledger_.doublingsPaid();
      stats_.adCoins = ledger_.doublingCoins();
    }
    if (options_.callbackLines) Say(what);
  };
}

void PlayObserver::Violation(std::string text) {
  // Said first, because the text is moved into the stats on the next line.
  Say("INVARIANT " + text);
  stats_.violations.push_back(std::move(text));
}

void PlayObserver::OnSdk(const maxsdk::SdkTrace& t) {
  const bool call = t.kind == maxsdk::SdkTrace::Kind::Call;
  const bool event = t.kind == maxsdk::SdkTrace::Kind::Event;
  if (!call && !event) return;
  // Events move the flow on, calls do not: a game that merely keeps asking for ads can still be
  // stuck. An event without a format counts as progress too, hence the test below comes after.
  if (event) Progress();
  if (t.format.empty()) return;
  const std::string key = t.format + " " + t.adUnitId;  // the placement's
  PlacementStats& p = stats_.placements[key];
  const bool banner = t.format == "Banner" || t.format == "MRec";
  std::string line;
  if (call) {
    if (t.name == "Load" || t.name == "CreateBanner" || t.name == "CreateMRec") {
      ++p.requests;
      // A load asked again before its answer is timed from the first ask: the wait the game saw.
      loadAskedAt_.try_emplace(key, rt_.unscaledTime());
    }
    if (t.name == "ShowBanner" || t.name == "ShowMRec" || t.name == "HideBanner" || t.name == "HideMRec") {
      const bool show = t.name.rfind("Show", 0) == 0;
      // A new entry starts as false, so hiding a banner never shown prints nothing. Show, show,
      // hide, show makes two shows and three lines.
      bool& shown = bannerShown_[key];
      if (show && !shown) {
        ++p.shows;
        line = (t.format == "Banner" ? "banner " : "mrec ") + t.adUnitId + " shown";
      } else if (!show && shown) {
        line = (t.format == "Banner" ? "banner " : "mrec ") + t.adUnitId + " hidden";
      }
      shown = show;
    } else if (t.name == "Show" && !banner) {
      ++p.shows;
    }
  } else if (t.name == "OnAdLoadedEvent" || t.name == "OnAdLoadFailedEvent") {
    ++(t.name == "OnAdLoadedEvent" ? p.fills : p.noFills);
    // A banner's refreshes answer no request: only an answer to one is timed, and a refresh is
    // a request of the network's own.
    if (const auto asked = loadAskedAt_.find(key); asked != loadAskedAt_.end()) {
      // Asked at 10 s, asked again at 12 s and answered at 13 s records 3 s. A failed load is
      // timed like a filled one, and the entry is erased so that a later refresh is not timed from
      // it.
      p.loadLatency.Record(rt_.unscaledTime() - asked->second);
      loadAskedAt_.erase(asked);
    } else if (banner) {
      ++p.requests;
    }
  } else if (t.name == "OnAdDisplayedEvent" && !banner) {
    // Starts a new impression as not yet rewarded. The entry is kept when the ad closes, so a
    // reward that comes late still finds it.
    rewardedShow_[key] = false;
    if (t.format == "Rewarded") ++stats_.rewardedViews;
    line = (t.format == "Interstitial" ? "interstitial "
            : t.format == "Rewarded"   ? "rewarded video "
                                       : t.format + " ") +
           t.adUnitId + " on screen";
  } else if (t.name == "OnAdDisplayFailedEvent") {
    ++p.displayFailures;
    line = key + " failed to display (" + t.detail + ")";
  } else if (t.name == "OnAdHiddenEvent") {
    ++p.hidden;
    line = key + " closed";
  } else if (t.name == "OnAdReceivedRewardEvent") {
    // Counts every reward event, while completed below counts impressions: two rewards for one
    // showing give 2 and 1.
    ++p.rewards;
    // Once per impression, whether the reward comes before its close or after it.
    if (const auto shown = rewardedShow_.find(key); shown != rewardedShow_.end() && !shown->second) {
      shown->second = true;
      ++p.completed;
    }
    line = key + " reward " + t.detail;
  }
  if (options_.adLines && !line.empty()) Say(line);
}

void PlayObserver::Lasting(Streak& s, std::string_view what) {
  const double t = rt_.unscaledTime();
  // The first frame of the condition sets the start; Watch resets the streak once the condition
  // ends. Held from 100 s on, it is reported at the first look at or after 130 s, and not again
  // until it has ended and come back.
  if (s.since < 0) s.since = t;
  if (!s.reported && t - s.since >= kStuckSeconds) {
    s.reported = true;
    Violation(std::string(kStuckFlow) + std::string(what) + " for " + Seconds(kStuckSeconds) + " (since " +
              Seconds(s.since) + ")");
  }
}

void PlayObserver::Tick() {
  ++frame_;
  const bool adOnScreen = sdk_.fullscreenShowing();
  // Exactly one of the two counts goes up per frame, so their sum is the frames since Attach;
  // FirstImpression uses that sum as its frame number.
  if (attached_) ++(adOnScreen ? stats_.adFrames : stats_.playFrames);

  // Every frame, but read again only when the store has changed: a payout is seen in its frame.
  const engine::PreferenceStore& prefs = rt_.prefs();
  const bool changed = prefs.changes() != prefsSeen_;
  prefsSeen_ = prefs.changes();
  const std::int32_t cash = changed ? prefs.GetInt("cash", 0) : cash_;
  const std::int32_t levels = changed ? prefs.GetInt("levels", 0) : levels_;
  if (cash != cash_) {
    // Widened before subtracting, so a jump across the 32-bit range does not overflow.
    const std::int64_t delta = static_cast<std::int64_t>(cash) - cash_;
    if (delta > 0) stats_.coinsPaid += delta;
    // A fall is entered as spent before CheckLedger runs below; otherwise each purchase would read
    // as a wrong payout.
    if (delta < 0) ledger_.Spent(-delta);
    Say("coins " + std::string(delta > 0 ? "+" : "") + std::to_string(delta) + " (total " + std::to_string(cash) + ")");
    cash_ = cash;
    Progress();
  }
  if (levels != levels_) {
    Say("levels " + std::to_string(levels));
    levels_ = levels;
    Progress();
  }
  // Must come before CheckLedger: the screen pays as it starts, and the ledger has to owe that
  // payout in the same frame, or a correct payout would be reported as a difference.
  WatchAfterBattle();
  CheckLedger(cash, levels);
  stats_.levelReached = levels;
  if (options_.gameTexts) WatchLabels();

  Watch(waitPanel_, panels_.WaitPanelUp(), "the ad wait panel stayed up");
  Watch(overlay_, panels_.OverlayUp(), "the loading overlay stayed up");
  Watch(frozen_, rt_.timeScale() == 0 && !adOnScreen, "time scale 0 with no ad on screen");
  if (frame_ % kIdleCheckFrames == 0) {
    // A paused fight counts as a menu: its panel must offer a way back. The buttons are looked
    // for only when nothing else rules the streak out: reading them is the dear part.
    fighting::Screen* top = adOnScreen ? nullptr : TopScreen(rt_);
    const std::string_view name = top ? ScreenName(rt_, *top) : std::string_view();
    // Loading, intro and an unpaused fight are expected to have nothing to press. With no top
    // screen, or an ad over it, idle is false as well, which ends the streak.
    const bool menu = top && name != "loading battle" && name != "intro" &&
                      (name != "battle display" || fighting::Framework::Of(rt_).isPaused());
    const bool idle = menu && !OffersButtons(rt_, *top);
    Watch(idle_, idle, idle ? "the " + std::string(name) + " screen offered nothing to press" : std::string());
  }
}

void PlayObserver::RunEnded() {
  const std::optional<maxsdk::SimulatedSdk::OpenAdView> open = sdk_.openAd();
  // An ad that is open but not yet displayed has nothing on screen to cut off.
  if (!open || !open->displayed) return;
  const std::string key = std::string(maxsdk::FormatName(open->format)) + " " + open->adUnitId;
  PlacementStats& p = stats_.placements[key];
  ++p.cutOff;
  // A cut-off video is counted apart, rewarded or not.
  if (const auto shown = rewardedShow_.find(key); shown != rewardedShow_.end() && shown->second) --p.completed;
  Say(std::string(maxsdk::FormatName(open->format)) + " " + open->adUnitId + " cut off by the end of the run");
}

void PlayObserver::Pressed(const ScreenView* seen) {
  // What the player can press changed since the last press: a panel of the screen came or went,
  // which moves the flow on as a screen change does.
  // Held as the screen's name and the paths one a line; told apart without writing it out
  // again while it stays the same, which is most presses.
  std::optional<ScreenView> read;
  // The screen read here is kept in the optional outside the condition, because the pointer goes
  // on referring to it below.
  if (!seen && (read = ReadScreen(rt_))) seen = &*read;
  if (!SameView(seen, pressView_)) {
    pressView_.clear();
    if (seen) {
      pressView_ = seen->name;
      for (const UiButton& b : seen->buttons) pressView_.append("\n").append(b.path);
    }
    // Comes before the time check, so the first press on a changed set of buttons starts a new
    // stretch instead of being reported for the old one.
    Progress();
  }
  // Looked at only on a press, so a player who merely waits is not reported here. The flag allows
  // one report per stretch, and Progress clears it.
  if (stuckReported_ || rt_.unscaledTime() - progressAt_ < kStuckSeconds) return;
  stuckReported_ = true;
  std::string where;
  if (fighting::Screen* top = TopScreen(rt_)) where = " on the " + std::string(ScreenName(rt_, *top)) + " screen";
  Violation(std::string(kStuckFlow) + "the player kept pressing" + where + " with no progress for " +
            Seconds(kStuckSeconds) + " (since " + Seconds(progressAt_) + ")");
}

battle::DefaultVersusModeAfterBattleScreen* PlayObserver::AfterBattleScreen() {
  using After = battle::DefaultVersusModeAfterBattleScreen;
  // What After::instance() gives while this runtime is the current one; none otherwise.
  if (engine::Runtime::Current() != &rt_) return nullptr;
  // The slot's address is kept but its content is read each time, since screens come and go within
  // it.
  if (!afterBattleSlot_) afterBattleSlot_ = &After::instanceIn(rt_);
  return afterBattleSlot_->Get();
}

void PlayObserver::AfterBattleUp(battle::DefaultVersusModeAfterBattleScreen& screen) {
  // The screen's instance is set as it starts, which is when it pays.
  if (shownResult_.Get() != &screen) {
    shownResult_ = &screen;
    // Taken before ResultShown, which sets due: afterwards a first showing could not be told from
    // a repeated one, and a win would be counted more than once.
    const bool owed = !ledger_.battles().empty() && !ledger_.battles().back().due;
    ledger_.ResultShown();
    if (owed && ledger_.battles().back().result == PayoutLedger::Result::Won) ++paidWins_;
  }
  engine::GameObject* control = screen._2xButton.Get();
  // This runs on every frame the screen is up, so a control that is missing at first is hooked
  // when it turns up, and a hooked one gets no second listener, which would enter each press
  // twice.
  if (!control || hookedButton_.Get() == control) return;
  hookedButton_ = control;
  // Heard after the screen's own listener, which asks for the video.
  if (auto* button = control->GetComponent<engine::Button>())
    button->onClick.AddListener([self = std::weak_ptr<PlayObserver*>(self_)] {
      if (const auto alive = self.lock()) (*alive)->ledger_.DoublingPressed();
    });
}

void PlayObserver::LedgerMoved(std::int32_t cash, std::int32_t levels) {
  // Remembered even when no difference follows, so CheckLedger stays out of here until one of the
  // three moves.
  checkedLedger_ = ledger_.changes();
  checkedCash_ = cash;
  checkedLevels_ = levels;
  const std::int64_t cashOff = cash - ledger_.cash();
  const int levelsOff = levels - ledger_.levels();
  // A difference that merely persists is not told again. If the store falls 50 short, -50 is
  // reported once; a correct +300 afterwards moves both sides and leaves -50, which stays silent.
  if (cashOff == cashOff_ && levelsOff == levelsOff_) return;
  std::string about;
  if (const PayoutLedger::Battle* b = ledger_.blamed()) about = " (" + PayoutLedger::Describe(*b) + ")";
  else about = " (no battle yet)";
  // Going back to 0 is not a violation, but it is stored below, so the same difference coming up
  // again is reported again.
  if (cashOff != cashOff_ && cashOff != 0)
    Violation(std::string(kWrongPayout) + "\"cash\" " + std::to_string(cash) + ", the rule says " +
              std::to_string(ledger_.cash()) + " (" + (cashOff > 0 ? "+" : "") + std::to_string(cashOff) + ")" + about);
  if (levelsOff != levelsOff_ && levelsOff != 0)
    Violation(std::string(kWrongPayout) + "\"levels\" " + std::to_string(levels) + ", the rule says " +
              std::to_string(ledger_.levels()) + about);
  cashOff_ = cashOff;
  levelsOff_ = levelsOff;
}

void PlayObserver::ScreenChanged(fighting::Screen*, fighting::Screen* after) {
  Progress();
  // Leaving a screen for none still counts as progress, but there is no name to print.
  if (after) Say("screen " + std::string(fighting::ScreenKindName(after->kind())));
}

void PlayObserver::GameBegin(fighting::Fighter* f1, fighting::Fighter* f2, const fighting::StageOptions* stage) {
  ++stats_.battles;
  Progress();
  Say("battle " + Who(f1) + " vs " + Who(f2) + (stage ? " at " + stage->stageName : ""));
}

void PlayObserver::GameEnds(fighting::Fighter* winner, fighting::Fighter* loser) {
  Progress();
  // The game's decision: fighter 1 with life left has won, also when the time ran out on a
  // framework that named fighter 2 the winner by its larger share of life.
  const fighting::Fighter* one = winner && winner->playerNum == 1 ? winner
                                 : loser && loser->playerNum == 1 ? loser
                                                                  : nullptr;
  const bool won = one ? one->currentLifePoints > 0 : winner && winner->playerNum == 1;
  if (won) ++stats_.wins;
  // "levels" is read from the store at this moment, before the after-battle screen pays and raises
  // it; read later, a first win would look like a replay and be owed half.
  ledger_.Decided(options_.battleLevel ? options_.battleLevel() : campaign::LevelSelection::statics(rt_).currentLevel,
                  rt_.prefs().GetInt("levels", 0), won);
  // The rounds stand in the framework's order, its winner first, so when the game decides
  // otherwise the first figure is not fighter 1's.
  Say(std::string(won ? "battle won" : "battle lost") + " " + std::to_string(winner ? winner->roundsWon : 0) + "-" +
      std::to_string(loser ? loser->roundsWon : 0));
}

void PlayObserver::RoundBegins(int round) {
  ++stats_.rounds;
  Progress();
  Say("round " + std::to_string(round));
}

void PlayObserver::RoundEnds(fighting::Fighter* winner, fighting::Fighter*) {
  Progress();
  Say("round won by " + Who(winner));
}

}  // namespace ringside::app

namespace ringside::app {

void PlayObserver::NewAlert(const std::string& message, fighting::Fighter* fighter) {
  // Reached only with gameTexts on, as Attach subscribes it only then.
  Say("announce \"" + message + "\"" + (fighter ? " for " + Who(fighter) : ""));
}

void PlayObserver::WatchLabels() {
  battle::DefaultVersusModeAfterBattleScreen* screen = AfterBattleScreen();
  // No screen is stored as well, so when the screen goes and comes back the labels start empty and
  // their texts are told anew.
  if (afterBattle_.Get() != screen) {
    afterBattle_ = screen;
    labels_ = {};
  }
  if (!screen) return;
  const std::pair<const char*, const engine::Weak<engine::Text>*> fields[] = {{"RText", &screen->RText},
                                                                              {"R2Text", &screen->R2Text},
                                                                              {"Ttext", &screen->Ttext},
                                                                              {"rewardText", &screen->rewardText},
                                                                              {"reward2Text", &screen->reward2Text}};
  // labels_ runs parallel to the fields by index; a field added without enlarging the array stops
  // the build here instead of writing past its end.
  static_assert(std::size(fields) == std::tuple_size_v<decltype(labels_)>);
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    const engine::Text* label = fields[i].second->Get();
    // A label still empty equals its empty start and prints nothing; one that is later cleared
    // differs and is told as an empty text.
    if (!label || label->text() == labels_[i]) continue;
    labels_[i] = label->text();
    Say("label " + std::string(fields[i].first) + " = " + labels_[i]);
  }
}

}  // namespace ringside::app
