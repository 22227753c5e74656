#pragma once
// The authored templates of the campaign's screens, for the framework host of the game scene
// (they replace the menus' plain character selection):
//
//   "CharacterSelectionScreen"  `DefaultCharacterSelectionScreen` + `LevelSelection`:
//       "Characters/Character<i>"          one button per selectable character (a pick);
//                                          hidden until the fight button takes a level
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
// The level panel and the store panel have backdrops: while one is up, nothing under it takes a
// tap. The lock overlays are drawn over the store items but take no taps.
// Level n's button chooses level n and enemy ((n - 1) mod 8) + 1; the fight button raises the
// fight cover, runs `Fight()`, hides the panels ("characterSelection") and, with a level chosen,
// shows the framework's character grid. Closing the store hides the panels too, which leaves
// the back button (it opens the level panel again).
#include "platform/fighting/framework_host.h"

namespace ringside::scenes {

class GameSettings;

class CampaignScreens {
 public:
  static constexpr int kLevels = 20;
  static constexpr int kLevelsPerPage = 10;
  static constexpr int kEnemies = 8;

  // Sets the three templates; `settings` must outlive the host they are given to.
  static void Author(fighting::ScreenTemplates& screens, const GameSettings& settings);

 private:
  static fighting::Screen* CharacterSelection(engine::GameObject* parent, const GameSettings& settings);
  static fighting::Screen* StageSelection(engine::GameObject* parent, const GameSettings& settings);
  static fighting::Screen* LoadingBattle(engine::GameObject* parent, const GameSettings& settings);
};

}  // namespace ringside::scenes
