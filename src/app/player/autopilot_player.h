#pragma once
// The autopilot player: looks at the current screen as a person does (ReadScreen: the buttons a
// tap reaches, with their labels) and presses what the player of its profile would press, one
// decision every few frames; in a fight it plays player 1 through the touch controller.
//
//   AutopilotPlayer player(rt, *FindProfile("watcher"), seed);
//   player.say = [&](std::string_view line) { timeline.Line(line); };   // "press main menu: Play \"PLAY\""
//   for (;;) { rt.Step(); player.Tick(); }
//
// Deciding (screen_knowledge.h names the buttons): a screen that just came up is read after
// `settleFrames`; then every `decisionFrames` (plus up to half as many more, drawn):
//  - under a fight: a Resume button (the break's continue) is pressed; else Pause with the
//    profile's pause chance; else nothing: the fight is fought through the touch controller;
//  - elsewhere, in this order: on the pause screen Resume (or Back with the leave chance); an
//    Offer, decided once per showing of the screen with the watch chance; a Decline; Back with
//    the leave chance; the Advance or Level button of the earliest rule (of Level buttons the
//    highest open level, by the number of its label or name; one pick per showing of the
//    screen, as the pick's fight button and fighter grid come next); else the first Other
//    button. Avoid buttons never.
//
// Without a framework screen (a game scene that has none yet) the player works the facade's test
// panel as a tester does: every few seconds a banner, an interstitial or (with the watch
// chance, counted as an offer) a rewarded video.
//
// Fighting: while `fighting()` is on, a kept object ("AutopilotTouch") reads the framework's
// autopilot input for player 1 on every fixed update of a running, unpaused fight and holds the
// matching buttons of the touch controller, so the fight sees them on its next frame, as it
// would a person's thumbs. The touch controller must be player 1's input (no override).
//
// The runtime must outlive the player. The player draws from its own seeded generator only.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "app/player/player_profile.h"
#include "app/player/screen_knowledge.h"
#include "app/player/screen_reader.h"
#include "platform/engine/runtime.h"

namespace ringside::app {

class AutopilotPlayer {
 public:
  static constexpr int kDecisionFrames = 12;
  static constexpr int kSettleFrames = 30;

  AutopilotPlayer(engine::Runtime& rt, const PlayerProfile& profile, std::uint64_t seed);
  ~AutopilotPlayer();
  AutopilotPlayer(const AutopilotPlayer&) = delete;
  AutopilotPlayer& operator=(const AutopilotPlayer&) = delete;

  // Call after every frame.
  void Tick();
  // Decides now on what `view` shows; returns the button pressed, if any (for tests and `Tick`).
  const UiButton* Decide(const ScreenView& view);

  void set_fighting(bool on);
  bool fighting() const { return fighting_; }
  const PlayerProfile& profile() const { return profile_; }

  std::function<void(std::string_view)> say;  // one line per press
  std::function<void()> onOffer;              // a rewarded offer was seen (once per showing)
  // While `say` tells a press of a screen's button: the view it was chosen from, which is the
  // screen as it stands (the press comes after `say`). Null for a press of the test panel and
  // outside `say`.
  const ScreenView* pressingFrom() const { return pressing_from_; }

 private:
  bool Chance(double p);
  void PanelTick();

  engine::Runtime& rt_;
  fighting::Framework* framework_ = nullptr;  // the runtime's, found at the first look
  const PlayerProfile& profile_;
  std::mt19937_64 rng_;
  const void* screen_ = nullptr;  // the screen of the last look, to notice a new showing
  int wait_ = kSettleFrames;
  bool offer_decided_ = false;
  bool level_chosen_ = false;  // a level was picked on this showing: what leads on now is the fight
  bool fighting_ = false;
  int panel_wait_ = 0;
  const ScreenView* pressing_from_ = nullptr;
};

}  // namespace ringside::app
