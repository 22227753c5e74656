#pragma once
// Watches a game being played and tells what happened, as a readable timeline and as counts:
// screens, rounds and results, the ad placements (banners shown and hidden, interstitials,
// rewarded videos and their rewards, the game's two outcome callbacks), coins and levels. It
// checks the invariants of a played session as it goes:
//  - coins and "levels" are what the rule says (PayoutLedger): after every frame the store's
//    "cash" and "levels" are held against the ledger's, and each new difference, either way, is
//    a wrong payout naming the battle. The result is the game's: fighter 1's life left when the
//    battle ends is a win, whoever the framework named the winner (a time-out, say);
//  - nothing is stuck: the ad wait panel, the loading overlay, a time scale of 0 without an ad
//    on screen, or a menu screen (or a paused fight) with nothing to press, each lasting
//    kStuckSeconds of real time; and the player still pressing (Pressed) kStuckSeconds of
//    unscaled time after the last progress: a screen change (or a change of the buttons the
//    player can press, a panel of the screen), a battle event, a change of "cash" or "levels",
//    an ad event of the SDK or an outcome callback.
// The ad counts are the SDK's: a show is a show call (a banner's or MRec's from hidden to shown),
// a request a load call or a banner's or MRec's refresh (a load event that answers no call), a
// fill or no-fill its loaded or load-failed event, and an impression one of the SDK's revenue
// events, which it raises once per impression of every format, paid or not (its rule,
// SimulatedSdk::kImpressionSeconds: a banner or MRec on screen with its ad for a second, once
// per show and once more per refresh that loads while it is on screen). Each revenue event with
// a revenue adds it to its placement, rounded once to the nearest nano-USD, so sums are exact;
// the game itself never hears of revenue. An ad on screen when the run ends (RunEnded) is cut off,
// neither closed nor abandoned; an impression that earned its reward is completed, unless it is
// cut off. A load is timed in real time from its request to its loaded or load-failed event (a
// banner's refreshes, which answer no request, are not). The first impression of the run is
// kept as the frames from the game scene up to it, and the ledger's paid doublings and their
// coins as they are paid. Frames count as under an ad or in play only once the game scene
// is up (Attach): boot and splash are neither. Attach also gives every ad unit of the adapter a
// placement, so a unit the game never used is a row of zeros.
// With `gameTexts` it also tells what the player reads on the way: every announcement of a
// battle ("announce \"You Win\"", a fighter's own with "for P1 <name>") and each label of the
// after-battle screen when its text changes ("label RText = 100"; a new showing of the screen
// starts from empty labels, so an unpaid loss shows none).
//
//   PlayObserver watch(rt, sdk, {.adLines = true});
//   watch.say = [&](std::string_view line) { timeline.Line(line); };
//   engine::Subscription s = sdk.traces().Listen([&](const maxsdk::SdkTrace& t) { watch.OnSdk(t); });
//   watch.Attach();                               // once the game scene is up
//   for (;;) { rt.Step(); watch.Tick(); }
//   watch.RunEnded();                             // the run is over: an ad on screen is cut off
//   watch.stats()                                 // SessionStats: counts and violations
//
// The runtime and the SDK must outlive the observer; it unsubscribes from everything it joined
// when it is destroyed.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/lab/ad_stack_view.h"
#include "app/run/session_stats.h"
#include "platform/engine/runtime.h"
#include "platform/maxsdk/simulated_sdk.h"

namespace ringside::battle {
class DefaultVersusModeAfterBattleScreen;
}  // namespace ringside::battle
namespace ringside::fighting {
class Fighter;
class Screen;
struct StageOptions;
}  // namespace ringside::fighting

