/*
 * Shows the battle's events on labels, bars and marks. The framework's handlers look up the
 * fighter's panel with gui and update whichever widgets exist; a missing one is skipped. Two
 * things are kept between calls: the open pause screen, and the range of timer frames that show
 * the same second, which lets DoFixedUpdate skip most frames.
 */
#include "platform/fighting/battle_gui.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/runtime.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/fighter.h"

namespace ringside::fighting {

BattleGUI::PlayerGUI& BattleGUI::gui(const Fighter& f) { return f.playerNum == 1 ? player1GUI : player2GUI; }

void BattleGUI::OnGameBegin(Fighter* player1, Fighter* player2, const StageOptions* /*stage*/) {
  for (Fighter* f : {player1, player2}) {
    if (!f) continue;
    PlayerGUI& g = gui(*f);
    if (engine::Text* t = g.name.Get()) t->set_text(f->character->characterName);
    if (engine::Image* i = g.portrait.Get()) i->sprite = f->character->profilePictureBig.name;
    if (engine::Slider* s = g.lifeBar.Get()) s->set_value(1);
    for (auto& mark : g.wonRoundsImages)
      if (engine::GameObject* o = mark.Get()) o->SetActive(false);
  }
}

void BattleGUI::OnGameEnd(Fighter* /*winner*/, Fighter* /*loser*/) {}

void BattleGUI::OnRoundBegin(int /*roundNumber*/) {
  for (PlayerGUI* g : {&player1GUI, &player2GUI}) {
    if (engine::Slider* s = g->lifeBar.Get()) s->set_value(1);
    if (engine::Text* t = g->alert.Get()) t->set_text("");
  }
}

void BattleGUI::OnRoundEnd(Fighter* winner, Fighter* /*loser*/) {
  if (!winner) return;
  PlayerGUI& g = gui(*winner);
  // Sets every mark, not just the newest, so the row matches roundsWon, which Battle::EndRound
  // raises before notifying.
  for (std::size_t i = 0; i < g.wonRoundsImages.size(); ++i)
    if (engine::GameObject* o = g.wonRoundsImages[i].Get()) o->SetActive(static_cast<int>(i) < winner->roundsWon);
}

void BattleGUI::OnNewAlert(const std::string& message, Fighter* fighter) {
  engine::Text* label = fighter ? gui(*fighter).alert.Get() : mainAlert.Get();
  if (label) label->set_text(message);
}

void BattleGUI::OnLifePointsChange(float newValue, Fighter* fighter) {
  // Without a positive maximum there is no ratio to show, and the division is avoided.
  if (!fighter || !(fighter->maxLifePoints > 0)) return;
  if (engine::Slider* s = gui(*fighter).lifeBar.Get()) s->set_value(newValue / fighter->maxLifePoints);
}

// Matches the message against the round pattern: with "Round {round}!" the head is "Round " and
// the tail "!", so "Round 12!" leaves "12" and matches, while "Round one!" does not.
bool BattleGUI::IsRoundOrFightMessage(const std::string& message) const {
  const Framework& fw = framework();
  if (!fw.config) return false;
  const AnnouncerOptions& a = fw.config->announcer;
  if (message == a.fight) return true;
  const std::string key = "{round}";
  const auto at = a.round.find(key);
  if (at == std::string::npos) return message == a.round;
  const std::string head = a.round.substr(0, at), tail = a.round.substr(at + key.size());
  // The length test requires at least one character for the number and keeps head and tail from
  // overlapping in a short message.
  if (message.size() <= head.size() + tail.size() || message.compare(0, head.size(), head) != 0 ||
      message.compare(message.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string digits = message.substr(head.size(), message.size() - head.size() - tail.size());
  return digits.find_first_not_of("0123456789") == std::string::npos;
}

void BattleGUI::OnGamePaused(bool isPaused) {
  if (!pauseScreen) return;
  if (!isPaused) {
    ClosePauseScreen();
    return;
  }
  // A repeated pause keeps the screen already open instead of creating a second one.
  if (pause_instance_) return;
  engine::Canvas* canvas = framework().canvas();
  if (!canvas) return;
  Screen* s = pauseScreen(canvas->gameObject());
  if (!s) return;
  s->gameObject()->SetActive(true);
  pause_instance_ = s;
  s->OnShow();
}

void BattleGUI::ClosePauseScreen() {
  Screen* s = pause_instance_.Get();
  if (!s) return;
  // Forgotten before OnHide runs, so a nested call finds no screen and can't hide or destroy it
  // twice.
  pause_instance_.Reset();
  s->OnHide();
  s->gameObject()->SetActive(false);
  runtime().Destroy(s->gameObject());
}

void BattleGUI::OnHide() {
  hiding_ = true;
  ClosePauseScreen();
  Screen::OnHide();
}

namespace {
// Rounds up, so 2.02 s shows 3 and 0 appears only when no time is left; -1 stands for no limit.
int ShownSeconds(std::int64_t frames, double dt) {
  const float left = Battle::SecondsOf(frames, dt);
  return left < 0 ? -1 : static_cast<int>(std::ceil(left));
}

// The fewest frames that still show `seconds`, as `frames` does (the shown second never falls
// as the frames grow). Starts from the estimate and walks a few frames to the edge; an estimate
// that far off leaves a narrower range, which only means working the second out sooner.
std::int64_t FirstFrameOfSecond(std::int64_t frames, double dt, int seconds) {
  constexpr int kWalk = 4;
  // Second n begins just above n - 1 seconds. At 0.02 s a frame, second 3 gives estimate 100,
  // which still shows 2; one step up gives 101, the first frame that shows 3.
  const double estimate = seconds > 0 ? (seconds - 1) / dt : 0;
  std::int64_t lo = estimate > 0 && estimate < static_cast<double>(frames) ? static_cast<std::int64_t>(estimate) : frames;
  for (int i = 0; i < kWalk && lo < frames && ShownSeconds(lo, dt) != seconds; ++i) ++lo;
  // If the walk did not reach the second, the range shrinks to the current frame, which is still
  // correct.
  if (ShownSeconds(lo, dt) != seconds) return frames;
  for (int i = 0; i < kWalk && lo > 0 && ShownSeconds(lo - 1, dt) == seconds; ++i) --lo;
  return lo;
}
}  // namespace

void BattleGUI::DoFixedUpdate() {
  Screen::DoFixedUpdate();
  engine::Text* t = timer.Get();
  const Battle* b = framework().battle();
  if (!t || !b) return;
  const std::int64_t frames = b->timerFrames();
  // Most frames show the second the last one did: no arithmetic on them.
  if (frames >= timer_lo_ && frames <= timer_hi_ && b->frameSeconds() == timer_dt_) return;
  const double dt = b->frameSeconds();
  const int seconds = ShownSeconds(frames, dt);
  timer_dt_ = dt;
  if (seconds < 0) {
    // Covers every negative timer value, so a battle without a limit is worked out once.
    timer_lo_ = std::numeric_limits<std::int64_t>::min();
    timer_hi_ = -1;
  } else {
    // The timer only counts down within a round: the frames below this one are the ones to know.
    timer_lo_ = dt > 0 ? FirstFrameOfSecond(frames, dt, seconds) : frames;
    // A new round's higher timer lies above this bound and so forces a fresh calculation.
    timer_hi_ = frames;
  }
  // shown_seconds_ starts at -2, which no timer yields, so the first result reaches the label even
  // when it is -1 or 0.
  if (seconds == shown_seconds_) return;
  shown_seconds_ = seconds;
  t->set_text(seconds < 0 ? "" : std::to_string(seconds));
}

}  // namespace ringside::fighting
