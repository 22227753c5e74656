/*
 * Builds the fighter and level screen, the stage list and the loading splash. Author registers one
 * builder per screen; each adds the component, creates the visuals and hands it pointers to them.
 * The first screen is the densest, as two components share its root: the framework's selection
 * screen has the character grid and the way back, LevelSelection the levels, the store and the
 * fight button. They meet in the fight button, which shows the grid once a level is taken, and in
 * the tutorial, which points at a level button.
 */
#include "scenes/campaign_screens.h"

#include <string>

#include "campaign/level_selection.h"
#include "flow/default_character_selection_screen.h"
#include "flow/default_loading_battle_screen.h"
#include "flow/default_stage_selection_screen.h"
#include "platform/engine/animator.h"
#include "platform/engine/button.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/runtime.h"
#include "platform/engine/text.h"
#include "scenes/game_settings.h"
#include "scenes/ui_authoring.h"

namespace ringside::scenes {

using engine::Button;
using engine::GameObject;
using engine::Image;
using engine::RectTransform;
using engine::Text;
using engine::Vector2;
using engine::Weak;
using fighting::ScreenKind;

void CampaignScreens::Author(fighting::ScreenTemplates& screens, const GameSettings& settings) {
  auto slot = [&screens](ScreenKind kind) -> fighting::ScreenTemplate& {
    return screens[static_cast<std::size_t>(kind)];
  };
  slot(ScreenKind::CharacterSelection) = [&settings](GameObject* p) { return CharacterSelection(p, settings); };
  slot(ScreenKind::StageSelection) = [&settings](GameObject* p) { return StageSelection(p, settings); };
  slot(ScreenKind::LoadingBattle) = [&settings](GameObject* p) { return LoadingBattle(p, settings); };
}

fighting::Screen* CampaignScreens::CharacterSelection(GameObject* parent, const GameSettings& settings) {
  GameObject* root = ScreenObject(parent, "CharacterSelectionScreen");
  auto* screen = root->AddComponent<flow::DefaultCharacterSelectionScreen>();
  auto* ls = root->AddComponent<campaign::LevelSelection>();
  using LS = campaign::LevelSelection;
  using CS = flow::DefaultCharacterSelectionScreen;

  // The framework's character grid, under the campaign's panels. It shows only once the fight
  // button has taken a level: a pick on it goes on to the stage and the battle, which must not
  // start without one.
  GameObject* grid = Hidden(Ui(root, "Characters", {0, -120}, {1200, 300}));
  // The list is taken once, while the screen is built, and its order gives the index that
  // TrySelectCharacter receives; reordering the buttons must keep the captured index.
  const auto characters = screen->GetSelectableCharacters();
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const int index = static_cast<int>(i);
    Button* b = MakeButton(grid, Numbered("Character", static_cast<long long>(i)), {-550.0f + 110.0f * static_cast<float>(i % 11), 0},
                           characters[i]->characterName, screen, [index](CS& s) { s.TrySelectCharacter(index); });
    b->gameObject()->GetComponent<RectTransform>()->sizeDelta = {100, 60};  // side by side, not overlapping
  }
  screen->namePlayer1 = Label(root, "NamePlayer1", {-700, 300});
  screen->namePlayer2 = Label(root, "NamePlayer2", {700, 300});
  screen->portraitPlayer1 = Picture(root, "PortraitPlayer1", {-700, 100}, {256, 256});
  screen->portraitPlayer2 = Picture(root, "PortraitPlayer2", {700, 100}, {256, 256});

