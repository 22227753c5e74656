#pragma once
// The authored templates of the campaign's screens, for the framework host of the game scene:
//
//   "CharacterSelectionScreen"  `DefaultCharacterSelectionScreen` + `LevelSelection`:
//       "Characters/Character<i>"          one button per selectable character (a pick)
//       "LevelSelctionPanel"               "Page1/Level1".."Page1/Level10", "Page2/Level11"..
//                                          "Page2/Level20" (children "Label", "Lock", "Won"),
//                                          "LeftButton", "RightButton", "LevelNumText",
//                                          "CoinsText", "FightButton", "StoreButton"
//       "StorePanel"                       "PlayerContent/Item<i>" (child 1 "Controls": 6
//                                          "BuyButton", 7 "Owned", 8 "Price"), "PlayerLocks/
//                                          Lock<i>" (child 1 "LockImage"), "CloseButton"
//       "InApppanel", "NotEnoughCoins" (the notice's template), "FightCover", "BannerPanel",
//       "BackButton"; during the tutorial "Level1" is highlighted, the store and back buttons
//       are off
//   "StageSelectionScreen"      `DefaultStageSelectionScreen`: "Stages/Stage<i>",
//                               "ScreenshotStage", "NameStage", "BackButton"
//   "LoadingBattleScreen"       `DefaultLoadingBattleScreen`: "PortraitPlayer1", "NamePlayer1",
//                               "PortraitPlayer2", "NamePlayer2", "ScreenshotStage" (animated),
//                               "NameStage"
// Level n's button chooses level n and enemy ((n - 1) mod 8) + 1; the fight button raises the
// fight cover, runs `Fight()` and shows the framework's character grid ("characterSelection").
#include "platform/fighting/framework_host.h"

namespace ringside::scenes {

class GameSettings;

class CampaignScreens {
 public:
  static constexpr int kLevels = 20;
  static constexpr int kLevelsPerPage = 10;
  static constexpr int kEnemies = 8;

  // Sets the three templates on `host`; `settings` must outlive the host.
  static void Author(fighting::FrameworkHost& host, const GameSettings& settings);

 private:
  static fighting::Screen* CharacterSelection(engine::GameObject* parent, const GameSettings& settings);
  static fighting::Screen* StageSelection(engine::GameObject* parent, const GameSettings& settings);
  static fighting::Screen* LoadingBattle(engine::GameObject* parent, const GameSettings& settings);
};

}  // namespace ringside::scenes
