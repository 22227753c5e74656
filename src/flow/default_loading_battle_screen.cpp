/*
 * Dresses the versus splash from the framework's chosen players and stage, then schedules the
 * battle. Portraits, names and the stage picture are set at once in OnShow, while the music, the
 * load sound and StartBattle are queued as delayed framework actions.
 */
#include "flow/default_loading_battle_screen.h"

#include "ads/mediation/ad_requests.h"
#include "ads/mediation/ads_manager.h"
#include "platform/engine/animator.h"

namespace ringside::flow {

namespace {
// A picture of the whole texture, pivot in its middle.
void ShowWhole(engine::Image& image, const fighting::Texture& texture) {
  image.sprite = texture.name;
  image.spriteRect = {0, 0, static_cast<float>(texture.width), static_cast<float>(texture.height)};
  // The pivot is in texture pixels, not a fraction: a 512 by 256 texture gets (256, 128).
  image.spritePivot = {static_cast<float>(texture.width) / 2, static_cast<float>(texture.height) / 2};
}

// A side without a character keeps its authored portrait and name, and either widget may be
// missing without affecting the other.
void ShowFighter(const fighting::CharacterInfo* c, engine::Image* portrait, engine::Text* name) {
  if (!c) return;
  if (portrait) ShowWhole(*portrait, c->profilePictureBig);
  if (name) name->set_text(c->characterName);
}
}  // namespace

void DefaultLoadingBattleScreen::OnShow() {
  LoadingBattleScreen::OnShow();
  fighting::Framework& fw = framework();
  // The clip is copied into the action, so changing the field during the delay does not change
  // what plays.
  if (music) fw.DelayLocalAction([&fw, clip = music] { fw.PlayMusic(clip); }, delayBeforePlayingMusic, this);
  if (stopPreviousSoundEffectsOnLoad) fw.StopSounds();
  if (onLoadSound)
    fw.DelayLocalAction([&fw, clip = onLoadSound] { fw.PlaySound(clip); }, delayBeforePlayingMusic, this);
  ShowFighter(fw.GetPlayer(1), portraitPlayer1.Get(), namePlayer1.Get());
  ShowFighter(fw.GetPlayer(2), portraitPlayer2.Get(), namePlayer2.Get());
  engine::Image* screenshot = screenshotStage.Get();
  if (const fighting::StageOptions* stage = fw.selectedStage(); stage && screenshot) {
    ShowWhole(*screenshot, stage->screenshot);
    if (auto* animator = screenshot->GetComponent<engine::Animator>())
      animator->SetEnabled(fw.gameMode() != fighting::GameMode::StoryMode);
  }
  if (mediation::_ads_manager::Instance()) mediation::HideBanners(mediation::BannerType::none);
  fw.DelaySynchronizedAction([this] { StartBattle(); }, delayBeforeLoadingNextScreen, this);
}

}  // namespace ringside::flow