  // The level panel: two pages of ten level buttons, all locked-looking until the pass on enable.
  // Its backdrop keeps taps off what lies under it.
  GameObject* levels = Backdrop(Ui(root, "LevelSelctionPanel", {0, 0}, {1400, 800}), kPanelColor);
  ls->LevelSelctionPanel = levels;
  // Both pages fill the same rectangle, so only one should show at a time; the arrows made below
  // do the turning through LeftPage and RightPage.
  GameObject* pages[2] = {Ui(levels, "Page1", {0, 60}, {1200, 500}), Ui(levels, "Page2", {0, 60}, {1200, 500})};
  ls->page1 = pages[0];
  ls->page2 = pages[1];
  // pages has two entries, so kLevels may not exceed twice kLevelsPerPage. With ten to a page,
  // level 13 has slot 2 on pages[1] and lies at x = -480 + 480 = 0, y = 120; level 16 has slot 5
  // and starts the lower row at -480, -120.
  for (int n = 1; n <= kLevels; ++n) {
    const int slot = (n - 1) % kLevelsPerPage;
    // Enemies count from 1 and repeat: level kEnemies meets the last one and level kEnemies + 1
    // the first again.
    const int enemy = (n - 1) % kEnemies + 1;
    Button* b = MakeButton(pages[(n - 1) / kLevelsPerPage], Numbered("Level", n),
                           {-480.0f + 240.0f * static_cast<float>(slot % 5), slot < 5 ? 120.0f : -120.0f},
                           Numbered("", n), ls, [n, enemy](LS& l) {
                             l._LevelSelection(n);
                             l._CurrentEnemy(enemy);
                           });
    b->interactable = false;
    Hidden(Picture(b->gameObject(), "Lock", {0, 0}, {64, 64})->gameObject());
    Hidden(Picture(b->gameObject(), "Won", {40, 40}, {48, 48})->gameObject());
    // Both lists grow together, so level n is at index n - 1 in each.
    ls->levelBtns.push_back(b);
    ls->levelNumber.push_back(Numbered("Level ", n).str());
  }
  ls->leftButton = MakeButton(levels, "LeftButton", {-640, 60}, "<", ls, [](LS& l) { l.LeftPage(); })->gameObject();
  ls->rightButton = MakeButton(levels, "RightButton", {640, 60}, ">", ls, [](LS& l) { l.RightPage(); })->gameObject();
  ls->LevelNumText = Label(levels, "LevelNumText", {-200, -300});
  ls->coinsText = Label(levels, "CoinsText", {200, -300});
  GameObject* cover = Hidden(Picture(root, "FightCover", {0, 0}, {1920, 1080})->gameObject());
  ls->loadingscreen = cover;
  // The handler holds weak references, so an object destroyed before the tap reads as null and is
  // skipped.
  ls->fightbutton = Hidden(MakeButton(levels, "FightButton", {500, -300}, "FIGHT", ls,
                                      [cover = Weak<GameObject>(cover), grid = Weak<GameObject>(grid)](LS& l) {
                                        // The cover goes up before Fight() runs. currentLevel is
                                        // read only after Fight(), and while it is 0 the grid
                                        // stays hidden.
                                        if (GameObject* c = cover.Get()) c->SetActive(true);
                                        l.Fight();
                                        l.GamePlayDesign("characterSelection");
                                        if (GameObject* g = grid.Get(); g && LS::statics(l.runtime()).currentLevel > 0)
                                          g->SetActive(true);
                                      })
                               ->gameObject());
  Button* storeButton =
      MakeButton(levels, "StoreButton", {-500, -300}, "STORE", ls, [](LS& l) { l.GamePlayDesign("store2"); });

  // The store: one item and one lock overlay per price.
  GameObject* store = Hidden(Backdrop(Ui(root, "StorePanel", {0, 0}, {1400, 800}), kPanelColor));
  ls->StorePanel = store;
  GameObject* content = Ui(store, "PlayerContent", {0, 0}, {1200, 500});
  // Item i and Lock i are made in step under two parents, at the same place, so child i of either
  // belongs to price i. locks comes second and is therefore drawn on top.
  GameObject* locks = Ui(store, "PlayerLocks", {0, 0}, {1200, 500});
  ls->playerContentGUI = content;
  ls->playerLockParent = locks;
  ls->CharacterPrice = settings.campaign.characterPrices;
  for (std::size_t i = 0; i < ls->CharacterPrice.size(); ++i) {
    // Sixteen places in two rows of eight: price 0 is at -525, 100, price 7 at 525, 100, and price
    // 8 starts the lower row at -525, -150. More prices would need another row.
    const Vector2 at{-525.0f + 150.0f * static_cast<float>(i % 8), i < 8 ? 100.0f : -150.0f};
    GameObject* item = Ui(content, Numbered("Item", static_cast<long long>(i)), at, {140, 220});
    Picture(item, "Portrait", {0, 40}, {128, 128});
    GameObject* controls = Ui(item, "Controls", {0, -80}, {140, 60});
    // Six empty objects of no size come before the button, which makes BuyButton child 6, Owned 7
    // and Price 8, counting from 0. Adding or dropping one shifts them for any code that goes by
    // child position.
    for (const char* filler : {"Frame", "Name", "Stars", "Power", "Speed", "Coin"})
      Ui(controls, filler, {0, 0}, {0, 0});
    const int index = static_cast<int>(i);
    MakeButton(controls, "BuyButton", {0, 0}, "BUY", ls, [index](LS& l) { l.Purchase(index); });
    Hidden(Label(controls, "Owned", {0, 0}, "OWNED")->gameObject());
    Label(controls, "Price", {0, -40}, Numbered("", ls->CharacterPrice[i]));
    // Drawn over the item, but the item's buy button is what a tap there is for.
    GameObject* lock = Ui(locks, Numbered("Lock", static_cast<long long>(i)), at, {140, 220});
    Picture(lock, "Frame", {0, 0}, {140, 220})->raycastTarget = false;
    Picture(lock, "LockImage", {0, 40}, {64, 64})->raycastTarget = false;
  }
  MakeButton(store, "CloseButton", {640, 360}, "X", ls, [](LS& l) { l.GamePlayDesign("characterSelection"); });