namespace ringside::app {

struct ScreenView;

// What the game owes by its rules, battle by battle: the level, the result as the game decides
// it, the base the rule pays (100 x level for a first win, "levels" below the level; 50 x level
// for a replay; nothing for a loss or with no level chosen), "levels" raised to the level by a
// win, and the doubling offers with what came of each. A doubling is the game's as built: a press
// of the doubling control owes the battle's base once more, paid by the first
// `UserEarnedReward(true)` after the press whichever screen is up; a later press replaces one not
// yet paid; false pays nothing and leaves it waiting. Coins spent (a fall of "cash") are taken as
// they come. What the store should hold is the start plus the rule over the ledger, less what was
// spent.
class PayoutLedger {
 public:
  enum class Result { Open, Won, Lost };
  enum class Outcome { Waiting, Paid, Replaced };
  struct Doubling {
    std::int64_t coins;
    Outcome outcome;
  };
  struct Battle {
    int number = 0;  // 1-based, in the run
    int level = 0;
    int levelsBefore = 0;
    Result result = Result::Open;
    std::int64_t base = 0;  // what the rule pays for the result
    bool due = false;       // the after-battle screen has started: the payout is owed now
    std::vector<Doubling> doublings;
  };

  PayoutLedger(std::int64_t cash, int levels) : cash_(cash), levels_(levels) {}
  // A battle decided at `level` (the campaign's current level) with "levels" as it was then.
  void Decided(int level, int levelsBefore, bool won);
  // The decided battle's after-battle screen started: its payout and "levels" are owed.
  void ResultShown();
  void DoublingPressed();
  void RewardCallback(bool earned);
  void Spent(std::int64_t coins) {
    spent_ += coins;
    ++changes_;
  }

  std::int64_t cash() const;
  int levels() const { return levels_; }
  // The battle a difference is most likely about: the one with a doubling waiting, else the last.
  const Battle* blamed() const;
  const std::vector<Battle>& battles() const { return battles_; }
  // The doublings paid so far, and the coins they paid.
  std::int64_t doublingsPaid() const { return doublingsPaid_; }
  std::int64_t doublingCoins() const { return doublingCoins_; }
  // One line of a battle: "battle 2: level 3, won, first win +300, \"levels\" 2 -> 3, doublings paid".
  static std::string Describe(const Battle& b);
  // Counts every call that changed the ledger: the same count, the same figures.
  std::uint64_t changes() const { return changes_; }

 private:
  std::int64_t cash_;  // at the start
  int levels_;         // what "levels" should read
  std::int64_t spent_ = 0, paid_ = 0, doublingsPaid_ = 0, doublingCoins_ = 0;
  std::vector<Battle> battles_;
  int waiting_ = -1;  // index of the battle whose doubling waits
  std::uint64_t changes_ = 0;
};

struct ObserverOptions {
  bool adLines = true;        // timeline lines for ad placements (the lab prints its own)
  bool callbackLines = true;  // a line per ad outcome callback, as "callback <name>"
  // The level of the battle that just ended; null: the campaign's current level.
  std::function<int()> battleLevel;
  bool gameTexts = false;  // announcements and the after-battle labels on the timeline
};

class PlayObserver {
 public:
  static constexpr double kStuckSeconds = 30;

  PlayObserver(engine::Runtime& rt, maxsdk::SimulatedSdk& sdk, ObserverOptions options = {});
  ~PlayObserver();
  PlayObserver(const PlayObserver&) = delete;
  PlayObserver& operator=(const PlayObserver&) = delete;

  // Joins the framework's events and the ad outcome callbacks (needs the game scene up).
  void Attach();
  void OnSdk(const maxsdk::SdkTrace& t);
  void Tick();  // after every frame
  // The run ends now: a full-screen ad on screen is counted as cut off.
  void RunEnded();
  // The player saw a rewarded offer.
  void Offer() { ++stats_.rewardedOffers; }
  // The player pressed a button of a screen: a stretch of presses with no progress is a stuck flow.
  // `seen`: the screen as it stands, when the caller has just read it; else it is read here.
  void Pressed(const ScreenView* seen = nullptr);
  void Say(std::string_view line) {
    if (say) say(line);
  }

  SessionStats& stats() { return stats_; }
  int paidWins() const { return paidWins_; }
  const PayoutLedger& ledger() const { return ledger_; }
  std::function<void(std::string_view)> say;

