#pragma once
// The game's character selection screen: the framework's screen with the campaign's rules on
// the fighter choice, the small banner while it is up, and a back button that walks back
// through the campaign's panels (the `LevelSelection` on the same object) before leaving.
//
// During the first-launch tutorial it is the last step: when the screen starts it highlights
// `objectsToAddInTutorial` (arrows to `arrowTarget`, placed at `tutorialObjectTarget`) and makes
// `buttonsToDisableInTutorial` non-interactable; the first press of a highlighted button does
// what the button does and, in the same press, finishes the tutorial.
//
// The fighter choice: whichever character the player points at, the fighter is drawn at random
// from the first eleven selectable characters (for player 1 while it has none, then for player 2
// unless in story mode). Each time player 1's fighter is set, the campaign's hit power follows
// the level: 100 on levels 1-3, else 10 x the current enemy.
//
// Back (`GoToPreviousScreen`), with the banners hidden first:
//   outside versus mode          after 0.8 s, the network game screen (network game) or the
//   (or without a versus screen)  game-mode selection screen
//   in-app panel open            close it
//   level panel open             leave for game-mode selection 0.25 s later
//   store panel open             close it (no panel is left)
//   no panel open                open the level panel
// A screen without the campaign component or one of its three panels does nothing here.
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/game_object.h"
#include "platform/engine/rect_transform.h"
#include "platform/fighting/character_selection_screen.h"

namespace ringside::flow {

class DefaultCharacterSelectionScreen : public fighting::CharacterSelectionScreen {
 public:
  static constexpr int kDrawnCharacters = 11;  // the draw runs over indexes 0 to 10
  static constexpr float kLeaveDelay = 0.8f;
  static constexpr float kLeaveFromLevelsDelay = 0.25f;

  std::vector<engine::Weak<engine::GameObject>> objectsToAddInTutorial;
  std::vector<engine::Weak<engine::Button>> buttonsToDisableInTutorial;
  engine::Weak<engine::RectTransform> tutorialObjectTarget;
  engine::Weak<engine::RectTransform> arrowTarget;

  using CharacterSelectionScreen::TrySelectCharacter;

  void OnShow() override;
  void GoToPreviousScreen() override;
  void TrySelectCharacter() override;
  void TrySelectCharacter(int characterIndex) override;
  void OnCharacterSelectionAllowed(int characterIndex, int player) override;

 protected:
  // Start, not Awake: the tutorial takes the previous screen's highlights away on the
  // screen-changed event that follows the creation.
  void Start() override;

 private:
  void LeaveAfter(float seconds);
};

}  // namespace ringside::flow
