/*
 * Adds sounds, music and the large banner to the framework's options screen as it is shown and
 * hidden, and serves the track chooser, the credits panel and the privacy button. The base OnShow
 * and OnHide run before the additions.
 */
#include "flow/default_options_screen.h"

#include "ads/mediation/ad_requests.h"
#include "ads/mediation/ads_manager.h"
#include "flow/open_page.h"

namespace ringside::flow {

using mediation::BannerType;

void DefaultOptionsScreen::OnShow() {
  OptionsScreen::OnShow();
  visible = true;
  fighting::Framework& fw = framework();
  // The action reads the field when it runs, so a clip assigned during the delay is the one that
  // plays.
  if (music) fw.DelayLocalAction([this] { framework().PlayMusic(music); }, delayBeforePlayingMusic, this);
  if (stopPreviousSoundEffectsOnLoad) fw.StopSounds();
  if (onLoadSound) fw.DelayLocalAction([this] { framework().PlaySound(onLoadSound); }, delayBeforePlayingMusic, this);
  // Volumes, difficulty and its name, the AI engine's name, debug mode and the controls
  // button, in that order.
  RefreshControls();
  if (mediation::_ads_manager::Instance()) mediation::RequestLargeBanner();
  HighlightOption(FindFirstSelectable());
}

void DefaultOptionsScreen::OnHide() {
  OptionsScreen::OnHide();
  visible = false;
  if (mediation::_ads_manager::Instance()) mediation::HideBanners(BannerType::largeBanner);
}

void DefaultOptionsScreen::DoFixedUpdate() {
  OptionsScreen::DoFixedUpdate();
  DefaultNavigationSystem(
      selectSound, moveCursorSound, [this] { GoToMainMenu(); }, cancelSound);
}

void DefaultOptionsScreen::ChangeTrack(int track) {
  // With three tracks, 0 to 2 play while -1 and 3 are refused; an empty list refuses every index.
  if (track < 0 || static_cast<std::size_t>(track) >= SoundTracks.size()) return;
  framework().PlayMusic(SoundTracks[static_cast<std::size_t>(track)]);
}

void DefaultOptionsScreen::credits(bool iscredit) {
  if (engine::GameObject* panel = creditsPanel.Get()) panel->SetActive(iscredit);
  if (!iscredit) return;
  mediation::HideBanners(BannerType::largeBanner);
}

void DefaultOptionsScreen::ShowBanner() { mediation::ShowSmallBanner(); }

void DefaultOptionsScreen::privacy() { OpenPage(runtime(), privacyURL, "the privacy policy"); }

}  // namespace ringside::flow