 private:
  struct Streak {
    double since = -1;  // real time the condition began; < 0: not now
    bool reported = false;
  };
  void Watch(Streak& s, bool now, std::string_view what) {
    if (now) Lasting(s, what);
    else s = {};
  }
  void Lasting(Streak& s, std::string_view what);  // the condition holds this frame
  void Violation(std::string text);

  void ScreenChanged(fighting::Screen* before, fighting::Screen* after);
  void GameBegin(fighting::Fighter* f1, fighting::Fighter* f2, const fighting::StageOptions* stage);
  void GameEnds(fighting::Fighter* winner, fighting::Fighter* loser);
  void RoundBegins(int round);
  void RoundEnds(fighting::Fighter* winner, fighting::Fighter* loser);
  void NewAlert(const std::string& message, fighting::Fighter* fighter);
  void LifeChanged(float, fighting::Fighter*) { Progress(); }
  void WatchLabels();
  void WatchAfterBattle() {
    if (auto* screen = AfterBattleScreen()) AfterBattleUp(*screen);
  }
  void AfterBattleUp(battle::DefaultVersusModeAfterBattleScreen& screen);
  battle::DefaultVersusModeAfterBattleScreen* AfterBattleScreen();  // the one up in this runtime, if any
  // Holds the store's figures against the ledger's; the differences move only when one of them does.
  void CheckLedger(std::int32_t cash, std::int32_t levels) {
    if (cash != checkedCash_ || levels != checkedLevels_ || ledger_.changes() != checkedLedger_)
      LedgerMoved(cash, levels);
  }
  void LedgerMoved(std::int32_t cash, std::int32_t levels);
  void Progress() { progressAt_ = rt_.unscaledTime(), stuckReported_ = false; }
  void FirstImpression() {
    if (stats_.firstAdFrame < 0) stats_.firstAdFrame = stats_.adFrames + stats_.playFrames;
  }

  engine::Runtime& rt_;
  maxsdk::SimulatedSdk& sdk_;
  ObserverOptions options_;
  SessionStats stats_;
  PayoutLedger ledger_;
  int paidWins_ = 0;
  std::int64_t cashOff_ = 0;  // the store's difference from the ledger, as last reported
  int levelsOff_ = 0;
  // What the differences were last worked out from: the same figures give the same differences.
  std::int32_t checkedCash_ = 0, checkedLevels_ = 0;
  std::uint64_t checkedLedger_ = UINT64_MAX;  // the ledger's change count; the maximum: not yet
  // The runtime's after-battle screen slot, found on the first look: it lives as long as the runtime.
  const engine::Weak<battle::DefaultVersusModeAfterBattleScreen>* afterBattleSlot_ = nullptr;
  engine::Weak<engine::Object> shownResult_;   // the after-battle screen whose start was seen
  engine::Weak<engine::Object> hookedButton_;  // the doubling control whose presses are heard
  std::shared_ptr<PlayObserver*> self_;        // what the control's listener reaches, while alive
  double progressAt_ = 0;                      // unscaled time of the last progress
  std::string pressView_;                      // the buttons the player could press at the last press
  bool stuckReported_ = false;
  bool attached_ = false;
  std::int32_t cash_ = 0, levels_ = 0;
  std::uint64_t prefsSeen_ = 0;  // the store's change count when cash_ and levels_ were read
  void OnPaid(const std::string& adUnitId, const maxsdk::AdInfo& info);
  engine::Subscription paid_;
  std::map<std::string, bool> bannerShown_;    // a banner's or MRec's show state, by placement
  std::map<std::string, double> loadAskedAt_;  // real time of a load request not answered yet, by placement
  std::map<std::string, bool> rewardedShow_;   // a full-screen ad's last impression, by placement: rewarded yet
  engine::Weak<engine::Object> afterBattle_;   // the showing whose labels are in labels_
  std::array<std::string, 5> labels_;
  Streak waitPanel_, overlay_, frozen_, idle_;
  AdStackView::PanelWatch panels_;
  std::int64_t frame_ = 0;
};

}  // namespace ringside::app
