#pragma once
// The battle's authored parts in the game scene.
//
// Templates of the framework's screens:
//   "BattleScreen"        `DefaultBattleGUI`: "Player1" and "Player2" (each "Name", "Portrait",
//                         "LifeBar", "Alert", "WonRound1", "WonRound2"), "MainAlert", "Info",
//                         "Timer", "BannerPanel" (the small banner's plate), "LargeBannerPanel",
//                         "RoundCompletePanel" (the break: "ContinueButton", "PromoTile"; both
//                         toggled around its ad); its pause screen:
//   "PauseScreen"         `DefaultPauseScreen`: "ResumeButton", "RestartButton", "HomeButton"
//                         (asks "ConfirmationDialog" with "YesButton" / "NoButton", and brings up
//                         the large banner); the three buttons toggled around ads
//   "AfterBattleScreen"   `DefaultVersusModeAfterBattleScreen`: "LevelCompletePanel" ("RText",
//                         "Ttext", "2xButton" with "RewardText" and "Reward2Text",
//                         "RewardPopup/R2Text", "NextButton", "RepeatButton", "HomeButton",
//                         "LargeBannerBG"), "LevelFailPanel" ("RetryButton", "StageButton",
//                         "CharacterButton", "HomeButton", "LargeBannerBG"), "RateUsPanel"
//                         ("RateButton", "LaterButton"), "PromotionPanel" ("TryButton",
//                         "LaterButton"); the layouts' buttons toggled around ads
// and, in the scene itself, the battle interface:
//   "BattleInterface"     `managergame`: "Controls" (canvas at order 2: "PauseButton",
//                         "SpecialMove", both hidden until a battle shows them) and
//                         "PauseCanvas" (order 0, 3 while paused) with "PausePanel"
//                         ("ResumeButton", "RestartButton", "HomeButton", "LargeBannerBG").
#include "platform/fighting/framework_host.h"

namespace ringside::engine {
class Runtime;
}

namespace ringside::scenes {

class GameSettings;

class BattleScreens {
 public:
  // Sets the battle display's and the after-battle screen's templates; `settings` must outlive
  // the host they are given to.
  static void Author(fighting::ScreenTemplates& screens, const GameSettings& settings);
  static void BuildInterface(engine::Runtime& rt);

 private:
  static fighting::Screen* BattleDisplay(engine::GameObject* parent, const GameSettings& settings);
  static fighting::Screen* PauseScreen(engine::GameObject* parent);
  static fighting::Screen* AfterBattle(engine::GameObject* parent, const GameSettings& settings);
};

}  // namespace ringside::scenes
