#pragma once
// The framework's character selection: a cursor over the mode's selectable characters, the
// portraits and names of the choices, and on to the next screen once everyone has a fighter.
//
// Who a pick goes to: player 1 while player 1 has no character, then player 2 unless the game
// is in story mode (story mode draws player 2 itself). Once the choice is complete the screen
// is `closing` and goes on at the next fixed update: to the loading-battle screen in story mode,
// to stage selection otherwise.
#include <string>
#include <vector>

#include "platform/engine/image.h"
#include "platform/engine/text.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::fighting {

class CharacterSelectionScreen : public Screen {
 public:
  bool closing = false;
  AudioClip music;
  engine::Weak<engine::Text> namePlayer1, namePlayer2;
  engine::Weak<engine::Image> portraitPlayer1, portraitPlayer2;

  // Story-mode, training-room or versus-mode characters, by the current game mode.
  virtual std::vector<const CharacterInfo*> GetSelectableCharacters() const;
  // The character under the cursor / at `characterIndex`, for the next player without one.
  virtual void TrySelectCharacter();
  virtual void TrySelectCharacter(int characterIndex);
  virtual void TrySelectCharacter(int characterIndex, int player);
  // An index outside the selectable list, a player other than 1 or 2, or a closing screen:
  // nothing. Otherwise the character's selection sound, the fighter set, the display updated.
  virtual void OnCharacterSelectionAllowed(int characterIndex, int player);
  virtual void GoToPreviousScreen();
  virtual void GoToNextScreen();

  void MoveCursor(int delta);
  int hoverIndex() const { return hover_; }

  // Clears both choices, plays `music`, shows the (empty) choices.
  void OnShow() override;

 protected:
  void MoveSideways(engine::Component*, int direction) override { MoveCursor(direction); }
  void UpdateDisplay();

 private:
  int hover_ = 0;
};

}  // namespace ringside::fighting