  ls->InApppanel = Hidden(Ui(root, "InApppanel", {0, 0}, {900, 600}));
  GameObject* notice = Hidden(Ui(root, "NotEnoughCoins", {0, 0}, {600, 120}));
  Label(notice, "Text", {0, 0}, "Not enough coins");
  ls->NotEnoughCoins = notice;
  ls->bannerPanel = Picture(root, "BannerPanel", {0, 510}, {340, 60})->gameObject();
  Button* back = MakeButton(root, "BackButton", {-860, 480}, "BACK", screen, [](CS& s) { s.GoToPreviousScreen(); });

  // The tutorial's last step: level 1, where it stands; nothing else to press meanwhile.
  engine::GameObject* first = ls->levelBtns.front()->gameObject();
  // first is level 1's button, so this has to follow the loop that makes the levels. The same
  // rectangle serves as target and arrow position.
  screen->objectsToAddInTutorial = {first};
  screen->tutorialObjectTarget = first->GetComponent<RectTransform>();
  screen->arrowTarget = first->GetComponent<RectTransform>();
  screen->buttonsToDisableInTutorial = {storeButton, back};
  return screen;
}

fighting::Screen* CampaignScreens::StageSelection(GameObject* parent, const GameSettings& settings) {
  GameObject* root = ScreenObject(parent, "StageSelectionScreen");
  auto* screen = root->AddComponent<flow::DefaultStageSelectionScreen>();
  using SS = flow::DefaultStageSelectionScreen;
  screen->interstitialWaitSeconds = settings.campaign.interstitialWaitSeconds;
  const fighting::Framework& fw = fighting::Framework::Of(root->runtime());
  GameObject* stages = Ui(root, "Stages", {0, -200}, {1200, 300});
  // Without a configuration the count is 0, so the screen is still built with its back button but
  // no stages.
  const std::size_t count = fw.config ? fw.config->stages.size() : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int index = static_cast<int>(i);
    // Index i is the stage's place in fw.config->stages and is copied into the handler, as the
    // loop variable is gone by the time of a tap.
    MakeButton(stages, Numbered("Stage", static_cast<long long>(i)), {-450.0f + 300.0f * static_cast<float>(i % 4), 0},
               fw.config->stages[i].stageName, screen, [index](SS& s) { s.TrySelectStage(index); });
  }
  screen->screenshotStage = Picture(root, "ScreenshotStage", {0, 150}, {640, 360});
  screen->nameStage = Label(root, "NameStage", {0, -20});
  MakeButton(root, "BackButton", {-860, 480}, "BACK", screen, [](SS& s) { s.GoToCharacterSelectionScreen(); });
  return screen;
}

fighting::Screen* CampaignScreens::LoadingBattle(GameObject* parent, const GameSettings& settings) {
  GameObject* root = ScreenObject(parent, "LoadingBattleScreen");
  auto* screen = root->AddComponent<flow::DefaultLoadingBattleScreen>();
  screen->music = {"versus_splash"};
  screen->onLoadSound = {"versus_call"};
  screen->stopPreviousSoundEffectsOnLoad = true;
  // Both delays are taken from settings while the screen is built; a later change shows only on a
  // newly built one.
  screen->delayBeforePlayingMusic = settings.campaign.delayBeforePlayingMusic;
  screen->delayBeforeLoadingNextScreen = settings.campaign.delayBeforeLoadingNextScreen;
  screen->portraitPlayer1 = Picture(root, "PortraitPlayer1", {-600, 100}, {512, 512});
  screen->namePlayer1 = Label(root, "NamePlayer1", {-600, -250});
  screen->portraitPlayer2 = Picture(root, "PortraitPlayer2", {600, 100}, {512, 512});
  screen->namePlayer2 = Label(root, "NamePlayer2", {600, -250});
  Image* stage = Picture(root, "ScreenshotStage", {0, -380}, {480, 270});
  stage->gameObject()->AddComponent<engine::Animator>();
  screen->screenshotStage = stage;
  // Starts as VS; the component holds the label and can replace the text.
  screen->nameStage = Label(root, "NameStage", {0, -500}, "VS");
  return screen;
}

}  // namespace ringside::scenes
