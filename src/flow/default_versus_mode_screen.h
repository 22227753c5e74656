#pragma once
// `DefaultVersusModeScreen`: the versus-mode screen with its own navigation sounds. Showing it
// highlights the first option and may stop the sounds that play; it starts no music or sound
// (the music, on-load sound and delay fields are authored but unused). Cancel goes back to the
// main menu.
#include "flow/versus_mode_screen.h"

namespace ringside::flow {

class DefaultVersusModeScreen : public VersusModeScreen {
 public:
  fighting::AudioClip selectSound, cancelSound, moveCursorSound;
  fighting::AudioClip music, onLoadSound;  // unused
  float delayBeforePlayingMusic = 0.1f;    // unused
  bool stopPreviousSoundEffectsOnLoad = false;

  void OnShow() override;
  void DoFixedUpdate() override;
};

}  // namespace ringside::flow
