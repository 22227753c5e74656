#pragma once
// `managergame`: the pause flow of a battle. It lives on the game scene's battle interface
// (the pause button, the pause panel on its own canvas, the special-move control) and owns four
// player actions bound to the pause panel: `Pause`, `resume`, `restartGame` and `mainbtn`.
//
//   pause button -> Pause(): "Level_Paused"; small banner and its plate away; the panel up;
//                   next timed-call turn: large banner and an interstitial (PauseAds)
//   resume       -> resume(): small banner back, panel down, time scale 1, pause button back
//
// The fight is frozen while the panel is up whether an ad comes or not: `Pause` holds the
// framework's pause (without the framework's pause screen, see DefaultBattleGUI) and `resume`,
// `restartGame` and `mainbtn` let go of it. The ad layer's freeze comes on top: while paused, the
// three `ClosedInterstitial` handlers (DelayedTimeScale0, show toggled objects, ShowLargeBanner)
// set time scale 0 0.01 s after an interstitial is handed to the SDK. Each Pause adds one copy of
// the three, each resume / restart / home removes one copy.
//
// The manager created last is `instance()`. While enabled it follows the framework's round
// begins (pause button shown) and life points (hidden at 0 or below, either fighter). Timed
// calls run in scaled time: PauseAds at 0 s, TimeScale0 at 0.01 s, Onressss at 0.1 and 0.2 s,
// delaybtn at 5 s. Optional objects that are not set are skipped.
#include <vector>

#include "platform/engine/canvas.h"
#include "platform/engine/game_object.h"
#include "platform/engine/runtime.h"

namespace ringside::fighting {
class Fighter;
}

namespace ringside::battle {

class managergame : public engine::Component {
 public:
  engine::Weak<engine::GameObject> pausepanel;
  engine::Weak<engine::GameObject> Pausebtn;
  engine::Weak<engine::GameObject> SpecialMoev;  // optional
  engine::Weak<engine::Canvas> pausecanvas;      // order 3 while paused, 0 otherwise
  std::vector<engine::Weak<engine::GameObject>> largeBannerPanels;
  std::vector<engine::Weak<engine::GameObject>> objectsToToggle;

  static managergame* instance();

  void Pause();
  void resume();
  void restartGame();
  void mainbtn();
  void SpecialMode(bool show);
  void DelayedTimeScale0();
  // True from Pause until resume, restart or home: the framework's pause is this panel's.
  bool holdsPause() const { return holds_pause_; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Statics {
    engine::Weak<managergame> instance;
  };

  void PauseAds();
  void TimeScale0();
  void Onressss();
  void ShowLargeBanner();
  void ShowToggledObjects();
  void HideToggledObjects();
  void delaybtn();
  void LoadLoadingScreen();
  void SetupGame(int round);
  void OnLifePointsChange(float newValue, fighting::Fighter* fighter);
  void RemoveInterstitialHandlers();
  void ReleasePause();

  bool holds_pause_ = false;
  // TimeScale0 calls not yet run: resuming cancels them, or the game would freeze after the
  // panel went away with nothing left to raise the time scale again.
  std::vector<engine::Scheduler::Id> pending_freezes_;
  static constexpr float kButtonsFallbackSeconds = 2.0f;
  engine::Scheduler::Id buttons_fallback_ = 0;  // the pause's buttons shown without an ad; 0: none
};

}  // namespace ringside::battle
