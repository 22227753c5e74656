/*
 * Highlights the first option when shown and feeds this screen's sounds and its cancel action to
 * the framework's navigation on fixed updates.
 */
#include "flow/default_versus_mode_screen.h"

namespace ringside::flow {

void DefaultVersusModeScreen::OnShow() {
  VersusModeScreen::OnShow();
  HighlightOption(FindFirstSelectable());
  if (stopPreviousSoundEffectsOnLoad) framework().StopSounds();
}

void DefaultVersusModeScreen::DoFixedUpdate() {
  VersusModeScreen::DoFixedUpdate();
  DefaultNavigationSystem(
      selectSound, moveCursorSound, [this] { GoToMainMenu(); }, cancelSound);
}

}  // namespace ringside::flow
