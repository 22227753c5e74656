#pragma once
// The versus splash between the selection screens and a battle: both fighters' portraits and
// names, the stage picture, its music and sound; no banner covers the fight; the battle starts
// `delayBeforeLoadingNextScreen` seconds after the screen is shown.
//
// On show, in this order: the framework's show handling; `music` after
// `delayBeforePlayingMusic`; every sound stopped if `stopPreviousSoundEffectsOnLoad`;
// `onLoadSound` after `delayBeforePlayingMusic`; each fighter's portrait (its whole large
// profile picture, pivot in the middle) and name, for a side with a chosen character; the stage
// screenshot likewise, its animation running except in story mode; every banner hidden when
// `_ads_manager` exists; `StartBattle` after `delayBeforeLoadingNextScreen`. The delays are the
// framework's delayed actions. `nameStage` is left as authored.
#include "platform/engine/image.h"
#include "platform/engine/text.h"
#include "platform/fighting/loading_battle_screen.h"

namespace ringside::flow {

class DefaultLoadingBattleScreen : public fighting::LoadingBattleScreen {
 public:
  fighting::AudioClip onLoadSound;
  fighting::AudioClip music;
  engine::Weak<engine::Text> namePlayer1, namePlayer2;
  engine::Weak<engine::Image> portraitPlayer1, portraitPlayer2;
  engine::Weak<engine::Image> screenshotStage;
  engine::Weak<engine::Text> nameStage;
  bool stopPreviousSoundEffectsOnLoad = false;
  float delayBeforePlayingMusic = 0.1f;
  float delayBeforeLoadingNextScreen = 3.0f;

  void OnShow() override;
};

}  // namespace ringside::flow
