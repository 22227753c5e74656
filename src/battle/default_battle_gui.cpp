/*
 * Extends the framework's battle display with banners, name draws, touch control switching and a
 * one-time break between rounds. Framework callbacks drive it: OnRoundEnd either opens the break
 * or starts the next round, and roundcomplete_play closes the break, with OnHide covering a
 * display that goes away in between. The break is tracked twice, as isRoundComplete on the
 * framework and break_open_ here, and both flags are raised and lowered together. Ad events reach
 * it through handlers that RemoveBreakHandlers must take off again, or a later interstitial would
 * freeze a running fight.
 */
#include "battle/default_battle_gui.h"

#include "ads/mediation/ads_manager.h"
#include "battle/battle_ads.h"
#include "battle/managergame.h"
#include "campaign/level_selection.h"
#include "platform/engine/canvas.h"
#include "platform/engine/runtime.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/fighter.h"
#include "platform/fighting/touch_controller.h"
#include "services/analytics_helper.h"

namespace ringside::battle {

using mediation::_ads_manager;
using mediation::BannerType;

engine::Weak<engine::GameObject>& DefaultBattleGUI::staticBannerPanel() {
  // Returns a reference, so there is no empty result for a missing runtime: a current runtime must
  // exist before this is called.
  return engine::Runtime::Current()->Statics<Statics>().staticBannerPanel;
}

void DefaultBattleGUI::Awake() {
  Invoke([this] { TouchControls(true); }, 0.5f);
  // managergame reaches the plate through this handle to hide it in Pause and bring it back in
  // resume.
  runtime().Statics<Statics>().staticBannerPanel = bannerPanel;
  if (engine::GameObject* parent = gameObject()->parent())
    if (auto* canvas = parent->GetComponent<engine::Canvas>()) canvas->sortingOrder = 1;
  HideBanners(BannerType::largeBanner);
  if (managergame* m = managergame::instance()) SetActive(m->Pausebtn, true);
}

void DefaultBattleGUI::OnDisable() { RemoveBreakHandlers(); }

void DefaultBattleGUI::OnHide() {
  BattleGUI::OnHide();
  // Left mid-break (home or restart from the pause panel): nobody else would lower the flag.
  if (break_open_) {
    break_open_ = false;
    framework().isRoundComplete = false;
  }
}

void DefaultBattleGUI::TouchControls(bool on) {
  if (fighting::TouchController* pad = framework().touchController()) pad->SetEnabled(on);
}

void DefaultBattleGUI::OnGameBegin(fighting::Fighter* player1, fighting::Fighter* player2,
                                   const fighting::StageOptions* stage) {
  BattleGUI::OnGameBegin(player1, player2, stage);
  services::AnalyticsHelper::LogLevelStart(campaign::LevelSelection::statics(runtime()).currentLevel);
  DrawName(player1GUI.name);
  DrawName(player2GUI.name);
}

void DefaultBattleGUI::DrawName(const engine::Weak<engine::Text>& label) {
  engine::Text* t = label.Get();
  if (!t) return;
  const std::int32_t r = runtime().app().RandomRange(0, kNameDraws);
  // A draw past the end of the list leaves the label as it was. With 10 names, draws 10 to 13
  // change nothing, and with an empty list no draw does.
  if (r < static_cast<std::int32_t>(player1Name_Player.size()))
    t->set_text(player1Name_Player[static_cast<std::size_t>(r)]);
}

void DefaultBattleGUI::OnGameEnd(fighting::Fighter* winner, fighting::Fighter* loser) {
  BattleGUI::OnGameEnd(winner, loser);
  services::AnalyticsHelper::LogLevelComplete(campaign::LevelSelection::statics(runtime()).currentLevel);
  for (const engine::Weak<engine::Text>* label : {&player1GUI.name, &player2GUI.name, &info, &timer})
    if (engine::Text* t = label->Get()) t->set_text("");
  SetActive(bannerPanel, false);
  HideBanners(BannerType::smallBanner);
  runtime().log().Info("Game Ended... ");
}

void DefaultBattleGUI::OnGamePaused(bool isPaused) {
  if (!pauseScreen) return;
  if (isPaused) {
    managergame* m = managergame::instance();
    if (m && m->holdsPause()) return;  // the game's own pause panel is up instead
    framework_pause_ = true;
    SetActive(bannerPanel, false);
    HideBanners(BannerType::smallBanner);
    BattleGUI::OnGamePaused(true);
    TouchControls(false);
    return;
  }
  // Only a pause taken above is undone here. After a pause held by managergame the flag is still
  // false, so the stage music does not start over and the touch controls are left to
  // managergame::resume.
  if (!framework_pause_) return;
  framework_pause_ = false;
  fighting::Framework& fw = framework();
  // A display that is already hiding must not start the stage music again over whatever follows
  // it.
  if (!IsHiding())
    if (const fighting::StageOptions* stage = fw.selectedStage()) fw.PlayMusic(stage->music);
  SetActive(bannerPanel, true);
  BattleGUI::OnGamePaused(false);
  TouchControls(true);
}

void DefaultBattleGUI::OnRoundBegin(int roundNumber) {
  BattleGUI::OnRoundBegin(roundNumber);
  SetActive(bannerPanel, true);
  ShowSmallBanner();
}

void DefaultBattleGUI::OnRoundEnd(fighting::Fighter* winner, fighting::Fighter* loser) {
  fighting::Framework& fw = framework();
  SetActive(bannerPanel, false);
  HideBanners(BannerType::smallBanner);
  // Integer division gives the majority line: 3 rounds make half 1, so a winner with 2 rounds won
  // decides the match, and 5 rounds make it 2, so 3 are needed. Without a config half is 0 and a
  // single won round is enough. A null winner never decides.
  const int half = fw.config ? fw.config->rounds.totalRounds / 2 : 0;
  const bool decided = winner && winner->roundsWon > half;
  if (winner && winner->playerNum == 1 && completepanel_counter == 1) {
    // Moving the counter off 1 keeps the break to once per display, as nothing in this class sets
    // it back.
    completepanel_counter = 2;
    fw.isRoundComplete = true;
    break_open_ = true;
    TouchControls(false);
  } else if (!decided) {
    // Reached by a round without a winner too, since decided is then false and the match has to go
    // on.
    fw.StartNewRound();
  }
  if (fw.isRoundComplete) {
    HideBanners(BannerType::smallBanner);
    if (_ads_manager* ads = _ads_manager::Instance()) {
      ads->ClosedInterstitial.Subscribe(this, &DefaultBattleGUI::ShowLargeBanner);
      ads->ClosedInterstitial.Subscribe(this, &DefaultBattleGUI::ShowLargeBannerBG);
      ads->ClosedInterstitial.Subscribe(this, &DefaultBattleGUI::ShowToggledObjects);
    }
    // The TimeScale0 handler is added in this call, after the three handlers above, so the freeze
    // is subscribed last.
    Invoke([this] { roundcomplete_ads(); }, 0);
    HideWhileAnAdMayCover(*this, objectsToToggle);
    SetActive(roundcompletepanel, true);
  }
  BattleGUI::OnRoundEnd(winner, loser);
  if (decided) {
    fw.Announce(Fighter1LifeLeft() ? kYouWin : kYouLose);
    fw.PlayVictoryMusic();
  }
}

void DefaultBattleGUI::OnNewAlert(const std::string& message, fighting::Fighter* fighter) {
  BattleGUI::OnNewAlert(message, fighter);
  // Messages tied to a fighter, and the round and fight calls, leave the flag alone. The
  // after-battle screen reads it in Start to choose between Win and Loss, so the last message that
  // passes this test settles the result.
  if (fighter || IsRoundOrFightMessage(message)) return;
  framework().isLevelComplete = Fighter1LifeLeft();
}

bool DefaultBattleGUI::Fighter1LifeLeft() const {
  // The bar on screen has the first say. The fighter's life points count only when no bar is
  // attached, and with neither a bar nor a battle the answer is false.
  if (const engine::Slider* bar = player1GUI.lifeBar.Get()) return bar->value() > 0;
  const fighting::Battle* b = framework().battle();
  return b && b->fighter(1).currentLifePoints > 0;
}

void DefaultBattleGUI::roundcomplete_ads() {
  // Subscribed before the interstitial is requested, so that its close event finds the handler in
  // place.
  if (_ads_manager* ads = _ads_manager::Instance())
    ads->ClosedInterstitial.Subscribe(this, &DefaultBattleGUI::TimeScale0);
  runtime().log().Info("here3");
  ShowInterstitial();
}

void DefaultBattleGUI::roundcomplete_play() {
  fighting::Framework& fw = framework();
  runtime().set_timeScale(1);
  fw.StartNewRound();
  // On real time: a continue pressed inside the ad layer's resume window sees that window write
  // back the 0 of the break, and restores on scaled time would then never come.
  runtime().Invoke(this, engine::TimeKind::Real, 0.1, [this] { DelayedTimeScale1(); });
  // The second restore catches a time scale that was put back to 0 after the first one ran.
  runtime().Invoke(this, engine::TimeKind::Real, 0.2, [this] { DelayedTimeScale1(); });
  fw.isRoundComplete = false;
  break_open_ = false;
  TouchControls(true);
  SetActive(largeBannerPanel, false);
  RemoveBreakHandlers();
  SetActive(roundcompletepanel, false);
  runtime().set_timeScale(1);
  HideBanners(BannerType::largeBanner);
  runtime().set_timeScale(1);
}

// Runs from roundcomplete_play and again from OnDisable, also when no break was ever opened, so
// the handlers may already be gone.
void DefaultBattleGUI::RemoveBreakHandlers() {
  _ads_manager* ads = _ads_manager::Instance();
  if (!ads) return;
  ads->ClosedInterstitial.Unsubscribe(this, &DefaultBattleGUI::ShowLargeBanner);
  ads->ClosedInterstitial.Unsubscribe(this, &DefaultBattleGUI::ShowLargeBannerBG);
  ads->ClosedInterstitial.Unsubscribe(this, &DefaultBattleGUI::ShowToggledObjects);
  ads->ClosedInterstitial.Unsubscribe(this, &DefaultBattleGUI::TimeScale0);
}

void DefaultBattleGUI::AdClicked() { runtime().app().OpenURL(promotedGamePage); }

void DefaultBattleGUI::ShowLargeBanner() { RequestLargeBanner(); }

void DefaultBattleGUI::ShowLargeBannerBG() {
  // The plate needs a connection, while ShowLargeBanner asks for the banner either way.
  if (HasInternet()) SetActive(largeBannerPanel, true);
}

void DefaultBattleGUI::TimeScale0() { runtime().set_timeScale(0); }
void DefaultBattleGUI::DelayedTimeScale1() { runtime().set_timeScale(1); }
void DefaultBattleGUI::ShowToggledObjects() { SetActive(objectsToToggle, true); }

void DefaultBattleGUI::DoFixedUpdate() {
  BattleGUI::DoFixedUpdate();
  fighting::Framework& fw = framework();
  // Empties the queue on each fixed update: a press that does not qualify, such as a cancel while
  // already paused, is dropped and cannot open the pause screen later.
  while (std::optional<fighting::MenuButton> b = fw.TakeMenuButton())
    if (*b == fighting::MenuButton::Cancel && pauseScreen && fw.battle() && !fw.isPaused()) fw.PauseGame(true);
}

}  // namespace ringside::battle
