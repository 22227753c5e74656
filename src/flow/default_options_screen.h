#pragma once
// `DefaultOptionsScreen`: the framework's options screen (volumes, difficulty, AI engine, debug
// mode, controls, all its own handlers and slider navigation) with the game's additions: the
// large banner at the bottom right while it is up, a chooser of music tracks, a credits panel
// inside the screen, a small-banner request for its buttons and the privacy page (a setting).
//
// Show, in order: the base show; `visible`; music, stop sounds, on-load sound (after
// `delayBeforePlayingMusic`); the volume sliders; the difficulty slider and name; the AI engine
// name; the debug toggle; the controls button; the large banner when an `_ads_manager` exists;
// the first option highlighted. Hide: the base hide; `visible` false; the banners hidden
// (`largeBanner`) when an `_ads_manager` exists. Menu input runs the framework's navigation with
// the screen's sounds; cancel goes back to the main menu.
#include <string>
#include <vector>

#include "platform/engine/dropdown.h"
#include "platform/fighting/options_screen.h"

namespace ringside::flow {

class DefaultOptionsScreen : public fighting::OptionsScreen {
 public:
  fighting::AudioClip selectSound, cancelSound, moveCursorSound;
  fighting::AudioClip onLoadSound, music;  // optional
  bool stopPreviousSoundEffectsOnLoad = false;
  float delayBeforePlayingMusic = 0.1f;
  engine::Weak<engine::Dropdown> trackSelector;
  std::vector<fighting::AudioClip> SoundTracks;
  engine::Weak<engine::GameObject> creditsPanel;
  bool visible = false;
  std::string privacyURL;

  // A track index in range plays that track as music at once; anything else does nothing.
  void ChangeTrack(int track);
  // Opens the credits panel and hides the large banner; closing brings no banner back.
  void credits(bool iscredit);
  void ShowBanner();
  void privacy();

  void OnShow() override;
  void OnHide() override;
  void DoFixedUpdate() override;
};

}  // namespace ringside::flow
