#pragma once
// `DefaultBattleGUI`: the game's battle display. The framework's presentation (life bars,
// names, timer, won-round marks, announcements) stays; the game adds the banners of a battle,
// the level's analytics events, random display names, whether the battle counts as won
// (`isLevelComplete`) and a one-time break after the first round player 1 wins.
//
// Each handler runs the framework's own handling first, then:
//   created        touch controls on 0.5 s later; `bannerPanel` published as staticBannerPanel;
//                  the framework canvas drawn at order 1; large banner hidden; pause button shown
//   game begins    "Level_Start" with the current level; both names drawn from fighter 1's
//                  `Name_Player` (entries 0 to 13, two independent draws)
//   game ends      "Level_Complete" (won or lost); names, info and timer cleared; small banner
//                  and its plate hidden; "Game Ended... " logged
//   round begins   plate and small banner up
//   round ends     plate and small banner down; then either the break (player 1 won and
//                  `completepanel_counter` is 1) or the next round at once unless the match is
//                  decided; a decided match announces "You Win" / "You Lose" by fighter 1's life
//                  bar and plays the victory music
//   announcement   every main message other than the round and fight ones sets isLevelComplete
//                  to "fighter 1's life bar is not empty"
//   game paused    with a pause screen authored, the framework's pause: plate and small banner
//                  down, the pause screen, touch controls off; on continuing the stage music
//                  again, the plate back, touch controls on. A pause held by the game's own panel
//                  (managergame) shows no pause screen and changes nothing here.
//
// The break: `isRoundComplete` raised, touch controls off, the next round held back; 0 s later
// "here3" and an interstitial, and when the ad layer reports it handed over, the game freezes
// (time scale 0) under the large banner with its plate and the toggled objects; the continue
// control (`roundcomplete_play`) starts the next round and undoes all of it. A display that goes
// away with its break still open lowers `isRoundComplete`, so the next battle is not taken for
// a break.
//
// The device's back key (the menu cancel input) opens the framework's pause screen while a
// battle runs unpaused and a pause screen is authored.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/fighting/battle_gui.h"

namespace ringside::battle {

class DefaultBattleGUI : public fighting::BattleGUI {
 public:
  engine::Weak<engine::GameObject> roundcompletepanel;
  std::int32_t completepanel_counter = 1;  // the break happens when this is 1 at a round's end
  engine::Weak<engine::GameObject> bannerPanel;
  engine::Weak<engine::GameObject> largeBannerPanel;
  std::vector<engine::Weak<engine::GameObject>> objectsToToggle;
  // Display names of each fighter's panel; both names are drawn from player 1's list.
  std::vector<std::string> player1Name_Player, player2Name_Player;
  std::string promotedGamePage;  // store page behind AdClicked

  // `bannerPanel` of the display created last (class-wide).
  static engine::Weak<engine::GameObject>& staticBannerPanel();

  void OnGameBegin(fighting::Fighter* player1, fighting::Fighter* player2,
                   const fighting::StageOptions* stage) override;
  void OnGameEnd(fighting::Fighter* winner, fighting::Fighter* loser) override;
  void OnGamePaused(bool isPaused) override;
  void OnRoundBegin(int roundNumber) override;
  void OnRoundEnd(fighting::Fighter* winner, fighting::Fighter* loser) override;
  void OnNewAlert(const std::string& message, fighting::Fighter* fighter) override;
  void OnHide() override;
  void DoFixedUpdate() override;

  void roundcomplete_play();
  void AdClicked();

  static constexpr const char* kYouWin = "You Win";
  static constexpr const char* kYouLose = "You Lose";
  static constexpr int kNameDraws = 14;  // names are drawn from entries 0 to 13

 protected:
  void Awake() override;
  void OnDisable() override;

 private:
  struct Statics {
    engine::Weak<engine::GameObject> staticBannerPanel;
  };

  void TouchControls(bool on);
  void roundcomplete_ads();
  void ShowLargeBanner();
  void ShowLargeBannerBG();
  void TimeScale0();
  void DelayedTimeScale1();
  void ShowToggledObjects();
  void RemoveBreakHandlers();
  bool Fighter1LifeLeft() const;
  void DrawName(const engine::Weak<engine::Text>& label);

  bool framework_pause_ = false;  // the framework's pause screen is this display's
  bool break_open_ = false;       // this display raised isRoundComplete
};

}  // namespace ringside::battle
