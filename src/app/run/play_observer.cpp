#include "app/run/play_observer.h"

#include <cstdio>

#include "app/lab/ad_stack_view.h"
#include "app/common/callback_probe.h"
#include "app/player/screen_reader.h"
#include "battle/default_versus_mode_after_battle_screen.h"
#include "campaign/level_selection.h"
#include "platform/engine/preference_store.h"
#include "platform/fighting/fighter.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/global_config.h"
#include "platform/fighting/screen.h"

namespace ringside::app {

namespace {
constexpr const char* kProbeObject = "PlayObserverProbe";
constexpr int kIdleCheckFrames = 30;

std::string Who(const fighting::Fighter* f) {
  if (!f) return "nobody";
  return "P" + std::to_string(f->playerNum) + " " + (f->character ? f->character->characterName : "?");
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f s", s);
  return buf;
}
}  // namespace

// ------------------------------------------------------------------ payout rule

void PayoutAudit::Win(int level, int levelsBefore) {
  const std::int64_t base = level > 0 ? (levelsBefore < level ? 100 : 50) * static_cast<std::int64_t>(level) : 0;
  win_ = Pending{level, levelsBefore, base, false, 0};
}

void PayoutAudit::Reward() {
  if (win_) ++win_->videos;
}

std::optional<std::string> PayoutAudit::Cash(std::int64_t delta, int) {
  if (delta <= 0) return std::nullopt;  // coins spent in the store
  const std::string plus = "+" + std::to_string(delta) + " coins";
  if (!win_) return plus + " with no win to pay for";
  Pending& w = *win_;
  if (!w.paid) {
    w.paid = true;
    ++paid_;
    if (delta != w.base)
      return plus + " for a win of level " + std::to_string(w.level) + " with \"levels\" " +
             std::to_string(w.levelsBefore) + ": the rule pays +" + std::to_string(w.base);
    return std::nullopt;
  }
  if (delta == w.base && w.videos > 0) {
    --w.videos;
    return std::nullopt;
  }
  if (delta == w.base) return plus + ": a second doubling with no rewarded video watched for it";
  return plus + " after the win's payout of +" + std::to_string(w.base) + ": neither a payout nor a doubling";
}

// ------------------------------------------------------------------ observer

PlayObserver::PlayObserver(engine::Runtime& rt, maxsdk::SimulatedSdk& sdk, ObserverOptions options)
    : rt_(rt), sdk_(sdk), options_(std::move(options)) {
  cash_ = rt_.prefs().GetInt("cash", 0);
  levels_ = rt_.prefs().GetInt("levels", 0);
  prefsSeen_ = rt_.prefs().changes();
}

PlayObserver::~PlayObserver() {
  fighting::Framework& fw = fighting::Framework::Of(rt_);
  fw.OnScreenChanged.Unsubscribe(this, &PlayObserver::ScreenChanged);
  fw.OnGameBegin.Unsubscribe(this, &PlayObserver::GameBegin);
  fw.OnGameEnds.Unsubscribe(this, &PlayObserver::GameEnds);
  fw.OnRoundBegins.Unsubscribe(this, &PlayObserver::RoundBegins);
  fw.OnRoundEnds.Unsubscribe(this, &PlayObserver::RoundEnds);
  fw.OnNewAlert.Unsubscribe(this, &PlayObserver::NewAlert);
  for (const auto& root : rt_.roots())
    if (root->name() == kProbeObject) {
      if (auto* probe = root->GetComponent<CallbackProbe>()) probe->report = nullptr;
      rt_.Destroy(root.get());
    }
}

void PlayObserver::Attach() {
  if (attached_) return;
  attached_ = true;
  fighting::Framework& fw = fighting::Framework::Of(rt_);
  fw.OnScreenChanged.Subscribe(this, &PlayObserver::ScreenChanged);
  fw.OnGameBegin.Subscribe(this, &PlayObserver::GameBegin);
  fw.OnGameEnds.Subscribe(this, &PlayObserver::GameEnds);
  fw.OnRoundBegins.Subscribe(this, &PlayObserver::RoundBegins);
  fw.OnRoundEnds.Subscribe(this, &PlayObserver::RoundEnds);
  if (options_.gameTexts) fw.OnNewAlert.Subscribe(this, &PlayObserver::NewAlert);
  engine::GameObject* o = rt_.CreateObject(kProbeObject);
  rt_.DontDestroyOnLoad(o);
  o->AddComponent<CallbackProbe>()->report = [this](std::string_view what) {
    if (what == "callback ClosedInterstitial") ++stats_.closedInterstitial;
    else if (what == "callback UserEarnedReward(true)") ++stats_.rewardTrue;
    else ++stats_.rewardFalse;
    if (options_.callbackLines) Say(what);
  };
}

void PlayObserver::Violation(std::string text) {
  Say("INVARIANT " + text);
  stats_.violations.push_back(std::move(text));
}

void PlayObserver::OnSdk(const maxsdk::SdkTrace& t) {
  const bool call = t.kind == maxsdk::SdkTrace::Kind::Call;
  const bool event = t.kind == maxsdk::SdkTrace::Kind::Event;
  if (!call && !event) return;
  if (t.format.empty()) return;
  PlacementStats& p = stats_.placements[t.format + " " + t.adUnitId];
  const bool banner = t.format == "Banner" || t.format == "MRec";
  std::string line;
  if (call) {
    if (t.name == "Load" || t.name == "CreateBanner" || t.name == "CreateMRec") ++p.requests;
    if (t.name == "ShowBanner" || t.name == "ShowMRec" || t.name == "HideBanner" || t.name == "HideMRec") {
      const bool show = t.name.rfind("Show", 0) == 0;
      bool& shown = bannerShown_[t.format + " " + t.adUnitId];
      if (show && !shown) {
        ++p.shows;
        line = (t.format == "Banner" ? "banner " : "mrec ") + t.adUnitId + " shown";
      } else if (!show && shown) {
        line = (t.format == "Banner" ? "banner " : "mrec ") + t.adUnitId + " hidden";
      }
      shown = show;
    }
  } else if (t.name == "OnAdLoadedEvent") {
    ++p.fills;
  } else if (t.name == "OnAdLoadFailedEvent") {
    ++p.noFills;
  } else if (t.name == "OnAdDisplayedEvent" && !banner) {
    ++p.shows;
    if (t.format == "Rewarded") {
      ++stats_.rewardedViews;
      audit_.Reward();
    }
    line = (t.format == "Interstitial" ? "interstitial " : t.format == "Rewarded" ? "rewarded video " : t.format + " ") +
           t.adUnitId + " on screen";
  } else if (t.name == "OnAdDisplayFailedEvent") {
    ++p.displayFailures;
    line = t.format + " " + t.adUnitId + " failed to display (" + t.detail + ")";
  } else if (t.name == "OnAdHiddenEvent") {
    ++p.hidden;
    line = t.format + " " + t.adUnitId + " closed";
  } else if (t.name == "OnAdReceivedRewardEvent") {
    ++p.rewards;
    line = t.format + " " + t.adUnitId + " reward " + t.detail;
  }
  if (options_.adLines && !line.empty()) Say(line);
}

void PlayObserver::Watch(Streak& s, bool now, std::string_view what) {
  if (!now) {
    s = {};
    return;
  }
  const double t = rt_.unscaledTime();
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
  ++(adOnScreen ? stats_.adFrames : stats_.playFrames);

  // Every frame, but read again only when the store has changed: a payout is seen in its frame.
  const engine::PreferenceStore& prefs = rt_.prefs();
  const bool changed = prefs.changes() != prefsSeen_;
  prefsSeen_ = prefs.changes();
  const std::int32_t cash = changed ? prefs.GetInt("cash", 0) : cash_;
  const std::int32_t levels = changed ? prefs.GetInt("levels", 0) : levels_;
  if (cash != cash_) {
    const std::int64_t delta = static_cast<std::int64_t>(cash) - cash_;
    if (delta > 0) stats_.coinsPaid += delta;
    Say("coins " + std::string(delta > 0 ? "+" : "") + std::to_string(delta) + " (total " + std::to_string(cash) + ")");
    if (std::optional<std::string> wrong = audit_.Cash(delta, levels)) Violation(kWrongPayout + *wrong);
    cash_ = cash;
  }
  if (levels != levels_) {
    Say("levels " + std::to_string(levels));
    levels_ = levels;
  }
  stats_.levelReached = levels;
  if (options_.gameTexts) WatchLabels();

  Watch(waitPanel_, AdStackView::WaitPanelUp(rt_), "the ad wait panel stayed up");
  Watch(overlay_, AdStackView::OverlayUp(rt_), "the loading overlay stayed up");
  Watch(frozen_, rt_.timeScale() == 0 && !adOnScreen, "time scale 0 with no ad on screen");
  if (frame_ % kIdleCheckFrames == 0) {
    // A paused fight counts as a menu: its panel must offer a way back. The buttons are looked
    // for only when nothing else rules the streak out: reading them is the dear part.
    fighting::Screen* top = adOnScreen ? nullptr : TopScreen(rt_);
    const std::string_view name = top ? ScreenName(rt_, *top) : std::string_view();
    const bool menu = top && name != "loading battle" && name != "intro" &&
                      (name != "battle display" || fighting::Framework::Of(rt_).isPaused());
    const bool idle = menu && !OffersButtons(rt_, *top);
    Watch(idle_, idle, idle ? "the " + std::string(name) + " screen offered nothing to press" : std::string());
  }
}

void PlayObserver::ScreenChanged(fighting::Screen*, fighting::Screen* after) {
  if (after) Say("screen " + std::string(fighting::ScreenKindName(after->kind())));
}

void PlayObserver::GameBegin(fighting::Fighter* f1, fighting::Fighter* f2, const fighting::StageOptions* stage) {
  ++stats_.battles;
  Say("battle " + Who(f1) + " vs " + Who(f2) + (stage ? " at " + stage->stageName : ""));
}

void PlayObserver::GameEnds(fighting::Fighter* winner, fighting::Fighter* loser) {
  const bool won = winner && winner->playerNum == 1;
  if (won) {
    ++stats_.wins;
    audit_.Win(options_.battleLevel ? options_.battleLevel() : campaign::LevelSelection::statics(rt_).currentLevel,
               rt_.prefs().GetInt("levels", 0));
  }
  Say(std::string(won ? "battle won" : "battle lost") + " " + std::to_string(winner ? winner->roundsWon : 0) + "-" +
      std::to_string(loser ? loser->roundsWon : 0));
}

void PlayObserver::RoundBegins(int round) {
  ++stats_.rounds;
  Say("round " + std::to_string(round));
}

void PlayObserver::RoundEnds(fighting::Fighter* winner, fighting::Fighter*) {
  Say("round won by " + Who(winner));
}

}  // namespace ringside::app

namespace ringside::app {

void PlayObserver::NewAlert(const std::string& message, fighting::Fighter* fighter) {
  Say("announce \"" + message + "\"" + (fighter ? " for " + Who(fighter) : ""));
}

void PlayObserver::WatchLabels() {
  using After = battle::DefaultVersusModeAfterBattleScreen;
  After* screen = engine::Runtime::Current() == &rt_ ? After::instance() : nullptr;
  if (afterBattle_.Get() != screen) {
    afterBattle_ = screen;
    labels_ = {};
  }
  if (!screen) return;
  const std::pair<const char*, const engine::Weak<engine::Text>*> fields[] = {
      {"RText", &screen->RText},
      {"R2Text", &screen->R2Text},
      {"Ttext", &screen->Ttext},
      {"rewardText", &screen->rewardText},
      {"reward2Text", &screen->reward2Text}};
  static_assert(std::size(fields) == std::tuple_size_v<decltype(labels_)>);
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    const engine::Text* label = fields[i].second->Get();
    if (!label || label->text() == labels_[i]) continue;
    labels_[i] = label->text();
    Say("label " + std::string(fields[i].first) + " = " + labels_[i]);
  }
}

}  // namespace ringside::app
