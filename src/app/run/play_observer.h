#pragma once
// Watches a game being played and tells what happened, as a readable timeline and as counts:
// screens, rounds and results, the ad placements (banners shown and hidden, interstitials,
// rewarded videos and their rewards, the game's two outcome callbacks), coins and levels. It
// checks the invariants of a played session as it goes:
//  - coins are paid by the rule: a win of level n (the campaign's current level) pays 100 x n when "levels" was below n (and
//    raises it), else 50 x n; after the payout, the same amount once more for each rewarded
//    video that came on screen (PayoutAudit);
//  - nothing is stuck: the ad wait panel, the loading overlay, a time scale of 0 without an ad
//    on screen, or a menu screen (or a paused fight) with nothing to press, each lasting
//    kStuckSeconds of real time.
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
//   watch.stats()                                 // SessionStats: counts and violations
//
// The runtime and the SDK must outlive the observer; it unsubscribes from everything it joined
// when it is destroyed.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/run/session_stats.h"
#include "platform/engine/runtime.h"
#include "platform/maxsdk/simulated_sdk.h"

namespace ringside::fighting {
class Fighter;
class Screen;
struct StageOptions;
}  // namespace ringside::fighting

namespace ringside::app {

// The coins of wins against the payout rule, one cash change at a time.
class PayoutAudit {
 public:
  // A battle won at `level` (the campaign's current level; 0, none chosen, pays nothing), with
  // "levels" as it was before the payout.
  void Win(int level, int levelsBefore);
  // A rewarded video came on screen. It earns one doubling whether or not its reward event
  // arrives: the game pays on the video's close too, and the network may drop the event.
  void Reward();
  // "cash" changed by `delta` with "levels" now `levelsNow`; the text of a broken rule, if any.
  std::optional<std::string> Cash(std::int64_t delta, int levelsNow);
  // Wins whose payout came (right or wrong).
  int paidWins() const { return paid_; }

 private:
  struct Pending {
    int level, levelsBefore;
    std::int64_t base;  // 0 until known
    bool paid;
    int videos;  // rewards not yet paid out
  };
  std::optional<Pending> win_;
  int paid_ = 0;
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
  // The player saw a rewarded offer.
  void Offer() { ++stats_.rewardedOffers; }
  void Say(std::string_view line) {
    if (say) say(line);
  }

  SessionStats& stats() { return stats_; }
  int paidWins() const { return audit_.paidWins(); }
  std::function<void(std::string_view)> say;

 private:
  struct Streak {
    double since = -1;  // real time the condition began; < 0: not now
    bool reported = false;
  };
  void Watch(Streak& s, bool now, std::string_view what);
  void Violation(std::string text);

  void ScreenChanged(fighting::Screen* before, fighting::Screen* after);
  void GameBegin(fighting::Fighter* f1, fighting::Fighter* f2, const fighting::StageOptions* stage);
  void GameEnds(fighting::Fighter* winner, fighting::Fighter* loser);
  void RoundBegins(int round);
  void RoundEnds(fighting::Fighter* winner, fighting::Fighter* loser);
  void NewAlert(const std::string& message, fighting::Fighter* fighter);
  void WatchLabels();

  engine::Runtime& rt_;
  maxsdk::SimulatedSdk& sdk_;
  ObserverOptions options_;
  SessionStats stats_;
  PayoutAudit audit_;
  bool attached_ = false;
  std::int32_t cash_ = 0, levels_ = 0;
  std::uint64_t prefsSeen_ = 0;  // the store's change count when cash_ and levels_ were read
  std::map<std::string, bool> bannerShown_;
  engine::Weak<engine::Object> afterBattle_;  // the showing whose labels are in labels_
  std::array<std::string, 5> labels_;
  Streak waitPanel_, overlay_, frozen_, idle_;
  std::int64_t frame_ = 0;
};

}  // namespace ringside::app
