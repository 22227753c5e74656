/*
 * Builds the battle's user interface in code: objects, labels and buttons are created under a
 * root, and pointers to them are stored in the fields of the component that runs the screen.
 * Author only registers builders, which run later with a parent; BuildInterface instead puts its
 * objects straight into the scene. Button handlers call methods of the component they were made
 * with, so each component is added before its buttons. Children made later are drawn over earlier
 * ones, which fixes the order of dialogs and panels.
 */
#include "scenes/battle_screens.h"

#include <string>

#include "battle/default_battle_gui.h"
#include "battle/default_pause_screen.h"
#include "battle/default_versus_mode_after_battle_screen.h"
#include "battle/managergame.h"
#include "platform/engine/canvas.h"
#include "platform/engine/slider.h"
#include "scenes/game_settings.h"
#include "scenes/ui_authoring.h"

namespace ringside::scenes {

using engine::GameObject;
using engine::Vector2;
using fighting::ScreenKind;

namespace {
// Backdrops: the fight dimmed behind a pause or a break; a dialog's own panel.
constexpr engine::Color kDim{0, 0, 0, 0.6f};
constexpr engine::Color kPanel = kPanelColor;

// The names a fighter's panel may show.
const char* const kDisplayNames[] = {"Blaze", "Viper", "Storm", "Titan", "Raven", "Fang",  "Nova",
                                     "Rogue", "Ghost", "Onyx",  "Blitz", "Cobra", "Ember", "Frost"};

// Fills one side's fields, mirrored by the sign of x. At -560 the portrait sits at -300 and the
// round marks at 40 and 80; at 560 they are at 300, -40 and -80. The marks start hidden and are
// stored in round order, so index 0 is WonRound1.
void PlayerPanel(GameObject* root, const char* name, float x, fighting::BattleGUI::PlayerGUI& g) {
  GameObject* panel = Ui(root, name, {x, 440}, {700, 160});
  g.name = Label(panel, "Name", {0, 40});
  g.portrait = Picture(panel, "Portrait", {x < 0 ? -300.0f : 300.0f, 0}, {128, 128});
  auto* bar = Ui(panel, "LifeBar", {0, 0}, {500, 30})->AddComponent<engine::Slider>();
  // The bar only displays life, so it must not react to dragging; 1 is its starting value.
  bar->interactable = false;
  bar->set_value(1);
  g.lifeBar = bar;
  g.alert = Label(panel, "Alert", {0, -60});
  for (int i = 1; i <= 2; ++i)
    g.wonRoundsImages.push_back(Hidden(
        Picture(panel, Numbered("WonRound", i), {x < 0 ? 40.0f * i : -40.0f * i, -30}, {24, 24})->gameObject()));
}
}  // namespace

void BattleScreens::Author(fighting::ScreenTemplates& screens, const GameSettings& settings) {
  // The enum's value is the index, so ScreenKind and the template table must keep the same order.
  auto slot = [&screens](ScreenKind kind) -> fighting::ScreenTemplate& {
    return screens[static_cast<std::size_t>(kind)];
  };
  slot(ScreenKind::BattleGUI) = [&settings](GameObject* p) { return BattleDisplay(p, settings); };
  slot(ScreenKind::AfterBattle) = [&settings](GameObject* p) { return AfterBattle(p, settings); };
}

fighting::Screen* BattleScreens::BattleDisplay(GameObject* parent, const GameSettings& settings) {
  using Gui = battle::DefaultBattleGUI;
  GameObject* root = ScreenObject(parent, "BattleScreen");
  auto* gui = root->AddComponent<Gui>();
  PlayerPanel(root, "Player1", -560, gui->player1GUI);
  PlayerPanel(root, "Player2", 560, gui->player2GUI);
  gui->player1Name_Player.assign(std::begin(kDisplayNames), std::end(kDisplayNames));
  gui->player2Name_Player = gui->player1Name_Player;
  gui->mainAlert = Label(root, "MainAlert", {0, 100});
  gui->info = Label(root, "Info", {0, 300});
  gui->timer = Label(root, "Timer", {0, 440});
  gui->bannerPanel = Hidden(Picture(root, "BannerPanel", {0, 510}, {340, 60})->gameObject());
  gui->largeBannerPanel = BottomRightAdPlate(root, "LargeBannerPanel");
  GameObject* brk = Hidden(Backdrop(Ui(root, "RoundCompletePanel", {0, 0}, {1920, 1080}), kDim));
  Label(brk, "Title", {0, 200}, "Round complete");
  // The promotion tile is in the list along with the continue button; a new button on the break
  // belongs here too if it must not be pressed around an ad.
  gui->objectsToToggle = {
      MakeButton(brk, "ContinueButton", {0, -200}, "CONTINUE", gui, [](Gui& g) { g.roundcomplete_play(); })
          ->gameObject(),
      MakeButton(brk, "PromoTile", {-700, -400}, "NEW GAME", gui, [](Gui& g) { g.AdClicked(); })->gameObject()};
  gui->roundcompletepanel = brk;
  gui->completepanel_counter = 1;
  gui->promotedGamePage = settings.pages.promotion;
  // Pause is no slot of the template table: the battle display carries its builder, and a pause
  // screen is made from it under the given parent. It captures nothing, so it does not depend on
  // settings.
  gui->pauseScreen = [](GameObject* p) { return PauseScreen(p); };
  return gui;
}

fighting::Screen* BattleScreens::PauseScreen(GameObject* parent) {
  using Pause = battle::DefaultPauseScreen;
  GameObject* root = ScreenObject(parent, "PauseScreen");
  auto* screen = root->AddComponent<Pause>();
  Label(root, "Title", {0, 300}, "Paused");
  // Only the three main buttons are listed; YES and NO stay out, so toggling the list leaves the
  // dialog's buttons as they are.
  screen->objectsToToggle = {
      MakeButton(root, "ResumeButton", {0, 100}, "RESUME", screen, [](Pause& s) { s.ResumeGame(); })->gameObject(),
      MakeButton(root, "RestartButton", {0, 0}, "RESTART", screen, [](Pause& s) { s.RestartGame(); })->gameObject(),
      MakeButton(root, "HomeButton", {0, -100}, "HOME", screen, [](Pause& s) {
        // HOME does not leave the battle by itself: it asks first and then calls for the banner.
        // Among these buttons, GoToMainMenu is reached only by the dialog's YES.
        s.AskGoToMainMenu();
        s.Pausebannertohome();
      })->gameObject()};
  // After the buttons, so that it is drawn over them and takes the taps there while it asks.
  GameObject* dialog = Hidden(Backdrop(Ui(root, "ConfirmationDialog", {0, 0}, {700, 300}), kPanel));
  Label(dialog, "Text", {0, 60}, "Back to the main menu?");
  MakeButton(dialog, "YesButton", {-150, -60}, "YES", screen, [](Pause& s) { s.GoToMainMenu(); });
  MakeButton(dialog, "NoButton", {150, -60}, "NO", screen, [](Pause& s) { s.CancelGoToMainMenu(); });
  screen->confirmationDialog = dialog;
  return screen;
}

// One screen holds both outcomes and two further panels, all four hidden at first; the component
// gets a pointer to each so that it can show the right one. The rating and promotion panels are
// made last and therefore lie over the result.
fighting::Screen* BattleScreens::AfterBattle(GameObject* parent, const GameSettings& settings) {
  using After = battle::DefaultVersusModeAfterBattleScreen;
  GameObject* root = ScreenObject(parent, "AfterBattleScreen");
  auto* screen = root->AddComponent<After>();
  screen->music = {"result_theme"};
  screen->onLoadSound = {"result_sting"};
  screen->selectSound = {"menu_select"};
  screen->cancelSound = {"menu_cancel"};
  screen->moveCursorSound = {"menu_move"};
  screen->stopPreviousSoundEffectsOnLoad = true;
  screen->delayBeforePlayingMusic = settings.battle.delayBeforePlayingMusic;
  screen->storePage = settings.pages.store;
  screen->promotedPage = settings.pages.promotion;

  GameObject* win = Hidden(Backdrop(Ui(root, "LevelCompletePanel", {0, 0}, {1400, 800}), kPanel));
  screen->LevelCompletePanel = win;
  Label(win, "Title", {0, 300}, "Level complete");
  screen->RText = Label(win, "RText", {-200, 150});
  screen->Ttext = Label(win, "Ttext", {200, 150});
  // The two reward labels are children of this button, so hiding _2xButton takes them along.
  auto* doubling = MakeButton(win, "2xButton", {0, 0}, "WATCH", screen, [](After& s) { s.rewardVideo(); });
  screen->_2xButton = doubling->gameObject();
  screen->rewardText = Label(doubling->gameObject(), "RewardText", {0, 40});
  screen->reward2Text = Label(doubling->gameObject(), "Reward2Text", {0, -40});
  screen->R2Text = Label(Ui(win, "RewardPopup", {0, -120}, {300, 80}), "R2Text", {0, 0});
  screen->largeBannerPanelForLevelComplete = BottomRightAdPlate(win, "LargeBannerBG");

  GameObject* fail = Hidden(Backdrop(Ui(root, "LevelFailPanel", {0, 0}, {1400, 800}), kPanel));
  screen->LevelFailPanel = fail;
  Label(fail, "Title", {0, 300}, "You lost");
  screen->largeBannerPanelForLevelFail = BottomRightAdPlate(fail, "LargeBannerBG");

  // One list spans both panels. HomeButton exists in each, so a lookup by name has to start from
  // the panel. The 2xButton and the buttons of the rating and promotion panels are not in it.
  screen->objectsToToggle = {
      MakeButton(win, "NextButton", {-300, -300}, "NEXT", screen, [](After& s) { s.Next_Level(); })->gameObject(),
      MakeButton(win, "RepeatButton", {0, -300}, "REPEAT", screen, [](After& s) { s.RepeatBattle(); })->gameObject(),
      MakeButton(win, "HomeButton", {300, -300}, "HOME", screen, [](After& s) { s.GoToMainMenu(); })->gameObject(),
      MakeButton(fail, "RetryButton", {-450, -300}, "RETRY", screen, [](After& s) { s.RepeatBattle(); })->gameObject(),
      MakeButton(fail, "StageButton", {-150, -300}, "STAGE", screen, [](After& s) { s.GoToStageSelectionScreen(); })
          ->gameObject(),
      MakeButton(fail, "CharacterButton", {150, -300}, "FIGHTERS", screen,
                 [](After& s) { s.GoToCharacterSelectionScreen(); })
          ->gameObject(),
      MakeButton(fail, "HomeButton", {450, -300}, "HOME", screen, [](After& s) { s.GoToMainMenu(); })->gameObject()};

  GameObject* rate = Hidden(Backdrop(Ui(root, "RateUsPanel", {0, 0}, {800, 400}), kPanel));
  screen->rateUspanel = rate;
  Label(rate, "Text", {0, 100}, "Enjoying the game? Rate us!");
  MakeButton(rate, "RateButton", {-150, -100}, "RATE", screen, [](After& s) { s.RateUsShow(); });
  MakeButton(rate, "LaterButton", {150, -100}, "LATER", screen, [](After& s) { s.RateUshide(); });

  GameObject* promo = Hidden(Backdrop(Ui(root, "PromotionPanel", {0, 0}, {800, 500}), kPanel));
  screen->promotionPanel = promo;
  Label(promo, "Text", {0, 150}, "Try our new game");
  MakeButton(promo, "TryButton", {-150, -150}, "TRY IT NOW", screen, [](After& s) { s.tryitNow_Link(); });
  MakeButton(promo, "LaterButton", {150, -150}, "MAYBE LATER", screen, [](After& s) { s.MaybeLater(); });
  return screen;
}

void BattleScreens::BuildInterface(engine::Runtime& rt) {
  using Manager = battle::managergame;
  GameObject* root = rt.CreateObject("BattleInterface");
  root->AddComponent<engine::RectTransform>();
  GameObject* controls = Ui(root, "Controls", {0, 0}, {1920, 1080});
  // Order 2 lies between the pause canvas's two values: above it at 0 during the fight, below it
  // at 3 while paused.
  controls->AddComponent<engine::Canvas>()->sortingOrder = 2;
  GameObject* pauseCanvas = Ui(root, "PauseCanvas", {0, 0}, {1920, 1080});
  auto* canvas = pauseCanvas->AddComponent<engine::Canvas>();
  GameObject* panel = Backdrop(Ui(pauseCanvas, "PausePanel", {0, 0}, {1920, 1080}), kDim);
  Label(panel, "Title", {0, 300}, "Paused");

  // The manager wakes with its fields set, as an authored object does.
  root->SetActive(false);
  // The buttons below need m for their handlers, yet its fields are filled from those buttons;
  // adding it to an inactive root breaks that circle.
  auto* m = root->AddComponent<Manager>();
  m->Pausebtn =
      Hidden(MakeButton(controls, "PauseButton", {-880, 480}, "II", m, [](Manager& g) { g.Pause(); })->gameObject());
  m->SpecialMoev = Hidden(Picture(controls, "SpecialMove", {800, -380}, {160, 160})->gameObject());
  m->pausecanvas = canvas;
  m->pausepanel = panel;
  m->objectsToToggle = {
      MakeButton(panel, "ResumeButton", {0, 100}, "RESUME", m, [](Manager& g) { g.resume(); })->gameObject(),
      MakeButton(panel, "RestartButton", {0, 0}, "RESTART", m, [](Manager& g) { g.restartGame(); })->gameObject(),
      MakeButton(panel, "HomeButton", {0, -100}, "HOME", m, [](Manager& g) { g.mainbtn(); })->gameObject()};
  m->largeBannerPanels = {BottomRightAdPlate(panel, "LargeBannerBG")};
  // From here the manager runs, so a field assigned after this line would be missing when it
  // wakes.
  root->SetActive(true);
}

}  // namespace ringside::scenes
