#pragma once
// The framework's battle display: fighters' panels (name, portrait, life bar, won-round marks,
// their own messages), the main message, info and timer labels, and the pause screen.
//
// The framework calls these handlers itself, before the subscribers of the matching event:
//   OnGameBegin   names and portraits; life bars full
//   OnRoundBegin  life bars full
//   OnLifePointsChange  the fighter's life bar: fill = life / maximum
//   OnRoundEnd    the winner's won-round marks
//   OnNewAlert    a fighter's message on its panel, every other one on the main label
//   OnGamePaused  with a pause screen configured: pausing creates it under the framework's
//                 canvas and shows it; continuing hides and destroys it
//   OnGameEnd     nothing of its own
// The timer label shows the whole seconds left (rounded up) and changes once a second; the
// seconds are worked out again only when the battle's timer leaves the frames of the second on
// show.
// The next round is the display's to start: a display derived from this one calls
// Framework::StartNewRound from its round-end handler (only without a display does the
// framework start it itself).
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine/image.h"
#include "platform/engine/slider.h"
#include "platform/engine/text.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"
#include "platform/fighting/screen_kind.h"

namespace ringside::fighting {

class Fighter;

class BattleGUI : public Screen {
 public:
  struct PlayerGUI {
    engine::Weak<engine::Text> name;
    engine::Weak<engine::Image> portrait;
    engine::Weak<engine::Slider> lifeBar;  // value 0..1: the fill
    engine::Weak<engine::Text> alert;
    std::vector<engine::Weak<engine::GameObject>> wonRoundsImages;  // shown one per round won
  };
  PlayerGUI player1GUI, player2GUI;
  engine::Weak<engine::Text> mainAlert, info, timer;
  ScreenTemplate pauseScreen;  // empty: no pause screen configured

  virtual void OnGameBegin(Fighter* player1, Fighter* player2, const StageOptions* stage);
  virtual void OnGameEnd(Fighter* winner, Fighter* loser);
  virtual void OnGamePaused(bool isPaused);
  virtual void OnRoundBegin(int roundNumber);
  virtual void OnRoundEnd(Fighter* winner, Fighter* loser);
  virtual void OnNewAlert(const std::string& message, Fighter* fighter);
  virtual void OnLifePointsChange(float newValue, Fighter* fighter);

  // Whether `message` is the framework's round or fight message.
  bool IsRoundOrFightMessage(const std::string& message) const;
  // True from the start of OnHide on.
  bool IsHiding() const { return hiding_; }
  Screen* pauseScreenInstance() const { return pause_instance_.Get(); }
  PlayerGUI& gui(const Fighter& f);

  void OnHide() override;
  void DoFixedUpdate() override;

 private:
  void ClosePauseScreen();
  bool hiding_ = false;
  engine::Weak<Screen> pause_instance_;
  int shown_seconds_ = -2;
  // The timer frames [lo, hi] that show shown_seconds_ at `timer_dt_` seconds a frame (which
  // battle they belong to does not matter); lo > hi: none yet.
  double timer_dt_ = 0;
  std::int64_t timer_lo_ = 0, timer_hi_ = -1;
};

}  // namespace ringside::fighting
